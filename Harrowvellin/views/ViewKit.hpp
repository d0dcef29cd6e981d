#pragma once
// Small widget helpers shared by the share, statistics and plan-ahead windows: fonts sized in
// points of the layout (one point = one logical pixel), plain-text labels (never rich text, so a
// server's or the question bank's "<" shows as itself), wrap-anywhere text boxes, the header, the
// standard box, disclosures, link rows and the window's keyboard shortcuts.
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QVBoxLayout;
class QPushButton;

namespace hvl::ui {

QString qs(const std::string& s);

// The system font (or the monospaced one) at `px` points and the given weight.
QFont font(double px, int weight = 400, bool mono = false, double tracking = 0);

// The secondary text colour of the palette.
QColor secondary(const QPalette& p);

// A text that is always shown as plain text (never rich text, so a server's or the question bank's
// "<b>" shows as itself), wraps at word boundaries and, for a word that does not fit (long JSON
// lines, links, tokens), anywhere. It grows with its content; with a fixed height it scrolls.
// Selectable when asked; copying copies the text itself.
class PlainLabel : public QTextEdit {
    Q_OBJECT
public:
    explicit PlainLabel(QWidget* parent = nullptr, bool selectable = false, int fixedHeight = 0);
    void setPlain(const std::string& text);
    // Several pieces of plain text, each in its own weight, one after the other.
    void setRuns(const std::vector<std::pair<std::string, int>>& runs);
    std::string plain() const { return text_; }
    void setColor(const QColor& c);
    void setSecondary();
    void setFontPx(double px, int weight = 400, bool mono = false, double tracking = 0);
    // Inner margin in points (the text's distance from the edges).
    void setInset(double inset);
    bool hasHeightForWidth() const override { return fixedHeight_ == 0; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refit();
    std::string text_;
    int fixedHeight_ = 0;
};

// The rounded box behind summaries and message boxes: text-background fill, faint outline.
class StandardBox : public QFrame {
    Q_OBJECT
public:
    explicit StandardBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Title (20 points, semibold) over a wrapping subtitle (13 points, secondary).
class Header : public QWidget {
    Q_OBJECT
public:
    explicit Header(QWidget* parent = nullptr);
    void set(const std::string& title, const std::string& subtitle);
    PlainLabel* title() const { return title_; }
    PlainLabel* subtitle() const { return subtitle_; }

private:
    PlainLabel* title_;
    PlainLabel* subtitle_;
};

// A disclosure: an arrow button with a title that shows or hides its content widget.
class Disclosure : public QWidget {
    Q_OBJECT
public:
    Disclosure(const std::string& title, QWidget* content, double px, QWidget* parent = nullptr);
    bool expanded() const { return expanded_; }
    void setExpanded(bool on);
    QToolButton* button() const { return button_; }
    QWidget* content() const { return content_; }
    std::function<void(bool)> onToggle;

private:
    QToolButton* button_;
    QWidget* content_;
    bool expanded_ = false;
};

// "fields: explanation" with the fields in medium weight, at `px` points in the secondary colour.
PlainLabel* fieldHelpRow(const std::string& fields, const std::string& explanation, double px, QWidget* parent);

// The label of a link row, its value on one line (truncated in the middle) and "Copy", which puts
// the whole value on the clipboard.
class LinkRow : public QWidget {
    Q_OBJECT
public:
    explicit LinkRow(QWidget* parent = nullptr);
    void set(const std::string& label, const std::string& value);
    std::string value() const { return value_; }
    QPushButton* copyButton() const { return copy_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void elide();
    QLabel* label_;
    QLabel* valueLabel_;
    QPushButton* copy_;
    std::string value_;
};

// Puts text on the clipboard as plain text, replacing what was there.
void copyToClipboard(const std::string& text);

// Closes the application's key window (the active window), if there is one.
void closeKeyWindow();

// Binds a key on the window of `owner` to a function that chooses the button to press; the key
// presses it only when the button is visible and enabled.
void bindKey(QWidget* owner, const QKeySequence& key, std::function<QAbstractButton*()> target);

// A small indeterminate progress indicator.
QWidget* spinner(QWidget* parent);

// The column of a window with a phase: `width` points wide, 22-point margins, 14 points between
// its parts; it starts with the header and the spinner, which it gives back.
QVBoxLayout* phaseColumn(QWidget* window, int width, Header*& header, QWidget*& spinner);

// A row of `parent` with one button at its right, the window's default button, labelled "OK".
QWidget* closeRow(QWidget* parent, QPushButton*& button);

// Removes and deletes every item of a layout.
void clearLayout(QLayout* layout);

}  // namespace hvl::ui
