// The status item's menu as a screen model (entries with texts, enabled and checked states and
// the action each runs) built from the app's state, and its QMenu, updated in place.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/lifecycle/MeasureState.hpp"
#include "core/report/Provisional.hpp"

class QAction;
class QMenu;

namespace hvl::MenuView {

enum class Action {
  none,
  moveToApplications,
  startMeasuring,   // a new run
  resumeMeasuring,
  stopMeasuring,
  openReport,
  plan,
  share,
  stats,
  deleteSharedLink,
  openUpdate,
  openAtLogin,  // the toggle; the new value is the entry's checked state negated
  howItWorks,
  privacyPolicy,
  about,
  uninstall,
  quit,
};

struct Entry {
  enum class Kind { text, separator, button, toggle };
  Kind kind = Kind::text;
  std::string title;
  bool enabled = true;
  bool checked = false;
  bool destructive = false;
  std::string shortcut;  // "Ctrl+Q" for Quit
  Action action = Action::none;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// What the menu reads of the app's state.
struct Inputs {
  std::string menuTitle;
  MeasureState state = MeasureState::notStarted();
  std::int64_t captureCount = 0;
  std::optional<ProvisionalResult> provisional;
  bool startedAutomatically = false;
  std::optional<std::string> notice;
  std::optional<std::string> loginNotice;
  std::vector<std::string> provisionalMenuLines;
  bool needsMove = false;
  bool hasResources = true;
  bool hasShareRecord = false;
  std::optional<std::string> updateVersion;  // an offered update
  bool openAtLogin = false;
  std::string domain = "harrowvellin.com";  // the maker's web domain
};

// Greedy word wrap at single spaces; lengths in user-perceived characters.
std::vector<std::string> wrap(const std::string& text, std::size_t width);
// The state sentence under the title.
std::string subtitle(const Inputs& in);
// The whole menu, top to bottom.
std::vector<Entry> build(const Inputs& in);
// The address of the maker's privacy page.
std::string privacyURL(const std::string& domain);
// The About panel's text.
std::string aboutText(const std::string& domain);

// An entry's title as a menu item text: "&" stays literal.
std::string itemText(const std::string& title);

// Keeps a QMenu in line with a list of entries. Actions are reused in place: their texts and
// states change, surplus actions are hidden, never deleted (one may be running its signal).
class QtMenu : public QObject {
  Q_OBJECT
 public:
  // `run` is called with the entry's action and, for the toggle, its new checked state.
  QtMenu(QMenu* menu, std::function<void(Action, bool)> run, QObject* parent = nullptr);
  void apply(const std::vector<Entry>& entries);
  QMenu* menu() const { return menu_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // The visible actions, in order.
  std::vector<QAction*> visibleActions() const;

 private:
  QMenu* menu_;
  std::function<void(Action, bool)> run_;
  std::vector<QAction*> actions_;
  std::vector<Entry> entries_;
};

}  // namespace hvl::MenuView
