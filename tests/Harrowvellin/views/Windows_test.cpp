// The share, statistics and plan-ahead windows as widgets: what the controls call, keyboard
// shortcuts, plain-text rendering, wrapping of long lines, copying, and a few pixel smoke tests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "Harrowvellin/views/ContributeView.hpp"
#include "Harrowvellin/views/Painter.hpp"
#include "Harrowvellin/views/PlanAheadView.hpp"
#include "Harrowvellin/views/ShareView.hpp"
#include "Harrowvellin/QtTestApp.hpp"

using namespace hvl;

namespace {

// Fake share model: it returns `in` as the inputs and records each call as a string in `calls`.
// For retention and tick it also updates `in` and refreshes the attached view, so the widgets
// reflect the change.
struct FakeShare : ShareBinding {
    ShareScreen::Inputs in;
    std::vector<std::string> calls;
    ShareView* view = nullptr;
    ShareScreen::Inputs inputs() const override { return in; }
    void chooseRetention(std::int64_t days) override {
        calls.push_back("retention " + std::to_string(days));
        in.retention = days;
        // Choosing a retention puts the fake back into Preparing, as well as storing the new day
        // count.
        in.phase = ShareScreen::Phase::Preparing;
        if (view) view->refresh();
    }
    void setTicked(bool on) override {
        calls.push_back(on ? "tick" : "untick");
        in.statsTicked = on;
        if (view) view->refresh();
    }
    void confirm() override { calls.push_back("confirm"); }
    // dismiss sets the phase to Idle but does not refresh the view.
    void dismiss() override {
        calls.push_back("dismiss");
        in.phase = ShareScreen::Phase::Idle;
    }
};

// Ready inputs whose payload carries a run of 3000 digits in one string, so the JSON text is far
// wider than the window.
ShareScreen::Inputs ready() {
    ShareScreen::Inputs in;
    in.phase = ShareScreen::Phase::Ready;
    in.hasPayload = true;
    in.payloadText = R"({"schema_v":1,"machine_id":"Mac15,3","ram_gb":16,"days":[")" + std::string(3000, '1') + "\"]}";
    in.base = "https://example.test";
    in.statsText = R"({"v":1,"platform":"macos"})";
    in.statsConsent = "Add my numbers to public statistics.";
    in.statsFieldHelp = {{"v", "version of this message format"}};
    return in;
}

// Shows the widget and makes it the active window so that key clicks reach its shortcuts. Returns
// false if the window never becomes active, and callers assert on that before sending keys.
bool activate(QWidget& w) {
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowActive(&w);
}

// True when the image has pixels of more than one colour.
bool nonBlank(const QImage& img) { return hvl::test::otherPixels(img, 3) > 0; }

}  // namespace

// Emitting activated stands in for a user choice. A change the model makes, followed by refresh,
// must move the picker without calling chooseRetention.
TEST(ShareView, RetentionPickerPreparesOnlyOnAnotherUserChoice) {
    hvl::test::qtApp();
    FakeShare fake;
    fake.in = ready();
    ShareView view(fake);
    fake.view = &view;
    auto* picker = view.retentionPicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentText(), "90 days");
    EXPECT_TRUE(fake.calls.empty());  // opening calls nothing

    // The model changes the retention: the picker follows without preparing.
    fake.in.retention = 30;
    view.refresh();
    EXPECT_EQ(picker->currentText(), "30 days");
    EXPECT_TRUE(fake.calls.empty());

    // Re-choosing the selected value calls nothing; another value prepares once.
    emit picker->activated(0);
    EXPECT_TRUE(fake.calls.empty());
    emit picker->activated(2);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"retention 365"}));
}

// The help disclosure shows only while the JSON disclosure is expanded. Collapsing and
// re-expanding the JSON keeps the help disclosure's own expanded state.
TEST(ShareView, SendingDisablesTheControlsAndDisclosuresKeepTheirState) {
    hvl::test::qtApp();
    FakeShare fake;
    fake.in = ready();
    ShareView view(fake);
    EXPECT_TRUE(view.shareButton()->isEnabled());
    EXPECT_EQ(view.shareButton()->text(), "Share");
    EXPECT_TRUE(view.helpDisclosure()->isHidden());

    view.jsonDisclosure()->button()->click();
    EXPECT_TRUE(view.flags().showJSON);
    EXPECT_FALSE(view.helpDisclosure()->isHidden());
    view.helpDisclosure()->button()->click();
    EXPECT_TRUE(view.flags().showHelp);
    view.jsonDisclosure()->button()->click();
    EXPECT_TRUE(view.helpDisclosure()->isHidden());
    view.jsonDisclosure()->button()->click();
    EXPECT_FALSE(view.helpDisclosure()->isHidden());
    EXPECT_TRUE(view.helpDisclosure()->expanded());

    // Sending disables share, cancel, the retention picker and the statistics tick, relabels the
    // share button, and leaves the JSON disclosure usable.
    fake.in.phase = ShareScreen::Phase::Sending;
    view.refresh();
    EXPECT_EQ(view.shareButton()->text(), "Sharing\u2026");
    EXPECT_FALSE(view.shareButton()->isEnabled());
    EXPECT_FALSE(view.cancelButton()->isEnabled());
    EXPECT_FALSE(view.retentionPicker()->isEnabled());
    EXPECT_FALSE(view.statsTick()->isEnabled());
    EXPECT_TRUE(view.jsonDisclosure()->button()->isEnabled());

    // resetFlags clears all three disclosure flags at once.
    view.resetFlags();
    EXPECT_FALSE(view.flags().showJSON || view.flags().showHelp || view.flags().showStats);
}

// A 2000-character statistics line has no spaces to break at. Its label must still stay within 560
// and grow taller than 100 to hold many lines. A 1500-character failure message must leave the
// window width at 560 as well.
TEST(ShareView, LongJsonWrapsInsideTheFixedWidth) {
    hvl::test::qtApp();
    FakeShare fake;
    fake.in = ready();
    fake.in.statsText = std::string(2000, 'x');  // one line without spaces
    ShareView view(fake);
    view.statsDisclosure()->button()->click();
    view.show();
    view.adjustSize();
    EXPECT_EQ(view.width(), 560);
    for (auto* l : view.findChildren<ui::PlainLabel*>())
        if (l->plain() == *fake.in.statsText) {
            EXPECT_LE(l->width(), 560);
            EXPECT_GT(l->height(), 100);  // many lines
        }
    fake.in.phase = ShareScreen::Phase::Failed;
    fake.in.failedMessage = "Not shared: " + std::string(1500, 'y') + ". Nothing was stored.";
    view.refresh();
    view.adjustSize();
    EXPECT_EQ(view.width(), 560);
}

// Server-supplied strings containing tags or entities must come through as literal text. The
// delete link keeps "<b>" and "&amp;" unchanged, and each copy button puts its row's whole value
// on the clipboard.
TEST(ShareView, ServerTextsArePlainAndCopyTakesTheWholeValue) {
    hvl::test::qtApp();
    FakeShare fake;
    fake.in.phase = ShareScreen::Phase::Done;
    fake.in.recordURL = "https://example.test/r/<b>abc</b>";
    fake.in.deleteToken = "tok&amp;123";
    fake.in.statsSentence = "Not counted: <i>server</i> said no.";
    ShareView view(fake);
    view.resize(560, 400);
    const auto& rows = view.linkRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->value(), "https://example.test/r/<b>abc</b>#k=tok&amp;123");
    rows[1]->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "https://example.test/r/<b>abc</b>#k=tok&amp;123");
    rows[0]->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "https://example.test/r/<b>abc</b>");

    fake.in.phase = ShareScreen::Phase::Failed;
    fake.in.failedMessage = "Not shared: <a href='x'>link</a>. Nothing was stored.";
    view.refresh();
    // The visible label's plain text is compared with failedMessage, so a rendering that turned
    // the anchor tag into a link would not match.
    const auto labels = view.findChildren<ui::PlainLabel*>();
    bool found = false;
    for (auto* l : labels)
        if (l->isVisibleTo(&view) && l->toPlainText().toStdString() == fake.in.failedMessage) found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(view.closeButton()->text(), "OK");

    // OK leaves the phase at idle even with no key window.
    view.closeButton()->click();
    EXPECT_EQ(fake.calls.back(), "dismiss");
}

// Once the window is active, Return calls confirm and Escape calls dismiss.
TEST(ShareView, ReturnSharesAndEscapeCancels) {
    hvl::test::qtApp();
    FakeShare fake;
    fake.in = ready();
    ShareView view(fake);
    ASSERT_TRUE(activate(view));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"confirm"}));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(fake.calls.back(), "dismiss");
}

namespace {

// Fake contribute model: it records confirm and dismiss and does not refresh the view.
struct FakeContribute : ContributeBinding {
    ContributeScreen::Inputs in;
    std::vector<std::string> calls;
    ContributeScreen::Inputs inputs() const override { return in; }
    void confirm() override { calls.push_back("confirm"); }
    void dismiss() override { calls.push_back("dismiss"); }
};

}  // namespace

// In the contribute window Return calls dismiss rather than confirm and closes the window;
// counting needs a click on the send button. While Sending, Return calls nothing.
TEST(ContributeView, ReturnCancelsAndNeverSends) {
    hvl::test::qtApp();
    FakeContribute fake;
    fake.in.phase = ContributeScreen::Phase::Ready;
    fake.in.statsText = R"({"v":1})";
    fake.in.base = "https://example.test";
    ContributeView view(fake);
    ASSERT_TRUE(activate(view));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"dismiss"}));
    EXPECT_FALSE(view.isVisible());  // the key window closed

    fake.calls.clear();
    fake.in.phase = ContributeScreen::Phase::Sending;
    view.refresh();
    // Return closed the window above, so it is shown and activated again before the next key.
    ASSERT_TRUE(activate(view));
    EXPECT_EQ(view.sendButton()->text(), "Counting\u2026");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(fake.calls.empty());

    fake.in.phase = ContributeScreen::Phase::Ready;
    view.refresh();
    view.sendButton()->click();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"confirm"}));
}

namespace {

// Fake plan model: select records the id, stores it as pending and refreshes the view, so the card
// selection and Next follow. The other actions are only recorded, and ladder and spec return null.
struct FakePlan : PlanBinding {
    PlanScreen::Inputs in;
    std::vector<std::string> calls;
    PlanAheadView* view = nullptr;
    PlanScreen::Inputs inputs() const override { return in; }
    const LadderData* ladder() const override { return nullptr; }
    const SpecData* spec() const override { return nullptr; }
    void select(const std::string& id) override {
        calls.push_back("select " + id);
        in.pending = id;
        if (view) view->refresh();
    }
    void next() override { calls.push_back("next"); }
    void skip() override { calls.push_back("skip"); }
    void back() override { calls.push_back("back"); }
    void edit(const std::string& id) override { calls.push_back("edit " + id); }
    void finish() override { calls.push_back("finish"); }
    void close() override { calls.push_back("close"); }
};

}  // namespace

// Shortcuts follow the buttons' enabled state: Return and Left call nothing while Next and Back
// are disabled. After a selection, Return calls next. On the summary, Left calls back because
// canGoBack is set, and Return calls finish. In Failed, Escape calls close.
TEST(PlanAheadView, KeysFollowTheButtonStates) {
    hvl::test::qtApp();
    FakePlan fake;
    fake.in.phase = PlanScreen::Phase::Ready;
    fake.in.current = PlanScreen::Question{"Will you run <b>local</b> AI models?",
                                           {{"no", "No", "Stays at 16 GB."}, {"big", "Large", "32 GB."}}};
    fake.in.progressNumbers = {1, 4};
    PlanAheadView view(fake);
    fake.view = &view;
    ASSERT_TRUE(activate(view));
    EXPECT_FALSE(view.nextButton()->isEnabled());
    EXPECT_FALSE(view.backButton()->isEnabled());
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_TRUE(fake.calls.empty());

    ASSERT_EQ(view.cards().size(), 2u);
    view.cards()[1]->click();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"select big"}));
    EXPECT_TRUE(view.cards()[1]->card().selected);
    EXPECT_TRUE(view.nextButton()->isEnabled());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(fake.calls.back(), "next");
    view.skipButton()->click();
    EXPECT_EQ(fake.calls.back(), "skip");

    // The summary: "Change" edits, Return finishes.
    fake.in.current.reset();
    fake.in.canGoBack = true;
    fake.in.summaryRows = {{"ai", "local AI", "Large", false}};
    view.refresh();
    ASSERT_EQ(view.changeButtons().size(), 1u);
    view.changeButtons()[0]->click();
    EXPECT_EQ(fake.calls.back(), "edit ai");
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(fake.calls.back(), "back");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(fake.calls.back(), "finish");

    // Failed: Escape closes through the model.
    fake.in.phase = PlanScreen::Phase::Failed;
    fake.in.failedMessage = "There is no verdict yet.";
    view.refresh();
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(fake.calls.back(), "close");
}

// Renders the share view and a small ladder to images. If HVL_VIEWS_DUMP names a directory, the
// share picture is saved there as share.png.
TEST(Views, SmokePictures) {
    hvl::test::qtApp();
    FakeShare share;
    share.in = ready();
    ShareView sv(share);
    sv.show();
    QCoreApplication::processEvents();
    const QImage si = sv.grab().toImage();
    if (const char* dump = std::getenv("HVL_VIEWS_DUMP")) si.save(QString(dump) + "/share.png");
    EXPECT_EQ(si.width(), 560);
    EXPECT_GT(si.height(), 200);
    EXPECT_TRUE(nonBlank(si));

    // A ladder with no band, marks, baseText or "also" line. Its width is left at the default, and
    // the rendered image is 420 pixels wide at render scale 1.0.
    LadderLayout L;
    L.height = 80;
    L.trackY = 30;
    L.ticks = {{8, 24, "8"}, {32, 316, "32 GB"}};
    L.haveX = 24;
    L.baseX = 170;
    L.keyY = 70;
    L.haveGlyphX = 150;
    L.haveText = "what you have";
    const Palette P = Palette::light();
    const QImage li = draw::render(Ladder::drawing(L, P), 1.0, draw::kWhite);
    EXPECT_EQ(li.width(), 420);
    // The centre of the recommended dot is the accent colour.
    const QColor dot = li.pixelColor(static_cast<int>(170 * 420.0 / 360), static_cast<int>(30 * 420.0 / 360));
    // Only full blue and red below 20 are checked, not an exact colour.
    EXPECT_EQ(dot.blue(), 255);
    EXPECT_LT(dot.red(), 20);
}
