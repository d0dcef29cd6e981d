#pragma once
// What the statistics window shows, as plain values: a pure function of the model's statistics
// members. The widget (ContributeView) only binds these values.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Harrowvellin/views/PhaseScreen.hpp"

namespace hvl::ContributeScreen {

enum class Phase { Done, Failed, Idle, Preparing, Ready, Sending };

struct Inputs {
    Phase phase = Phase::Idle;
    std::string failedMessage;   // Failed
    bool counted = false;        // Done: the outcome is `counted`
    std::string outcomeSentence; // Done: the outcome's sentence
    std::optional<std::string> statsText;
    std::string base;  // the share client's base address
    // The statistics part's consent wording and field help.
    std::string consent;
    std::vector<std::pair<std::string, std::string>> fieldHelp;
};

using Button = PhaseScreen::Button;

enum class Screen { Preparing, Ready, Failed, Done };

struct Model {
    Screen screen = Screen::Preparing;
    std::string title;
    std::string subtitle;
    bool spinner = false;
    // Ready screen.
    std::string messageText;
    std::string consent;
    std::vector<std::pair<std::string, std::string>> fieldHelp;
    // Ready: Cancel (the default action) and the send button.
    std::optional<Button> cancel;
    std::optional<Button> send;
    // Failed and done: "OK" or "Done" (the default action).
    std::optional<Button> close;
};

Model build(const Inputs& in);

std::string readySubtitle(const std::string& base);

}  // namespace hvl::ContributeScreen
