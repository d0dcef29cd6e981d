/*
 * Turns the statistics inputs into the window's model: Idle and Preparing share the preparing
 * screen, Ready and Sending share the ready screen, and Failed and Done each get a single closing
 * button.
 */
#include "Harrowvellin/views/ContributeScreen.hpp"

namespace hvl::ContributeScreen {

std::string readySubtitle(const std::string& base) {
    return "It is sent to " + base +
           "/api/stats, and nothing else. No name, no date, no exact model, no identifier of your computer.";
}

Model build(const Inputs& in) {
    Model m;
    switch (in.phase) {
        case Phase::Idle:
        case Phase::Preparing:
            return PhaseScreen::preparing<Model>("Contribute to statistics");
        case Phase::Ready:
        case Phase::Sending: {
            // While sending, both buttons are disabled and the send label changes, so neither can
            // be pressed again until the phase changes.
            const bool sending = in.phase == Phase::Sending;
            m.screen = Screen::Ready;
            m.title = "This is exactly what would be counted";
            m.subtitle = readySubtitle(in.base);
            // Absent statistics text shows as an empty message.
            m.messageText = in.statsText.value_or("");
            m.consent = in.consent;
            m.fieldHelp = in.fieldHelp;
            m.cancel = Button{"Cancel", !sending};
            m.send = Button{sending ? "Counting\u2026" : "Count my numbers", !sending};
            return m;
        }
        case Phase::Failed:
            m.screen = Screen::Failed;
            m.title = "Nothing to contribute";
            m.subtitle = in.failedMessage;
            m.close = Button{"OK", true};
            return m;
        case Phase::Done:
            m.screen = Screen::Done;
            m.title = in.counted ? "Counted" : "Not counted";
            m.subtitle = in.outcomeSentence;
            m.close = Button{"Done", true};
            return m;
    }
    // Reached only for a phase outside the enumerators: a default preparing model with empty
    // texts.
    return m;
}

}  // namespace hvl::ContributeScreen
