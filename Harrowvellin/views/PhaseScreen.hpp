#pragma once
// What the windows with a phase (share, statistics) show alike: their buttons and the waiting
// screen while the model prepares.
#include <string>
#include <utility>

namespace hvl::PhaseScreen {

struct Button {
    std::string label;
    bool enabled = true;
    bool operator==(const Button&) const = default;
};

// The waiting screen of a window's screen model: its title over "Going through your readings…",
// with the spinner.
template <class Model>
Model preparing(std::string title) {
    Model m;
    m.screen = decltype(m.screen)::Preparing;
    m.title = std::move(title);
    m.subtitle = "Going through your readings\u2026";
    m.spinner = true;
    return m;
}

}  // namespace hvl::PhaseScreen
