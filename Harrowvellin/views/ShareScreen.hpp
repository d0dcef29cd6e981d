#pragma once
// What the share window shows, as plain values: a pure function of the model's share members
// and the window's three disclosure flags. The widget (ShareView) only binds these values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Harrowvellin/views/PhaseScreen.hpp"
#include "core/report/ShareSummary.hpp"

namespace hvl::ShareScreen {

// The model's share phase, grouped as the window shows it.
enum class Phase { Done, Failed, Idle, Preparing, Ready, Sending, NotEnabled };

// The model's share members the window reads.
struct Inputs {
    Phase phase = Phase::Idle;
    std::string failedMessage;  // Failed
    std::string recordURL;      // Done: the record's url
    std::string deleteToken;    // Done: the record's delete_token
    bool hasPayload = false;
    std::string payloadText;
    std::int64_t droppedDays = 0;
    std::int64_t retention = 90;
    std::string base;  // the share client's base address
    std::optional<std::string> statsText;
    bool statsTicked = false;
    std::optional<std::string> statsUnavailable;
    std::optional<std::string> statsSentence;  // the statistics outcome's sentence
    // The statistics part's consent wording and field help.
    std::string statsConsent;
    std::vector<std::pair<std::string, std::string>> statsFieldHelp;
};

// The window's own flags.
struct Flags {
    bool showHelp = false;
    bool showStats = false;
    bool showJSON = false;
};

using Button = PhaseScreen::Button;

struct LinkRow {
    std::string label;
    std::string value;  // copied whole by "Copy"
    bool operator==(const LinkRow&) const = default;
};

struct Help {
    std::string fields;
    std::string explanation;
    bool operator==(const Help&) const = default;
};

enum class Screen { Preparing, Ready, Done, Failed, NotEnabled };

struct Model {
    Screen screen = Screen::Preparing;
    std::string title;
    std::string subtitle;
    bool spinner = false;

    // Ready screen.
    std::vector<ShareSummary::Row> rows;
    std::string payloadText;  // the exact bytes box
    std::string jsonDisclosure;  // "The exact bytes that are sent"
    std::string retentionTitle;  // "Keep the link for"
    std::vector<std::pair<std::string, std::int64_t>> retentionItems;
    std::int64_t retention = 90;
    bool retentionEnabled = true;
    bool helpDisclosureShown = false;  // only while the exact bytes are expanded
    std::string helpDisclosure;        // "What the fields mean"
    std::vector<Help> help;
    // The statistics block: a tick box, or the reason it is missing, or nothing.
    bool statsBox = false;
    std::string statsCheckbox;
    bool statsTicked = false;
    bool statsEnabled = true;
    std::string statsDisclosure;
    std::string statsText;
    std::vector<Help> statsHelp;
    std::optional<std::string> statsUnavailable;
    std::optional<std::string> droppedNote;
    std::string footer;
    Button cancel;
    Button share;

    // Done screen.
    std::vector<LinkRow> links;
    // Done, failed and not-enabled screens.
    std::optional<std::string> statsResult;  // "Statistics: …"
    std::optional<Button> close;             // "Done" or "OK"
};

Model build(const Inputs& in, const Flags& flags);

// The three lines the window keeps fixed.
std::string readySubtitle(const std::string& base);
std::string doneSubtitle(std::int64_t retention);
std::optional<std::string> droppedNote(bool hasPayload, std::int64_t droppedDays);

}  // namespace hvl::ShareScreen
