// The app's four single-instance windows, each opened by its id. A window is made from its
// factory when it is opened and not already open, takes its size from its content (the user
// cannot resize it), and is deleted when closed, so the next opening starts fresh.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hvl {

class WindowRegistry : public QObject {
  Q_OBJECT
 public:
  struct Scene {
    const char* id;
    const char* title;
  };
  // The ids and titles of the windows.
  static const std::vector<Scene>& scenes();
  // The title of a window id ("" for an unknown id).
  static std::string titleFor(const std::string& id);

  explicit WindowRegistry(QObject* parent = nullptr);
  ~WindowRegistry() override;

  // The content of a window: made each time the window is made.
  using Factory = std::function<QWidget*()>;
  void setFactory(const std::string& id, Factory factory);
  // Called with each new window once it is shown (the welcome window places itself here).
  void setPlacer(const std::string& id, std::function<void(QWidget* window)> placer);

  // Opens the window (making it when it is not open), raises and activates it. Unknown ids and
  // ids without a factory open nothing and give null.
  QWidget* open(const std::string& id);
  // The open window of an id, or null.
  QWidget* window(const std::string& id) const;
  // Every open window, in the order of the scenes.
  std::vector<QWidget*> openWindows() const;

 private:
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::function<void(QWidget*)>> placers_;
  std::map<std::string, QPointer<QWidget>> windows_;
};

// Where a window of the given frame size goes on a screen's available area: its top right
// corner 12 points from the right edge and 8 points below the top.
QPoint topRightPlacement(const QRect& available, const QSize& frame);

}  // namespace hvl
