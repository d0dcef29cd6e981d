#pragma once
// What the plan-ahead window shows, as plain values: a pure function of the model's plan phase,
// the session's configurator state and the question bank's copy texts. The widget
// (PlanAheadView) only binds these values and forwards the moves.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hvl::PlanScreen {

enum class Phase { Ready, Failed, Idle, Loading };

struct Option {
    std::string id;
    std::string label;
    std::string consequence;
};

struct Question {
    std::string title;
    std::vector<Option> options;
};

struct SummaryRow {
    std::string id;
    std::string topic;
    std::string answer;
    bool skipped = false;
};

// The model's and the session's members the window reads.
struct Inputs {
    Phase phase = Phase::Idle;
    std::string failedMessage;  // Failed
    // Ready: the configurator's state.
    std::optional<Question> current;  // absent on the summary step
    std::pair<std::int64_t, std::int64_t> progressNumbers{1, 1};
    bool canGoBack = false;
    std::optional<std::string> pending;
    std::vector<SummaryRow> summaryRows;
    std::string skippedLine;
    std::map<std::string, std::string> copy;  // the question bank's copy texts
    // Ready: the session's published values.
    bool hasLadder = false;
    std::string headline;
    std::string why;
};

struct Button {
    std::string label;
    bool enabled = true;
    bool operator==(const Button&) const = default;
};

struct Card {
    std::string id;
    std::string label;
    std::string consequence;  // " GB" joined with a no-break space
    bool selected = false;
    std::string accessibilityLabel;  // label + ". " + consequence
    bool operator==(const Card&) const = default;
};

struct Row {
    std::string id;
    std::string topic;  // first character upper-cased
    std::string answer;
    bool skipped = false;  // answer in the secondary colour
    std::string change;    // the "Change" link
    bool operator==(const Row&) const = default;
};

enum class Screen { Waiting, Failed, Question, Summary };

struct Model {
    Screen screen = Screen::Waiting;
    // Waiting and failed.
    std::string title;          // "Reading your readings", "Not available yet", or the question title
    std::string message;        // failed message
    std::optional<Button> closeButton;  // "Close" (Escape)
    // Question step.
    std::string progress;
    std::vector<Card> cards;
    // Both steps.
    bool showLadder = false;
    // Summary step.
    std::string headline;
    std::string why;  // empty: left out
    std::string summaryTitle;
    std::optional<std::string> summaryEmpty;  // only when there are no rows
    std::vector<Row> rows;
    std::optional<std::string> skippedLine;
    // Button row.
    Button back;
    std::optional<Button> skip;
    std::optional<Button> next;
    std::optional<Button> finish;
};

Model build(const Inputs& in);

// The copy text for a key, or the fallback when the key is absent.
std::string copyText(const std::map<std::string, std::string>& copy, const std::string& key);

// The text with its first user-perceived character upper-cased and the rest unchanged.
std::string upperFirst(std::string_view text);

}  // namespace hvl::PlanScreen
