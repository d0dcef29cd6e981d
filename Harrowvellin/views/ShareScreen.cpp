/*
 * Builds the share window's Model from the model's share members and the window's flags. build
 * maps each phase to one of five screens. Ready and Sending share one screen, where Sending
 * disables the editable controls and the buttons. The three fixed sentences are also exposed as
 * functions of their own.
 */
#include "Harrowvellin/views/ShareScreen.hpp"

#include "core/report/Payload.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::ShareScreen {

std::string readySubtitle(const std::string& base) {
    // The endpoint is the share client's base with "/api/report" appended.
    return "To " + base + "/api/report" +
           ", and nothing else. It has no name, no app list, no screenshot, no date and no identifier "
           "of your own computer, only its model.";
}

std::string doneSubtitle(std::int64_t retention) {
    return "Anyone with this link can open your report. It is deleted after " + Fmt::i(retention) +
           " days, or sooner if you delete it.";
}

std::optional<std::string> droppedNote(bool hasPayload, std::int64_t droppedDays) {
    // A note appears only when there is a payload and at least one day was dropped. A zero or
    // negative count gives nothing.
    if (!hasPayload || droppedDays <= 0) return std::nullopt;
    return "Only the most recent " + Fmt::i(Payload::maxDays) + " days are included; " + Fmt::i(droppedDays) +
           " older day(s) are left out.";
}

namespace {

std::optional<std::string> statsResult(const Inputs& in) {
    // The statistics result appears only when the outcome carries a sentence. The Done, Failed and
    // NotEnabled screens use this.
    if (!in.statsSentence) return std::nullopt;
    return "Statistics: " + *in.statsSentence;
}

}  // namespace

Model build(const Inputs& in, const Flags& flags) {
    Model m;
    switch (in.phase) {
        case Phase::Idle:
        case Phase::Preparing:
            // Delegates to PhaseScreen::preparing, so the local m is not used on this path.
            return PhaseScreen::preparing<Model>("Share your report");
        case Phase::Ready:
        case Phase::Sending: {
            const bool sending = in.phase == Phase::Sending;
            m.screen = Screen::Ready;
            m.title = "This is what would be sent";
            m.subtitle = readySubtitle(in.base);
            // Without a payload, the rows are built from empty text and the exact-bytes box is
            // left empty.
            const std::string text = in.hasPayload ? in.payloadText : std::string();
            m.rows = ShareSummary::rows(text);
            m.payloadText = text;
            m.jsonDisclosure = "The exact bytes that are sent";
            m.retentionTitle = "Keep the link for";
            for (std::int64_t days : Payload::retentionChoices())
                m.retentionItems.emplace_back(Fmt::i(days) + " days", days);
            m.retention = in.retention;
            m.retentionEnabled = !sending;
            // The help disclosure follows the exact-bytes flag.
            m.helpDisclosureShown = flags.showJSON;
            m.helpDisclosure = "What the fields mean";
            for (const auto& h : Payload::fieldHelp()) m.help.push_back(Help{h.keys, h.explanation});
            // A statistics text yields the tick box, and any unavailability reason is then
            // ignored. The reason is shown only when there is no text. With neither, there is no
            // statistics block.
            if (in.statsText) {
                m.statsBox = true;
                m.statsCheckbox = in.statsConsent;
                m.statsTicked = in.statsTicked;
                m.statsEnabled = !sending;
                m.statsDisclosure = "The statistics message (sent separately, only if ticked)";
                m.statsText = *in.statsText;
                for (const auto& [f, e] : in.statsFieldHelp) m.statsHelp.push_back(Help{f, e});
            } else if (in.statsUnavailable) {
                m.statsUnavailable = in.statsUnavailable;
            }
            m.droppedNote = droppedNote(in.hasPayload, in.droppedDays);
            m.footer = "You can delete the link any time from the menu.";
            m.cancel = Button{"Cancel", !sending};
            // While sending, Share is relabelled and disabled and Cancel is disabled, so a send
            // cannot be started twice or abandoned midway.
            m.share = sending ? Button{"Sharing\u2026", false} : Button{"Share", true};
            return m;
        }
        case Phase::Done:
            m.screen = Screen::Done;
            m.title = "Shared";
            m.subtitle = doneSubtitle(in.retention);
            m.links.push_back(LinkRow{"Link", in.recordURL});
            // The delete link is the record URL with "#k=" and the delete token appended.
            m.links.push_back(LinkRow{"Delete link (keep it private)", in.recordURL + "#k=" + in.deleteToken});
            m.statsResult = statsResult(in);
            m.close = Button{"Done", true};
            return m;
        case Phase::Failed:
            m.screen = Screen::Failed;
            m.title = "Not shared";
            m.subtitle = in.failedMessage;
            m.statsResult = statsResult(in);
            m.close = Button{"OK", true};
            return m;
        case Phase::NotEnabled:
            m.screen = Screen::NotEnabled;
            m.title = "Sharing is not switched on yet";
            m.subtitle = "Nothing was stored. Your report is still on your Mac, and you can open it any time.";
            m.statsResult = statsResult(in);
            m.close = Button{"OK", true};
            return m;
    }
    // Reached only for a phase value outside the listed enumerators; it returns a default
    // Preparing model.
    return m;
}

}  // namespace hvl::ShareScreen
