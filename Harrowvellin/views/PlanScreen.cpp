/*
 * Turns the plan window's inputs into the plain Model it shows. build picks the waiting or failed
 * screen from the phase; in the Ready phase it shows the question step when a current question is
 * present and the summary step otherwise. Every label comes from the question bank's copy map,
 * with a built-in fallback table behind it. The functions keep no state, so the same inputs always
 * give the same Model.
 */
#include "Harrowvellin/views/PlanScreen.hpp"

#include <QString>

#include "Harrowvellin/views/LadderView.hpp"
#include "core/base/Text.hpp"
#include "core/base/Utf8.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::PlanScreen {

// The bank's entry wins even when its text is empty. A key found in neither map yields an empty
// string rather than failing.
std::string copyText(const std::map<std::string, std::string>& copy, const std::string& key) {
    static const std::map<std::string, std::string> fallback = {
        {"progress_plan", "{n} of {m}"}, {"back", "Back"},          {"skip", "Skip"},
        {"next", "Next"},                {"finish", "See my size"}, {"summary_title", "Your answers"},
        {"summary_empty", ""},           {"summary_change", "Change"},
    };
    if (auto it = copy.find(key); it != copy.end()) return it->second;
    if (auto it = fallback.find(key); it != fallback.end()) return it->second;
    return "";
}

std::string upperFirst(std::string_view text) {
    // Takes the whole first grapheme, so a multi-byte or combined character is upper-cased as one
    // unit rather than byte by byte. Empty text comes back unchanged.
    const std::string first = utf8::graphemePrefix(text, 1);
    if (first.empty()) return std::string(text);
    // QString does the Unicode upper-casing, and the result may be longer than the prefix. The
    // rest is therefore cut from the original text at the prefix's byte length, not the result's.
    std::string out = QString::fromUtf8(first.data(), static_cast<qsizetype>(first.size())).toUpper().toStdString();
    out.append(text.substr(first.size()));
    return out;
}

Model build(const Inputs& in) {
    Model m;
    // Idle and Loading share the waiting screen. Both early returns leave the button row unset, so
    // these screens offer only Close on failure.
    switch (in.phase) {
        case Phase::Idle:
        case Phase::Loading:
            m.screen = Screen::Waiting;
            m.title = "Reading your readings";
            return m;
        case Phase::Failed:
            m.screen = Screen::Failed;
            m.title = "Not available yet";
            m.message = in.failedMessage;
            m.closeButton = Button{"Close", true};
            return m;
        case Phase::Ready:
            break;
    }
    const auto& copy = in.copy;
    m.showLadder = in.hasLadder;
    // Back is built for both Ready steps and is enabled only by canGoBack.
    m.back = Button{copyText(copy, "back"), in.canGoBack};
    if (in.current) {
        m.screen = Screen::Question;
        std::string p = copyText(copy, "progress_plan");
        // With the fallback "{n} of {m}" and progressNumbers (2, 5), this gives "2 of 5".
        p = text::replaceAll(p, "{n}", Fmt::i(in.progressNumbers.first));
        p = text::replaceAll(p, "{m}", Fmt::i(in.progressNumbers.second));
        m.progress = p;
        m.title = in.current->title;
        for (const auto& o : in.current->options) {
            Card c;
            c.id = o.id;
            c.label = o.label;
            c.consequence = Ladder::gbJoined(o.consequence);
            // A card is selected only when the pending id matches it. With nothing pending, no
            // card is selected and Next below stays disabled.
            c.selected = in.pending && *in.pending == o.id;
            // Uses the raw consequence, not the gbJoined form shown on the card.
            c.accessibilityLabel = o.label + ". " + o.consequence;
            m.cards.push_back(std::move(c));
        }
        m.skip = Button{copyText(copy, "skip"), true};
        m.next = Button{copyText(copy, "next"), in.pending.has_value()};
        return m;
    }
    m.screen = Screen::Summary;
    m.headline = in.headline;
    m.why = in.why;
    m.summaryTitle = copyText(copy, "summary_title");
    // summaryEmpty stays nullopt whenever there is at least one row.
    if (in.summaryRows.empty()) m.summaryEmpty = copyText(copy, "summary_empty");
    const std::string change = copyText(copy, "summary_change");
    // Every row gets the same Change label; only the topic is altered, by upper-casing its first
    // character.
    for (const auto& r : in.summaryRows) m.rows.push_back(Row{r.id, upperFirst(r.topic), r.answer, r.skipped, change});
    // An empty skipped line leaves the optional unset, so nothing is shown.
    if (!in.skippedLine.empty()) m.skippedLine = in.skippedLine;
    m.finish = Button{copyText(copy, "finish"), true};
    return m;
}

}  // namespace hvl::PlanScreen
