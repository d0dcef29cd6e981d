/*
 * Implements the shared widget helpers. Fonts convert layout points to Qt point sizes through the
 * screen's logical DPI. PlainLabel is a read-only, frameless QTextEdit whose height follows its
 * wrapped text through height-for-width. The file also holds the header, rounded box, disclosure,
 * link row, clipboard, shortcut and layout helpers the windows build on.
 */
#include "Harrowvellin/views/ViewKit.hpp"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

namespace hvl::ui {

// Passing the size keeps the whole UTF-8 string, embedded NULs included.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QFont font(double px, int weight, bool mono, double tracking) {
    QFont f = QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    double dpi = 96;
    // The logical DPI falls back to 96 when there is no screen. !(dpi > 0) also catches zero,
    // negatives and NaN.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    if (!(dpi > 0)) dpi = 96;
    // Converts logical pixels to points: 13 at 96 DPI gives 9.75 points, and at 72 DPI gives 13.
    f.setPointSizeF(px * 72.0 / dpi);
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

QColor secondary(const QPalette& p) {
    QColor c = p.color(QPalette::WindowText);
    // Secondary text is the window text colour at 55 percent opacity.
    c.setAlphaF(0.55f);
    return c;
}

// ---------------------------------------------------------------------------------------------

PlainLabel::PlainLabel(QWidget* parent, bool selectable, int fixedHeight)
    : QTextEdit(parent), fixedHeight_(fixedHeight) {
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Wraps at word boundaries first, and anywhere within a word that is wider than the line.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(selectable ? (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setContextMenuPolicy(selectable ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet("QTextEdit { background: transparent; }");
    // A zero document margin lines the text up with the box edges, as a QLabel would; setInset
    // changes it.
    document()->setDocumentMargin(0);
    // A fixed height scrolls vertically and never asks for more space. Otherwise scroll bars are
    // off and the height comes from heightForWidth.
    if (fixedHeight_ > 0) {
        setFixedHeight(fixedHeight_);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Minimum);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    setFontPx(13);
}

void PlainLabel::setPlain(const std::string& text) {
    text_ = text;
    setPlainText(qs(text));
    refit();
}

void PlainLabel::setRuns(const std::vector<std::pair<std::string, int>>& runs) {
    text_.clear();
    clear();
    QTextCursor c(document());
    for (const auto& [piece, weight] : runs) {
        QTextCharFormat f;
        QFont fnt = font();
        fnt.setWeight(static_cast<QFont::Weight>(weight));
        f.setFont(fnt);
        c.insertText(qs(piece), f);
        // plain() gets the runs joined without weights, so callers comparing against setPlain text
        // still match.
        text_ += piece;
    }
    refit();
}

void PlainLabel::setColor(const QColor& c) {
    QPalette p = palette();
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

// Uses the application palette, not the label's own, so a colour set earlier on the label does not
// feed into it.
void PlainLabel::setSecondary() { setColor(secondary(QApplication::palette())); }

void PlainLabel::setFontPx(double px, int weight, bool mono, double tracking) {
    const QFont f = ui::font(px, weight, mono, tracking);
    setFont(f);
    // The document's default font is set too, because heightForWidth measures a clone of the
    // document.
    document()->setDefaultFont(f);
    refit();
}

void PlainLabel::setInset(double inset) {
    document()->setDocumentMargin(inset);
    refit();
}

int PlainLabel::heightForWidth(int w) const {
    if (fixedHeight_ > 0) return fixedHeight_;
    // Measures a clone so the live document's text width is left alone. The width is clamped to at
    // least 1, and the height result to at least 1.
    QTextDocument* doc = document()->clone();
    doc->setTextWidth(std::max(1, w));
    const int h = static_cast<int>(std::ceil(doc->size().height()));
    delete doc;
    return std::max(h, 1);
}

QSize PlainLabel::sizeHint() const {
    // Before the first layout the width is 0, so 400 is assumed for the hint.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, fixedHeight_ > 0 ? fixedHeight_ : heightForWidth(w));
}

QSize PlainLabel::minimumSizeHint() const { return QSize(0, fixedHeight_ > 0 ? fixedHeight_ : heightForWidth(width() > 0 ? width() : 400)); }

void PlainLabel::resizeEvent(QResizeEvent* e) {
    QTextEdit::resizeEvent(e);
    refit();
}

void PlainLabel::refit() {
    if (fixedHeight_ > 0) return;
    // updateGeometry makes the layout ask heightForWidth again after the text, font, margin or
    // width changes.
    updateGeometry();
}

// ---------------------------------------------------------------------------------------------

StandardBox::StandardBox(QWidget* parent) : QFrame(parent) {}

void StandardBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it draws sharp; the
    // corners have a radius of 8.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, palette().color(QPalette::Base));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.12f);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
}

// ---------------------------------------------------------------------------------------------

Header::Header(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    title_ = new PlainLabel(this);
    title_->setFontPx(20, 600, false, -0.3);
    subtitle_ = new PlainLabel(this);
    subtitle_->setFontPx(13);
    subtitle_->setSecondary();
    v->addWidget(title_);
    v->addWidget(subtitle_);
}

void Header::set(const std::string& title, const std::string& subtitle) {
    // Unchanged text is not set again, which avoids a relayout on every refresh.
    if (title_->plain() != title) title_->setPlain(title);
    if (subtitle_->plain() != subtitle) subtitle_->setPlain(subtitle);
}

// ---------------------------------------------------------------------------------------------

Disclosure::Disclosure(const std::string& title, QWidget* content, double px, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    button_ = new QToolButton(this);
    button_->setText(qs(title));
    button_->setFont(ui::font(px));
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setArrowType(Qt::RightArrow);
    button_->setAutoRaise(true);
    button_->setCheckable(true);
    v->addWidget(button_, 0, Qt::AlignLeft);
    // Takes over the content as a child, starting collapsed.
    content_->setParent(this);
    v->addWidget(content_);
    content_->setVisible(false);
    // Only a real toggle of the button calls onToggle. setExpanded from code blocks the button's
    // signals, so a refresh that syncs the state does not loop back.
    connect(button_, &QToolButton::toggled, this, [this](bool on) {
        setExpanded(on);
        if (onToggle) onToggle(on);
    });
}

void Disclosure::setExpanded(bool on) {
    expanded_ = on;
    if (button_->isChecked() != on) {
        const QSignalBlocker block(button_);
        button_->setChecked(on);
    }
    button_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(on);
}

// ---------------------------------------------------------------------------------------------

PlainLabel* fieldHelpRow(const std::string& fields, const std::string& explanation, double px, QWidget* parent) {
    auto* l = new PlainLabel(parent);
    l->setFontPx(px);
    l->setSecondary();
    l->setRuns({{fields + ": ", 500}, {explanation, 400}});
    return l;
}

// ---------------------------------------------------------------------------------------------

LinkRow::LinkRow(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(ui::font(12, 500));
    v->addWidget(label_);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    valueLabel_ = new QLabel(this);
    valueLabel_->setTextFormat(Qt::PlainText);
    valueLabel_->setFont(ui::font(11, 400, true));
    valueLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored width keeps a long value from widening the row; elide() fits the text to whatever
    // width the label gets.
    valueLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(valueLabel_, 1);
    copy_ = new QPushButton("Copy", this);
    row->addWidget(copy_);
    v->addLayout(row);
    connect(copy_, &QPushButton::clicked, this, [this] { copyToClipboard(value_); });
}

void LinkRow::set(const std::string& label, const std::string& value) {
    label_->setText(qs(label));
    value_ = value;
    elide();
}

void LinkRow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    elide();
}

void LinkRow::elide() {
    const QFontMetrics fm(valueLabel_->font());
    // The label is treated as at least 40 wide, so before layout the value still shows a few
    // characters.
    const int w = std::max(40, valueLabel_->width());
    // The middle is elided, so both the start and the end of a link stay visible.
    valueLabel_->setText(fm.elidedText(qs(value_), Qt::ElideMiddle, w));
}

// ---------------------------------------------------------------------------------------------

void copyToClipboard(const std::string& text) {
    QClipboard* cb = QGuiApplication::clipboard();
    cb->clear();
    cb->setText(qs(text));
}

void closeKeyWindow() {
    // Closes whichever window is active, which need not be the one that owns the caller.
    if (QWidget* w = QApplication::activeWindow()) w->close();
}

void bindKey(QWidget* owner, const QKeySequence& key, std::function<QAbstractButton*()> target) {
    auto* sc = new QShortcut(key, owner);
    // The key works anywhere within the owner's window, not only when the owner has focus.
    sc->setContext(Qt::WindowShortcut);
    QObject::connect(sc, &QShortcut::activated, owner, [target = std::move(target)] {
        QAbstractButton* b = target();
        // The target is evaluated at each key press, so it can depend on the current screen.
        if (b && b->isVisible() && b->isEnabled()) b->click();
    });
}

QWidget* spinner(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // A range of 0 to 0 makes the bar indeterminate.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 8);
    return bar;
}

QVBoxLayout* phaseColumn(QWidget* window, int width, Header*& header, QWidget*& spinnerWidget) {
    window->setFixedWidth(width);
    auto* v = new QVBoxLayout(window);
    v->setContentsMargins(22, 22, 22, 22);
    v->setSpacing(14);
    header = new Header(window);
    v->addWidget(header);
    spinnerWidget = spinner(window);
    v->addWidget(spinnerWidget);
    return v;
}

QWidget* closeRow(QWidget* parent, QPushButton*& button) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    button = new QPushButton("OK", row);
    button->setDefault(true);
    h->addWidget(button);
    return row;
}

void clearLayout(QLayout* layout) {
    // takeAt(0) repeats until the layout is empty. Widgets are hidden at once but deleted later,
    // as one may be inside its own signal handler. A nested layout is emptied recursively and then
    // deleted with its item.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}

}  // namespace hvl::ui
