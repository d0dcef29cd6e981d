/*
 * Builds the share window's widgets once, then keeps them in step with a ShareScreen model.
 * refresh() rebuilds that model from the binding's inputs and the view's three disclosure flags,
 * then shows, hides or refills each part. fillReady() fills the Ready screen and only runs while
 * that screen shows. User actions go out to ShareBinding (chooseRetention, setTicked, confirm,
 * dismiss), and the view does not watch the model. So the owner must call refresh() after those
 * calls change the inputs. Only the disclosure toggles change view state, and each of them calls
 * refresh() itself.
 */
#include "Harrowvellin/views/ShareView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace hvl {

using ui::qs;

namespace {

// The widest the summary's label column gets; a longer label wraps.
constexpr int kLabelColumnMax = 270;

// Marks the button as the default one and turns auto-default off, so another button taking focus
// does not take the default look from it. The Return key itself is bound separately through
// ui::bindKey.
QPushButton* prominent(QPushButton* b) {
    b->setDefault(true);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

ShareView::ShareView(ShareBinding& binding, QWidget* parent) : QWidget(parent), binding_(binding) {
    // The column fixes the window at 560 points wide and hands back the header and spinner it
    // created.
    auto* v = ui::phaseColumn(this, 560, header_, spinner_);

    // Built hidden-or-shown as one block, so refresh() can switch the whole Ready screen with a
    // single setVisible.
    ready_ = new QWidget(this);
    v->addWidget(ready_);
    buildReady();

    // Two link rows exist from the start, and refresh() shows as many as the Done model has links.
    // A model link beyond the second has no row.
    for (int i = 0; i < 2; ++i) {
        auto* row = new ui::LinkRow(this);
        links_.push_back(row);
        v->addWidget(row);
    }
    statsResult_ = new ui::PlainLabel(this);
    statsResult_->setFontPx(12);
    statsResult_->setSecondary();
    v->addWidget(statsResult_);

    closeRow_ = ui::closeRow(this, close_);
    // closeRow already made the button default; this also turns auto-default off.
    prominent(close_);
    v->addWidget(closeRow_);
    v->addStretch(1);
    connect(close_, &QPushButton::clicked, this, [this] { dismiss(); });

    // Return: the default action of the screen; Escape: Cancel on the ready screen.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter})
        ui::bindKey(this, QKeySequence(key), [this]() -> QAbstractButton* {
            // Return presses Share on the Ready screen and the close button on any other. bindKey
            // presses nothing while the chosen button is hidden or disabled, so Return does
            // nothing during a phase with no close row.
            return model_.screen == ShareScreen::Screen::Ready ? share_ : close_;
        });
    ui::bindKey(this, QKeySequence(Qt::Key_Escape), [this]() -> QAbstractButton* {
        // A null target makes Escape a no-op outside the Ready screen.
        return model_.screen == ShareScreen::Screen::Ready ? cancel_ : nullptr;
    });
    // Runs last because it touches every widget made above.
    refresh();
}

void ShareView::buildReady() {
    auto* v = new QVBoxLayout(ready_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    // The summary grid in the standard box.
    auto* box = new ui::StandardBox(ready_);
    grid_ = new QGridLayout(box);
    grid_->setContentsMargins(12, 12, 12, 12);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(5);
    // Column 0 holds the labels, sized in fillReady; column 1 takes all remaining width for the
    // values.
    grid_->setColumnStretch(1, 1);
    v->addWidget(box);

    // The exact bytes, in a scrolling box 230 points high.
    auto* jsonContent = new QWidget();
    auto* jv = new QVBoxLayout(jsonContent);
    jv->setContentsMargins(0, 6, 0, 0);
    auto* jbox = new ui::StandardBox(jsonContent);
    auto* jbl = new QVBoxLayout(jbox);
    jbl->setContentsMargins(0, 0, 0, 0);
    // The fixed height of 230 makes the payload scroll instead of growing the window.
    payload_ = new ui::PlainLabel(jbox, true, 230);
    payload_->setFontPx(11, 400, true);
    payload_->setInset(10);
    jbl->addWidget(payload_);
    jv->addWidget(jbox);
    json_ = new ui::Disclosure("The exact bytes that are sent", jsonContent, 13, ready_);
    // The model is rebuilt with the new flag rather than just showing the content, so any model
    // fields that depend on it stay consistent.
    json_->onToggle = [this](bool on) {
        flags_.showJSON = on;
        refresh();
    };
    v->addWidget(json_);

    // Retention.
    auto* rr = new QHBoxLayout();
    auto* rl = new QLabel("Keep the link for", ready_);
    rl->setFont(ui::font(13));
    retention_ = new QComboBox(ready_);
    retention_->setFont(ui::font(13));
    rr->addWidget(rl);
    rr->addWidget(retention_);
    rr->addStretch(1);
    v->addLayout(rr);
    // Only the user's choice of another value prepares a new payload: `activated` is not sent
    // when the picker is set from the model.
    connect(retention_, &QComboBox::activated, this, [this](int index) {
        // activated can report -1 when no item is chosen.
        if (index < 0) return;
        const std::int64_t days = retention_->itemData(index).toLongLong();
        // Choosing the retention already in effect does not prepare a payload again.
        if (days == binding_.inputs().retention) return;
        binding_.chooseRetention(days);
    });

    // Field help, shown only while the exact bytes are.
    auto* helpContent = new QWidget();
    auto* hv = new QVBoxLayout(helpContent);
    hv->setContentsMargins(0, 4, 0, 0);
    hv->setSpacing(4);
    // The help rows come from a model built once for a default Ready input with no flags. They are
    // fixed at construction and do not follow later inputs.
    ShareScreen::Inputs readyInputs;
    readyInputs.phase = ShareScreen::Phase::Ready;
    for (const auto& h : ShareScreen::build(readyInputs, {}).help)
        hv->addWidget(ui::fieldHelpRow(h.fields, h.explanation, 11, helpContent));
    help_ = new ui::Disclosure("What the fields mean", helpContent, 13, ready_);
    help_->onToggle = [this](bool on) {
        flags_.showHelp = on;
        refresh();
    };
    v->addWidget(help_);

    // The statistics block.
    statsBlock_ = new QWidget(ready_);
    auto* sv = new QVBoxLayout(statsBlock_);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(6);
    auto* tr = new QHBoxLayout();
    tr->setContentsMargins(0, 0, 0, 0);
    tick_ = new QCheckBox(statsBlock_);
    tickLabel_ = new ui::PlainLabel(statsBlock_);
    tickLabel_->setFontPx(12);
    tr->addWidget(tick_, 0, Qt::AlignTop);
    tr->addWidget(tickLabel_, 1);
    sv->addLayout(tr);
    // clicked, unlike toggled, fires only on user action. fillReady sets the box under a signal
    // blocker as well.
    connect(tick_, &QCheckBox::clicked, this, [this](bool on) { binding_.setTicked(on); });
    auto* statsContent = new QWidget();
    auto* sc = new QVBoxLayout(statsContent);
    sc->setContentsMargins(0, 4, 0, 0);
    sc->setSpacing(6);
    statsText_ = new ui::PlainLabel(statsContent, true);
    statsText_->setFontPx(11, 400, true);
    sc->addWidget(statsText_);
    statsHelp_ = new QVBoxLayout();
    statsHelp_->setSpacing(4);
    sc->addLayout(statsHelp_);
    statsDisc_ = new ui::Disclosure("The statistics message (sent separately, only if ticked)", statsContent, 12,
                                    statsBlock_);
    statsDisc_->onToggle = [this](bool on) {
        flags_.showStats = on;
        refresh();
    };
    sv->addWidget(statsDisc_);
    v->addWidget(statsBlock_);
    unavailable_ = new ui::PlainLabel(ready_);
    unavailable_->setFontPx(12);
    unavailable_->setSecondary();
    v->addWidget(unavailable_);

    dropped_ = new ui::PlainLabel(ready_);
    dropped_->setFontPx(12);
    dropped_->setSecondary();
    v->addWidget(dropped_);

    auto* br = new QHBoxLayout();
    auto* footer = new QLabel("You can delete the link any time from the menu.", ready_);
    footer->setFont(ui::font(12));
    {
        QPalette p = footer->palette();
        p.setColor(QPalette::WindowText, ui::secondary(p));
        footer->setPalette(p);
    }
    br->addWidget(footer);
    br->addStretch(1);
    cancel_ = new QPushButton("Cancel", ready_);
    cancel_->setAutoDefault(false);
    share_ = prominent(new QPushButton("Share", ready_));
    br->addWidget(cancel_);
    br->addWidget(share_);
    v->addLayout(br);
    connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
    // Confirming changes the screen only through the binding; the view shows it at the next
    // refresh().
    connect(share_, &QPushButton::clicked, this, [this] { binding_.confirm(); });
}

void ShareView::dismiss() {
    // The binding is told first, then the active window is closed.
    binding_.dismiss();
    ui::closeKeyWindow();
}

void ShareView::resetFlags() {
    // All three flags go back to their defaults, and refresh() collapses the disclosures to match.
    flags_ = {};
    refresh();
}

void ShareView::refresh() {
    // The model is rebuilt from scratch on every refresh; screen() hands out this copy.
    model_ = ShareScreen::build(binding_.inputs(), flags_);
    const auto& m = model_;
    header_->set(m.title, m.subtitle);
    spinner_->setVisible(m.spinner);
    const bool ready = m.screen == ShareScreen::Screen::Ready;
    ready_->setVisible(ready);
    // A hidden Ready screen is not refilled, so its widgets keep their last contents until it
    // shows again.
    if (ready) fillReady();
    const bool done = m.screen == ShareScreen::Screen::Done;
    for (std::size_t i = 0; i < links_.size(); ++i) {
        links_[i]->setVisible(done && i < m.links.size());
        if (done && i < m.links.size()) links_[i]->set(m.links[i].label, m.links[i].value);
    }
    statsResult_->setVisible(m.statsResult.has_value());
    if (m.statsResult) statsResult_->setPlain(*m.statsResult);
    closeRow_->setVisible(m.close.has_value());
    if (m.close) close_->setText(qs(m.close->label));
    // The layout is activated at once so adjustSize reads the new heights. With the width fixed, a
    // top-level window then grows or shrinks to fit the parts now shown.
    if (layout()) layout()->activate();
    if (isWindow()) adjustSize();
}

void ShareView::fillReady() {
    const auto& m = model_;
    // The grid is torn down and rebuilt only when the rows differ from those last shown, compared
    // by value.
    if (m.rows != shownRows_) {
        ui::clearLayout(grid_);
        int r = 0;
        for (const auto& row : m.rows) {
            // Label and value are made without a parent; addWidget reparents them into the box.
            // They are shown explicitly because they join an already built window.
            auto* label = new ui::PlainLabel();
            label->setFontPx(13);
            label->setSecondary();
            label->setPlain(row.label);
            // The label column is as wide as its widest label; the values take the rest.
            label->setFixedWidth(std::min(kLabelColumnMax, QFontMetrics(label->font()).horizontalAdvance(qs(row.label)) + 4));
            auto* value = new ui::PlainLabel(nullptr, true);
            value->setFontPx(13);
            value->setPlain(row.value);
            grid_->addWidget(label, r, 0);
            grid_->addWidget(value, r, 1);
            label->show();
            value->show();
            ++r;
        }
        shownRows_ = m.rows;
    }
    // The payload is set only on change, because resetting the text would also reset the box's
    // scroll position and selection.
    if (payload_->plain() != m.payloadText) payload_->setPlain(m.payloadText);
    json_->setExpanded(flags_.showJSON);

    // The items are rebuilt only when their number changes, with signals blocked so no activated
    // fires.
    if (retention_->count() != static_cast<int>(m.retentionItems.size())) {
        const QSignalBlocker block(retention_);
        retention_->clear();
        for (const auto& [label, days] : m.retentionItems) retention_->addItem(qs(label), QVariant::fromValue<qlonglong>(days));
    }
    {
        const QSignalBlocker block(retention_);
        // findData gives -1 when the model's retention is not among the items, which leaves the
        // picker with no selection.
        retention_->setCurrentIndex(retention_->findData(QVariant::fromValue<qlonglong>(m.retention)));
    }
    retention_->setEnabled(m.retentionEnabled);

    help_->setVisible(m.helpDisclosureShown);
    help_->setExpanded(flags_.showHelp);

    statsBlock_->setVisible(m.statsBox);
    if (m.statsBox) {
        if (tickLabel_->plain() != m.statsCheckbox) tickLabel_->setPlain(m.statsCheckbox);
        {
            const QSignalBlocker block(tick_);
            // Blocked so setting the box from the model does not reach the binding as a user tick.
            tick_->setChecked(m.statsTicked);
        }
        tick_->setEnabled(m.statsEnabled);
        tick_->setAccessibleName(qs(m.statsCheckbox));
        if (statsText_->plain() != m.statsText) statsText_->setPlain(m.statsText);
        // The help rows are rebuilt only when their count differs from the model's.
        if (statsHelp_->count() != static_cast<int>(m.statsHelp.size())) {
            ui::clearLayout(statsHelp_);
            for (const auto& h : m.statsHelp) {
                auto* row = ui::fieldHelpRow(h.fields, h.explanation, 11, nullptr);
                statsHelp_->addWidget(row);
                row->show();
            }
        }
        // The stats disclosure is only synced while its block is shown.
        statsDisc_->setExpanded(flags_.showStats);
    }
    unavailable_->setVisible(m.statsUnavailable.has_value());
    if (m.statsUnavailable) unavailable_->setPlain(*m.statsUnavailable);
    dropped_->setVisible(m.droppedNote.has_value());
    if (m.droppedNote) dropped_->setPlain(*m.droppedNote);
    cancel_->setText(qs(m.cancel.label));
    cancel_->setEnabled(m.cancel.enabled);
    share_->setText(qs(m.share.label));
    share_->setEnabled(m.share.enabled);
}

}  // namespace hvl
