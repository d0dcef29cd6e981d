/*
 * Binds ContributeScreen's model to widgets. refresh() rebuilds the model from the binding's
 * inputs and updates the header, the spinner, the ready panel and the close row; it runs once at
 * construction and can run again whenever the inputs change. Button clicks go back to the binding
 * as confirm or dismiss, and Return is routed by the current model's screen.
 */
#include "Harrowvellin/views/ContributeView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace hvl {

using ui::qs;

ContributeView::ContributeView(ContributeBinding& binding, QWidget* parent) : QWidget(parent), binding_(binding) {
    auto* v = ui::phaseColumn(this, 540, header_, spinner_);

    ready_ = new QWidget(this);
    auto* rv = new QVBoxLayout(ready_);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(14);
    auto* box = new ui::StandardBox(ready_);
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(0, 0, 0, 0);
    message_ = new ui::PlainLabel(box, true);
    message_->setFontPx(11, 400, true);
    message_->setInset(10);
    bl->addWidget(message_);
    rv->addWidget(box);
    consent_ = new ui::PlainLabel(ready_);
    consent_->setFontPx(12);
    consent_->setSecondary();
    rv->addWidget(consent_);
    help_ = new QVBoxLayout();
    help_->setSpacing(3);
    rv->addLayout(help_);
    auto* sr = new QHBoxLayout();
    sr->addStretch(1);
    cancel_ = new QPushButton("Cancel", ready_);
    // Auto-default is off, so a focused button does not take Return; the key bindings below choose
    // the button instead.
    cancel_->setAutoDefault(false);
    send_ = new QPushButton("Count my numbers", ready_);
    send_->setAutoDefault(false);
    sr->addWidget(cancel_);
    sr->addWidget(send_);
    rv->addLayout(sr);
    v->addWidget(ready_);

    closeRow_ = ui::closeRow(this, close_);
    v->addWidget(closeRow_);
    v->addStretch(1);

    connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(close_, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(send_, &QPushButton::clicked, this, [this] { binding_.confirm(); });
    // Return is the default action: Cancel on the ready screen, else the closing button.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter})
        ui::bindKey(this, QKeySequence(key), [this]() -> QAbstractButton* {
            // Evaluated at each key press, so it follows the latest model_.
            return model_.screen == ContributeScreen::Screen::Ready ? cancel_ : close_;
        });
    refresh();
}

void ContributeView::dismiss() {
    // The binding hears of the dismissal before the key window is closed.
    binding_.dismiss();
    ui::closeKeyWindow();
}

void ContributeView::refresh() {
    model_ = ContributeScreen::build(binding_.inputs());
    const auto& m = model_;
    header_->set(m.title, m.subtitle);
    spinner_->setVisible(m.spinner);
    const bool ready = m.screen == ContributeScreen::Screen::Ready;
    ready_->setVisible(ready);
    if (ready) {
        if (message_->plain() != m.messageText) message_->setPlain(m.messageText);
        if (consent_->plain() != m.consent) consent_->setPlain(m.consent);
        // The rows are rebuilt only when the entry count differs from helpRows_.
        if (helpRows_ != m.fieldHelp.size()) {
            ui::clearLayout(help_);
            for (const auto& [f, e] : m.fieldHelp) {
                auto* row = ui::fieldHelpRow(f, e, 11, nullptr);
                help_->addWidget(row);
                row->show();
            }
            helpRows_ = m.fieldHelp.size();
        }
        // build() sets both cancel and send on the ready screen.
        cancel_->setText(qs(m.cancel->label));
        cancel_->setEnabled(m.cancel->enabled);
        send_->setText(qs(m.send->label));
        send_->setEnabled(m.send->enabled);
    }
    closeRow_->setVisible(m.close.has_value());
    if (m.close) close_->setText(qs(m.close->label));
    // The layout is activated first, so adjustSize() resizes to the new content; this applies only
    // when the view is itself a top-level window.
    if (layout()) layout()->activate();
    if (isWindow()) adjustSize();
}

}  // namespace hvl
