// The window "Welcome to Harrowvellin": four pages with an animated illustration, a headline
// with an italic tail, a subtitle, page dots and the Next/Done button; the last page also shows
// the early look. The whole content is one display list (WelcomeView::layout); the widget only
// paints it, animates it and turns clicks on its controls into actions.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Harrowvellin/views/DisplayList.hpp"

class QTimer;

namespace hvl::WelcomeView {

struct Page {
  const char* headline;
  const char* tail;
  const char* subtitle;
};
// The four pages, in order.
extern const Page pages[4];
// Clock values drawn while motion is reduced, by page.
inline constexpr double stillTimes[4] = {2.4, 2.4, 4.5, 5.0};
inline constexpr double width = 520;
inline constexpr double transitionSeconds = 0.5;

// The page animation's timing curve (control points (0.34, 1.56) and (0.64, 1.0)) at a share
// 0...1 of its duration; overshoots slightly above 1 before settling at 1.
double curve(double x);

// The illustration's clock: the still time with reduced motion, else now − start, at least 0.
double clock(int page, double nowSince2001, double welcomeStart, bool reduceMotion);

// The early-look block of the last page.
std::vector<std::string> progressLines(const std::optional<std::vector<std::string>>& provisionalLines);

// Everything the content depends on at one moment.
struct Frame {
  int page = 0;                 // 0...3
  double t = 0;                 // the illustration's clock
  bool reduceMotion = false;
  std::optional<std::vector<std::string>> provisionalLines;  // none: no early look
  double transition = 1;        // 0...1 share of the page transition done (1: settled)
  int previousPage = -1;        // the page the transition comes from (-1: none)
  bool withPeep = true;
};

// The laid-out content and the places of its two controls.
struct Layout {
  draw::DisplayList list;
  draw::Rect link;    // "What it collects"
  draw::Rect button;  // "Next" / "Done"
  std::string buttonTitle;
  std::string dotsLabel;  // "Step 1 of 4"
};

Layout layout(const Frame& frame);

// The sheet "What it collects".
draw::DisplayList collectsSheet(const std::string& host, draw::Rect* okButton = nullptr);

// What the window reads and changes of the app's state.
struct Binding {
  std::function<int()> page;
  std::function<void(int)> setPage;
  std::function<double()> start;          // seconds since 2001
  std::function<void(double)> setStart;
  std::function<std::optional<std::vector<std::string>>()> provisionalLines;
  std::function<double()> now;            // seconds since 2001
  std::function<bool()> reduceMotion;
  std::string host;                       // the maker's server, named in the sheet
};

// The content widget of the welcome window.
class Widget : public QWidget {
  Q_OBJECT
 public:
  explicit Widget(Binding binding, QWidget* parent = nullptr);

  // Next/Done: on the last page closes the window, else goes to the next page and restarts the
  // clock.
  void advance();
  // The frame that would be drawn now.
  Frame currentFrame() const;
  // Opens the "What it collects" sheet (non-modal; it stays open until OK).
  void showCollects();
  QDialog* collects() const { return collects_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  Binding b_;
  QTimer* timer_ = nullptr;
  QDialog* collects_ = nullptr;
  int shownPage_ = -1;
  int previousPage_ = -1;
  double pageChangedAt_ = -1e9;
  Layout last_;
};

}  // namespace hvl::WelcomeView
