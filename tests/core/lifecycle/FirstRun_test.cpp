/*
 * Checks the rules that decide where a running copy of the app sits and what it may do on first
 * run. AppLocation::classify turns a path and a home folder into a Kind, and needsMove marks the
 * kinds a copy must leave. FirstRun combines a Kind, a MeasureState and stored flags into yes/no
 * answers. LoginItem::reconcile drives a LoginItemControl toward the wanted state and returns an
 * Outcome; ScriptedItem plays that control so its calls can be counted.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/lifecycle/AppLocation.hpp"
#include "core/lifecycle/FirstRun.hpp"
#include "core/lifecycle/LoginItem.hpp"
#include "support/MemoryFlags.hpp"

using namespace hvl;
using K = AppLocation::Kind;
using hvltest::MemoryFlags;

// Paths are normalised before matching: '..', '.', doubled and trailing slashes are resolved.
// Matching is by whole path component, so Downloads2 is elsewhere. It is also relative to the
// given home, so another user's Downloads is elsewhere. The /Applications folder itself is not an
// installed copy, and a trailing slash on the home is ignored.
TEST(AppLocation, ClassifiesByStandardisedPath) {
    const std::string home = "/home/ann";
    struct Case { const char* path; K want; };
    const Case cases[] = {
        {"/private/var/folders/x/T/AppTranslocation/1234/d/Harrowvellin.app", K::translocated},
        {"/Applications/AppTranslocation/Harrowvellin.app", K::translocated},  // tested first
        {"/Applications/Harrowvellin.app", K::applications},
        {"/Applications", K::elsewhere},
        {"/Applications/", K::elsewhere},
        {"/home/ann/Applications/Sub/Harrowvellin.app", K::applications},
        {"/home/ann/Applications/Harrowvellin.app/", K::applications},
        {"/Volumes/Harrowvellin/Harrowvellin.app", K::diskImage},
        {"/home/ann/Downloads/Harrowvellin.app", K::downloads},
        {"/home/ann/Downloads2/Harrowvellin.app", K::elsewhere},
        {"/home/ann/Downloads/../Applications/Harrowvellin.app", K::applications},
        {"/home/ann//Downloads/./Harrowvellin.app", K::downloads},
        {"/home/bob/Downloads/Harrowvellin.app", K::elsewhere},
        {"/opt/Harrowvellin.app", K::elsewhere},
    };
    for (const auto& c : cases) EXPECT_EQ(AppLocation::classify(c.path, home).kind, c.want) << c.path;
    EXPECT_EQ(AppLocation::classify("/home/ann/Downloads/H.app", "/home/ann/").kind, K::downloads);
}

TEST(AppLocation, NeedsMoveOnlyForTheThreeUnfixedPlaces) {
    EXPECT_FALSE(AppLocation(K::applications).needsMove());
    EXPECT_FALSE(AppLocation(K::elsewhere).needsMove());
    EXPECT_TRUE(AppLocation(K::translocated).needsMove());
    EXPECT_TRUE(AppLocation(K::diskImage).needsMove());
    EXPECT_TRUE(AppLocation(K::downloads).needsMove());
}

TEST(FirstRun, Rules) {
    MemoryFlags flags;
    // With no flag stored, opening at login defaults to on.
    EXPECT_TRUE(FirstRun::openAtLogin(flags));
    flags.setFlag(false, FirstRun::loginItemKey);
    EXPECT_FALSE(FirstRun::openAtLogin(flags));
    // The literal key has to name the same flag as loginItemKey; otherwise this true could not
    // override the false stored just above.
    flags.setFlag(true, "openAtLogin");
    EXPECT_TRUE(FirstRun::openAtLogin(flags));

    // Auto-start needs all three: a location that needs no move, a run that has not started, and a
    // false third argument. Each false case breaks exactly one of them.
    EXPECT_TRUE(FirstRun::shouldAutoStart(K::applications, MeasureState::notStarted(), false));
    EXPECT_TRUE(FirstRun::shouldAutoStart(K::elsewhere, MeasureState::notStarted(), false));
    EXPECT_FALSE(FirstRun::shouldAutoStart(K::applications, MeasureState::notStarted(), true));
    EXPECT_FALSE(FirstRun::shouldAutoStart(K::downloads, MeasureState::notStarted(), false));
    EXPECT_FALSE(FirstRun::shouldAutoStart(K::applications, MeasureState::stopped(2, 14), false));
    EXPECT_FALSE(FirstRun::shouldAutoStart(K::applications, MeasureState::reportReady(), false));

    EXPECT_TRUE(FirstRun::mayPinThisCopy(K::applications));
    EXPECT_TRUE(FirstRun::mayPinThisCopy(K::elsewhere));
    EXPECT_FALSE(FirstRun::mayPinThisCopy(K::diskImage));

    MemoryFlags fresh;
    // The welcome shows only while measuring, only from a copy that needs no move, and only while
    // welcomeShownKey is not set true. An explicit false counts the same as no flag.
    EXPECT_FALSE(FirstRun::shouldShowWelcome(K::downloads, MeasureState::measuring(1, 14), fresh));
    EXPECT_TRUE(FirstRun::shouldShowWelcome(K::applications, MeasureState::measuring(9, 14), fresh));
    EXPECT_FALSE(FirstRun::shouldShowWelcome(K::applications, MeasureState::stopped(9, 14), fresh));
    EXPECT_FALSE(FirstRun::shouldShowWelcome(K::applications, MeasureState::notStarted(), fresh));
    EXPECT_FALSE(FirstRun::shouldShowWelcome(K::applications, MeasureState::reportReady(), fresh));
    fresh.setFlag(false, FirstRun::welcomeShownKey);
    EXPECT_TRUE(FirstRun::shouldShowWelcome(K::elsewhere, MeasureState::measuring(1, 14), fresh));
    fresh.setFlag(true, FirstRun::welcomeShownKey);
    EXPECT_FALSE(FirstRun::shouldShowWelcome(K::elsewhere, MeasureState::measuring(1, 14), fresh));
}

namespace {

// A login item whose statuses and failures are scripted; it counts what was asked.
class ScriptedItem : public LoginItemControl {
public:
    std::vector<LoginItemStatus> statuses;  // answered in turn; the last one repeats
    bool failRegister = false, failUnregister = false;
    // Mutable because the const status() still counts each call; a test reads it to prove the
    // control was never asked.
    mutable int statusCalls = 0;
    int registers = 0, unregisters = 0;

    // Uses the count before incrementing it, clamped to the last index. With {notRegistered,
    // enabled}, the first call answers notRegistered and every later call answers enabled. The
    // list must not be empty.
    LoginItemStatus status() const override {
        std::size_t i = std::min<std::size_t>(statusCalls++, statuses.size() - 1);
        return statuses[i];
    }
    void registerItem() override {
        // Counted before the throw, so a failed attempt still shows as one call in the expected
        // counts.
        ++registers;
        if (failRegister) throw std::runtime_error("The login item could not be written.");
    }
    void unregisterItem() override {
        ++unregisters;
        if (failUnregister) throw std::runtime_error("The login item could not be removed.");
    }
};

}  // namespace

// Each row scripts the status answers and failures, then checks the Outcome and how often register
// and unregister ran. The rows show that reconcile reads the status, acts, and reads it again only
// after registering. A second answer of requiresApproval gives needsApproval, while enabled or
// notRegistered both count as registered. A thrown message becomes the failed Outcome.
TEST(LoginItem, ReconcileTable) {
    using S = LoginItemStatus;
    using O = LoginItem::Outcome;
    struct Case {
        bool wanted;
        K location;
        std::vector<S> statuses;
        bool failRegister, failUnregister;
        O want;
        int registers, unregisters;
    };
    const Case cases[] = {
        {true, K::applications, {S::enabled}, false, false, O::unchanged(), 0, 0},
        {true, K::applications, {S::requiresApproval}, false, false, O::needsApproval(), 0, 0},
        {true, K::applications, {S::notRegistered, S::enabled}, false, false, O::registered(), 1, 0},
        {true, K::elsewhere, {S::notFound, S::notRegistered}, false, false, O::registered(), 1, 0},
        {true, K::applications, {S::notRegistered, S::requiresApproval}, false, false, O::needsApproval(), 1, 0},
        {true, K::applications, {S::notRegistered}, true, false, O::failed("The login item could not be written."), 1, 0},
        {false, K::applications, {S::notRegistered}, false, false, O::unchanged(), 0, 0},
        {false, K::applications, {S::notFound}, false, false, O::unchanged(), 0, 0},
        {false, K::applications, {S::enabled}, false, false, O::unregistered(), 0, 1},
        {false, K::applications, {S::requiresApproval}, false, false, O::unregistered(), 0, 1},
        {false, K::downloads, {S::enabled}, false, false, O::unregistered(), 0, 1},
        {false, K::applications, {S::enabled}, false, true, O::failed("The login item could not be removed."), 0, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        ScriptedItem item;
        item.statuses = c.statuses;
        item.failRegister = c.failRegister;
        item.failUnregister = c.failUnregister;
        EXPECT_EQ(LoginItem::reconcile(c.wanted, c.location, item), c.want) << "case " << n;
        EXPECT_EQ(item.registers, c.registers) << "case " << n;
        EXPECT_EQ(item.unregisters, c.unregisters) << "case " << n;
        ++n;
    }
}

// For each kind that needs a move, reconcile returns skipped before asking the control anything,
// so statusCalls stays at zero.
TEST(LoginItem, CopyThatNeedsAMoveIsNeverRegisteredAndTheControlIsNotAsked) {
    for (K k : {K::downloads, K::diskImage, K::translocated}) {
        ScriptedItem item;
        item.statuses = {LoginItemStatus::notRegistered};
        EXPECT_EQ(LoginItem::reconcile(true, k, item),
                  LoginItem::Outcome::skipped("not registered from a disk image or Downloads"));
        EXPECT_EQ(item.statusCalls, 0);
        EXPECT_EQ(item.registers, 0);
    }
}

// NoLoginItem reports notRegistered, yet wanting it still yields registered. This matches the rule
// that notRegistered after a register counts as success.
TEST(LoginItem, NoLoginItemRegistersAsANoOp) {
    NoLoginItem none;
    EXPECT_EQ(LoginItem::reconcile(true, K::applications, none), LoginItem::Outcome::registered());
    EXPECT_EQ(LoginItem::reconcile(false, K::applications, none), LoginItem::Outcome::unchanged());
    EXPECT_EQ(none.status(), LoginItemStatus::notRegistered);
}
