/*
 * Widgets of the plan-ahead window. PlanAheadView rebuilds a PlanScreen model from the binding's
 * inputs on every refresh and shows either a status panel for waiting and failure or the
 * question-and-summary panel. Option cards and the ladder drawing are filled from that model,
 * while clicks and keys call the binding's actions. Colours are read from Palette::current() on
 * each refresh and paint, so they follow the desktop palette.
 */
#include "Harrowvellin/views/PlanAheadView.hpp"

#include <QEnterEvent>
#include <cmath>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Harrowvellin/views/Painter.hpp"

namespace hvl {

using ui::qs;

namespace {

QColor qc(const draw::Color& c) { return draw::toQColor(c); }

void setColor(ui::PlainLabel* l, const draw::Color& c) { l->setColor(qc(c)); }

}  // namespace

// ---------------------------------------------------------------------------------------------

class LadderWidget::Canvas : public QWidget {
public:
    // Keeps its own copy of the display list and draws it whenever Qt repaints.
    explicit Canvas(QWidget* parent) : QWidget(parent) {}
    draw::DisplayList list;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw::paint(p, list);
    }
};

// The canvas starts one pixel high; set() gives it the drawing's real height.
LadderWidget::LadderWidget(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    canvas_ = new Canvas(this);
    canvas_->setFixedSize(static_cast<int>(Ladder::kWidth), 1);
    v->addWidget(canvas_, 0, Qt::AlignLeft);
    note_ = new ui::PlainLabel(this);
    note_->setFontPx(13);
    note_->setFixedWidth(static_cast<int>(Ladder::kWidth));
    v->addWidget(note_, 0, Qt::AlignLeft);
}

// The canvas height is the drawing's height rounded up, so no fractional line is cut off.
void LadderWidget::set(const Ladder::View& view) {
    view_ = view;
    canvas_->list = view_.canvas;
    canvas_->setFixedSize(static_cast<int>(Ladder::kWidth), static_cast<int>(std::ceil(view_.canvas.height())));
    canvas_->setAccessibleName(qs(view_.accessibilityLabel));
    canvas_->update();
    // The note is hidden when empty, and its text is replaced only when it differs, which avoids
    // needless relayouts.
    note_->setVisible(!view_.note.empty());
    if (note_->plain() != view_.note) note_->setPlain(view_.note);
    // The note's colour is read on every set so it follows palette changes.
    note_->setColor(qc(Palette::current().mute));
}

// ---------------------------------------------------------------------------------------------

OptionCard::OptionCard(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* h = new QHBoxLayout(this);
    // The inset is the ring's 16 offset, its 15 width and a 12 gap before the text.
    h->setContentsMargins(16 + 12 + 15, 12, 16, 12);  // the symbol is painted in the left inset
    auto* v = new QVBoxLayout();
    v->setSpacing(3);
    label_ = new ui::PlainLabel(this);
    label_->setFontPx(16, 600);
    consequence_ = new ui::PlainLabel(this);
    consequence_->setFontPx(13);
    // Clicks pass through the labels to the card, so the whole card acts as the button.
    for (auto* l : {label_, consequence_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(label_);
    v->addWidget(consequence_);
    h->addLayout(v, 1);
    // Height follows width, so wrapped labels make the card taller.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void OptionCard::set(const PlanScreen::Card& card) {
    card_ = card;
    const Palette P = Palette::current();
    if (label_->plain() != card.label) label_->setPlain(card.label);
    if (consequence_->plain() != card.consequence) consequence_->setPlain(card.consequence);
    setColor(label_, P.ink);
    setColor(consequence_, P.mute);
    setAccessibleName(qs(card.accessibilityLabel));
    update();
}

// Before the card is laid out it assumes 476, the window's fixed 540 less its 32 margins on each
// side.
QSize OptionCard::sizeHint() const {
    const int w = width() > 0 ? width() : 476;
    return QSize(w, heightForWidth(w));
}

// 60 is a fallback used only while there is no layout.
int OptionCard::heightForWidth(int w) const { return layout() ? layout()->totalHeightForWidth(w) : 60; }

void OptionCard::paintEvent(QPaintEvent*) {
    const Palette P = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool sel = card_.selected;
    // The path is inset by half the pen width so the 1- or 2-pixel border stays inside the widget.
    const double lw = sel ? 2 : 1;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(lw / 2, lw / 2, -lw / 2, -lw / 2), 12, 12);
    // Selection wins over hover, and hover over the plain card colour.
    p.fillPath(path, qc(sel ? P.accent.at(0.12) : hover_ ? P.surface : P.card));
    p.setPen(QPen(qc(sel ? P.accent : P.line), lw));
    p.drawPath(path);
    // The radio symbol: a ring, with a dot inside when selected, aligned with the label's first line.
    const QColor sym = qc(sel ? P.accent : P.mute);
    // The ring sits 3 below the 12 top margin to line up with the label's first line; it is drawn
    // inset by 0.75, half its 1.5 pen, so it stays inside 15 × 15.
    const QRectF ring(16, 12 + 3, 15, 15);
    p.setPen(QPen(sym, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
    if (sel) {
        p.setPen(Qt::NoPen);
        p.setBrush(sym);
        p.drawEllipse(ring.center(), 4, 4);
    }
}

// Hover is tracked by hand because paintEvent uses it to pick the fill.
void OptionCard::enterEvent(QEnterEvent* e) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void OptionCard::leaveEvent(QEvent* e) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

// ---------------------------------------------------------------------------------------------

PlanAheadView::PlanAheadView(PlanBinding& binding, QWidget* parent) : QWidget(parent), binding_(binding) {
    // The fixed 540 width is the figure OptionCard::sizeHint derives its 476 from.
    setFixedWidth(540);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Waiting and failed.
    status_ = new QWidget(this);
    auto* sv = new QVBoxLayout(status_);
    sv->setContentsMargins(32, 32, 32, 32);
    sv->setSpacing(16);
    statusTitle_ = new ui::PlainLabel(status_);
    statusTitle_->setFontPx(24, 600);
    statusMessage_ = new ui::PlainLabel(status_);
    statusMessage_->setFontPx(17);
    statusSpinner_ = ui::spinner(status_);
    close_ = new QPushButton("Close", status_);
    sv->addWidget(statusTitle_);
    sv->addWidget(statusMessage_);
    sv->addWidget(statusSpinner_);
    sv->addWidget(close_, 0, Qt::AlignLeft);
    outer->addWidget(status_);
    // Close is the only control on the status panel and calls the binding directly.
    connect(close_, &QPushButton::clicked, this, [this] { binding_.close(); });

    // Question and summary.
    screen_ = new QWidget(this);
    auto* v = new QVBoxLayout(screen_);
    v->setContentsMargins(32, 8, 32, 32);
    v->setSpacing(24);
    progress_ = new ui::PlainLabel(screen_);
    progress_->setFontPx(13);
    title_ = new ui::PlainLabel(screen_);
    title_->setFontPx(24, 600, false, -0.3);
    headline_ = new ui::PlainLabel(screen_);
    headline_->setFontPx(32, 600, false, -0.5);
    why_ = new ui::PlainLabel(screen_);
    why_->setFontPx(17);
    auto* cardsHost = new QWidget(screen_);
    cardsBox_ = new QVBoxLayout(cardsHost);
    cardsBox_->setContentsMargins(0, 0, 0, 0);
    cardsBox_->setSpacing(8);
    ladder_ = new LadderWidget(screen_);

    // The summary block lives inside the question panel and is shown in place of the cards.
    summary_ = new QWidget(screen_);
    auto* sm = new QVBoxLayout(summary_);
    sm->setContentsMargins(0, 0, 0, 0);
    sm->setSpacing(0);
    summaryTitle_ = new ui::PlainLabel(summary_);
    summaryTitle_->setFontPx(19, 600);
    sm->addWidget(summaryTitle_);
    sm->addSpacing(8);
    summaryEmpty_ = new ui::PlainLabel(summary_);
    summaryEmpty_->setFontPx(17);
    sm->addWidget(summaryEmpty_);
    auto* rowsHost = new QWidget(summary_);
    rowsBox_ = new QVBoxLayout(rowsHost);
    rowsBox_->setContentsMargins(0, 0, 0, 0);
    rowsBox_->setSpacing(0);
    sm->addWidget(rowsHost);
    skipped_ = new ui::PlainLabel(summary_);
    skipped_->setFontPx(13);
    sm->addSpacing(16);
    sm->addWidget(skipped_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    back_ = new QPushButton(screen_);
    skip_ = new QPushButton(screen_);
    skip_->setFlat(true);
    next_ = new QPushButton(screen_);
    next_->setDefault(true);
    finish_ = new QPushButton(screen_);
    finish_->setDefault(true);
    buttons->addWidget(back_);
    buttons->addStretch(1);
    buttons->addWidget(skip_);
    buttons->addWidget(next_);
    buttons->addWidget(finish_);

    v->addWidget(progress_);
    v->addWidget(title_);
    v->addWidget(headline_);
    v->addWidget(why_);
    v->addWidget(cardsHost);
    v->addWidget(ladder_);
    v->addWidget(summary_);
    v->addLayout(buttons);
    outer->addWidget(screen_);
    outer->addStretch(1);

    connect(back_, &QPushButton::clicked, this, [this] { binding_.back(); });
    connect(skip_, &QPushButton::clicked, this, [this] { binding_.skip(); });
    connect(next_, &QPushButton::clicked, this, [this] { binding_.next(); });
    connect(finish_, &QPushButton::clicked, this, [this] { binding_.finish(); });

    // Left Arrow: Back; Return: Next or "See my size"; Escape: Close on the failed screen.
    ui::bindKey(this, QKeySequence(Qt::Key_Left), [this]() -> QAbstractButton* {
        return model_.screen == PlanScreen::Screen::Question || model_.screen == PlanScreen::Screen::Summary ? back_
                                                                                                              : nullptr;
    });
    for (auto key : {Qt::Key_Return, Qt::Key_Enter})
        ui::bindKey(this, QKeySequence(key), [this]() -> QAbstractButton* {
            if (model_.screen == PlanScreen::Screen::Question) return next_;
            if (model_.screen == PlanScreen::Screen::Summary) return finish_;
            return nullptr;
        });
    ui::bindKey(this, QKeySequence(Qt::Key_Escape), [this]() -> QAbstractButton* {
        return model_.screen == PlanScreen::Screen::Failed ? close_ : nullptr;
    });
    // Filled at once so the view never shows empty labels.
    refresh();
}

void PlanAheadView::refresh() {
    // Each refresh rebuilds the whole screen model from the binding's current inputs; model_ then
    // drives the key bindings until the next refresh.
    model_ = PlanScreen::build(binding_.inputs());
    const auto& m = model_;
    const Palette P = Palette::current();
    {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, qc(P.ground));
        setPalette(pal);
    }
    // Exactly one of the two panels is visible: status for Waiting and Failed, the other for
    // Question and Summary.
    const bool status = m.screen == PlanScreen::Screen::Waiting || m.screen == PlanScreen::Screen::Failed;
    status_->setVisible(status);
    screen_->setVisible(!status);
    if (status) {
        statusTitle_->setPlain(m.title);
        setColor(statusTitle_, P.ink);
        statusMessage_->setVisible(m.screen == PlanScreen::Screen::Failed);
        statusMessage_->setPlain(m.message);
        setColor(statusMessage_, P.mute);
        statusSpinner_->setVisible(m.screen == PlanScreen::Screen::Waiting);
        close_->setVisible(m.closeButton.has_value());
    } else {
        const bool question = m.screen == PlanScreen::Screen::Question;
        progress_->setVisible(question);
        title_->setVisible(question);
        headline_->setVisible(!question);
        why_->setVisible(!question && !m.why.empty());
        summary_->setVisible(!question);
        if (question) {
            progress_->setPlain(m.progress);
            setColor(progress_, P.mute);
            if (title_->plain() != m.title) title_->setPlain(m.title);
            setColor(title_, P.ink);
        } else {
            headline_->setPlain(m.headline);
            setColor(headline_, P.ink);
            why_->setPlain(m.why);
            setColor(why_, P.mute);
        }
        // Cards: made anew when the options change, else updated in place.
        bool same = question && cards_.size() == m.cards.size();
        for (std::size_t i = 0; same && i < cards_.size(); ++i) same = cards_[i]->card().id == m.cards[i].id;
        if (!same) {
            ui::clearLayout(cardsBox_);
            cards_.clear();
            if (question) {
                for (const auto& c : m.cards) {
                    // Made without a parent; adding it to the layout reparents it, and show() is
                    // needed because the host may already be visible.
                    auto* card = new OptionCard();
                    const std::string id = c.id;
                    // The id is copied into the lambda because the model's cards are replaced on
                    // the next refresh.
                    connect(card, &OptionCard::clicked, this, [this, id] { binding_.select(id); });
                    cardsBox_->addWidget(card);
                    card->show();
                    cards_.push_back(card);
                }
            }
        }
        for (std::size_t i = 0; i < cards_.size() && i < m.cards.size(); ++i) cards_[i]->set(m.cards[i]);

        const LadderData* data = binding_.ladder();
        const SpecData* spec = binding_.spec();
        // The ladder shows only when the model asks for it and the binding supplies both data and
        // spec.
        ladder_->setVisible(m.showLadder && data && spec);
        if (m.showLadder && data && spec) ladder_->set(Ladder::view(*data, *spec, P));

        if (!question) {
            summaryTitle_->setPlain(m.summaryTitle);
            setColor(summaryTitle_, P.ink);
            summaryEmpty_->setVisible(m.summaryEmpty.has_value() && !m.summaryEmpty->empty());
            summaryEmpty_->setPlain(m.summaryEmpty.value_or(""));
            setColor(summaryEmpty_, P.mute);
            // Summary rows are rebuilt on every refresh; changes_ keeps their Change buttons.
            ui::clearLayout(rowsBox_);
            changes_.clear();
            for (const auto& r : m.rows) {
                auto* line = new QFrame();
                line->setFrameShape(QFrame::HLine);
                line->setFixedHeight(1);
                // The separator colour is written with its alpha, since the line colour is
                // translucent text.
                line->setStyleSheet("background-color: " + qc(P.line).name(QColor::HexArgb) + "; border: none;");
                rowsBox_->addWidget(line);
                line->show();
                auto* row = new QWidget();
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 8, 0, 8);
                auto* topic = new ui::PlainLabel(row);
                topic->setFontPx(17);
                topic->setPlain(r.topic);
                setColor(topic, P.mute);
                auto* answer = new ui::PlainLabel(row);
                answer->setFontPx(17, 600);
                answer->setPlain(r.answer);
                answer->setAlignment(Qt::AlignRight);
                setColor(answer, r.skipped ? P.mute : P.ink);
                auto* change = new QPushButton(qs(r.change), row);
                change->setFlat(true);
                change->setCursor(Qt::PointingHandCursor);
                // The Change buttons are drawn as flat links in the accent colour.
                change->setStyleSheet("QPushButton { color: " + qc(P.accent).name() + "; border: none; }");
                const std::string id = r.id;
                connect(change, &QPushButton::clicked, this, [this, id] { binding_.edit(id); });
                h->addWidget(topic, 1, Qt::AlignTop);
                h->addWidget(answer, 1, Qt::AlignTop);
                h->addWidget(change, 0, Qt::AlignTop);
                rowsBox_->addWidget(row);
                row->show();
                changes_.push_back(change);
            }
            skipped_->setVisible(m.skippedLine.has_value());
            skipped_->setPlain(m.skippedLine.value_or(""));
            setColor(skipped_, P.mute);
        }

        // Back is always shown and only enabled or disabled; Skip, Next and Finish appear only
        // when the model has them.
        back_->setText(qs(m.back.label));
        back_->setEnabled(m.back.enabled);
        skip_->setVisible(m.skip.has_value());
        if (m.skip) skip_->setText(qs(m.skip->label));
        next_->setVisible(m.next.has_value());
        if (m.next) {
            next_->setText(qs(m.next->label));
            next_->setEnabled(m.next->enabled);
        }
        finish_->setVisible(m.finish.has_value());
        if (m.finish) finish_->setText(qs(m.finish->label));
    }
    // The layout is settled first so that adjustSize, applied only to a top-level window, fits the
    // window to the panel now shown.
    if (layout()) layout()->activate();
    if (isWindow()) adjustSize();
}

}  // namespace hvl
