/*
 * Keeps each scene's window in a QPointer, so a window deleted on close reads as null and the next
 * open() builds it anew from the factory. open() wraps the factory's content in a fixed-size
 * top-level window and runs the scene's placer once per new window, after it is shown.
 */
#include "Harrowvellin/WindowRegistry.hpp"

#include <QLayout>
#include <QVBoxLayout>

namespace hvl {

const std::vector<WindowRegistry::Scene>& WindowRegistry::scenes() {
  // This order sets the order of openWindows(); an id absent here has an empty title, so open()
  // refuses it.
  static const std::vector<Scene> table = {
      {"welcome", "Welcome to Harrowvellin"},
      {"share", "Share your report"},
      {"plan", "Plan ahead"},
      {"stats", "Contribute to statistics"},
  };
  return table;
}

std::string WindowRegistry::titleFor(const std::string& id) {
  for (const auto& s : scenes())
    if (id == s.id) return s.title;
  return {};
}

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry() {
  // Closed windows are already deleted and read null through QPointer; only the ones still open
  // are deleted here.
  for (auto& [id, w] : windows_)
    if (w) delete w.data();
}

void WindowRegistry::setFactory(const std::string& id, Factory factory) { factories_[id] = std::move(factory); }

void WindowRegistry::setPlacer(const std::string& id, std::function<void(QWidget*)> placer) {
  placers_[id] = std::move(placer);
}

QWidget* WindowRegistry::window(const std::string& id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<QWidget*> WindowRegistry::openWindows() const {
  std::vector<QWidget*> out;
  for (const auto& s : scenes())
    if (QWidget* w = window(s.id)) out.push_back(w);
  return out;
}

QWidget* WindowRegistry::open(const std::string& id) {
  const std::string title = titleFor(id);
  if (title.empty()) return nullptr;
  QWidget* w = window(id);
  if (!w) {
    auto f = factories_.find(id);
    if (f == factories_.end() || !f->second) return nullptr;
    QWidget* content = f->second();
    if (!content) return nullptr;
    // A parentless top-level window; the layout reparents the content into it.
    w = new QWidget(nullptr, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // sized by its content
    layout->addWidget(content);
    windows_[id] = w;
    // Shown before the placer runs, so the placer works with the window's shown size and frame.
    w->show();
    auto p = placers_.find(id);
    if (p != placers_.end() && p->second) p->second(w);
  } else {
    w->show();
  }
  w->raise();
  w->activateWindow();
  return w;
}

QPoint topRightPlacement(const QRect& available, const QSize& frame) {
  // For example, available (0, 0, 1920, 1080) and a frame 400 wide give (1508, 8).
  return QPoint(available.x() + available.width() - frame.width() - 12, available.y() + 8);
}

}  // namespace hvl
