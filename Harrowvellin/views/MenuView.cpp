/*
 * Builds the status item's menu as a plain list of entries and mirrors that list into a QMenu.
 * build() stacks the title, the wrapped state sentence from subtitle() and any notices as disabled
 * text rows, then the commands for the current measuring state, then a fixed tail. wrap() limits
 * each text row to 46 user-perceived characters. QtMenu::apply() takes the whole list each time:
 * it grows a pool of actions, changes each action only where its state differs, and hides surplus
 * ones. Each action's trigger handler looks up its entry by position in the last applied list.
 */
#include "Harrowvellin/views/MenuView.hpp"

#include <QAction>
#include <QFont>
#include <QKeySequence>
#include <QMenu>

#include "core/base/Utf8.hpp"

namespace hvl::MenuView {

// Greedy wrap: words are added to the current line until one more word plus its joining space
// would pass the width. For example, "ab cd ef" at width 5 gives "ab cd" (2 + 1 + 2 = 5) and then
// "ef". A word longer than the width is kept whole on its own line. Empty text yields no lines.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t lineLength = 0;
  std::size_t i = 0;
  // The <= lets a trailing space advance i to text.size(). find then returns npos, no word is
  // taken, and the loop ends.
  while (i <= text.size()) {
    const std::size_t sp = text.find(' ', i);
    const std::size_t end = sp == std::string::npos ? text.size() : sp;
    // Runs of spaces produce empty words, which are skipped here.
    if (end > i) {
      const std::string word = text.substr(i, end - i);
      // Measured in graphemes, not bytes, so accented letters and emoji count as one character
      // each.
      const std::size_t n = utf8::graphemeCount(word);
      if (line.empty()) {
        line = word;
        lineLength = n;
      } else if (lineLength + n + 1 > width) {
        lines.push_back(line);
        line = word;
        lineLength = n;
      } else {
        line += " " + word;
        lineLength += n + 1;
      }
    }
    if (sp == std::string::npos) break;
    i = sp + 1;
  }
  // Flushes the last, still open line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string subtitle(const Inputs& in) {
  const std::int64_t n = in.captureCount;
  switch (in.state.kind) {
    case MeasureState::Kind::measuring: {
      // While measuring with no readings yet, this fixed sentence replaces the readings line.
      if (n < 1) return "The first reading is on its way.";
      // A provisional result supplies both kept and dropped counts. Without one, the capture count
      // is used with nothing dropped.
      const std::string line = in.provisional
                                   ? Provisional::readingsLine(in.provisional->readings, in.provisional->dropped)
                                   : Provisional::readingsLine(n, 0);
      if (in.startedAutomatically)
        return "Started for you. " + line +
               " It also opens at login, so it keeps measuring after a restart. Switch that off below.";
      return line;
    }
    case MeasureState::Kind::stopped:
      // The count of 1 is handled separately for singular wording, here and in the report-ready
      // case.
      if (n == 1) return "Paused. 1 reading is kept.";
      return "Paused. " + std::to_string(n) + " readings are kept.";
    case MeasureState::Kind::notStarted:
      return "A small reading every 30 minutes for 14 days. Nothing about you leaves your Mac unless you choose "
             "Share or Statistics; once a day the app checks " +
             in.domain + " for a newer version.";
    case MeasureState::Kind::reportReady:
      // A finished run with zero readings offers a new run instead of a report.
      if (n < 1) return "The 14 days are up but no readings were recorded, so there is no report. Start a new run.";
      if (n == 1) return "1 reading. Your report is ready.";
      return std::to_string(n) + " readings. Your report is ready.";
  }
  // Reached only for a kind outside the four handled cases.
  return {};
}

namespace {

// Text rows are disabled and keep Action::none, so the trigger handler ignores them.
Entry textEntry(std::string t) {
  Entry e;
  e.kind = Entry::Kind::text;
  e.title = std::move(t);
  e.enabled = false;
  return e;
}
Entry separator() {
  Entry e;
  e.kind = Entry::Kind::separator;
  e.enabled = false;
  return e;
}
Entry button(std::string t, Action a, bool enabled = true) {
  Entry e;
  e.kind = Entry::Kind::button;
  e.title = std::move(t);
  e.action = a;
  e.enabled = enabled;
  return e;
}

}  // namespace

std::vector<Entry> build(const Inputs& in) {
  constexpr std::size_t width = 46;
  std::vector<Entry> out;
  out.push_back(textEntry(in.menuTitle));
  for (auto& l : wrap(subtitle(in), width)) out.push_back(textEntry(l));
  // A general notice takes precedence over the login notice. At most one of the two is shown.
  const std::optional<std::string>& note = in.notice ? in.notice : in.loginNotice;
  if (note)
    for (auto& l : wrap(*note, width)) out.push_back(textEntry(l));
  for (const auto& l : in.provisionalMenuLines) out.push_back(textEntry(l));
  if (auto nudge = Provisional::nudge(in.state))
    for (auto& l : wrap(*nudge, width)) out.push_back(textEntry(l));
  out.push_back(separator());
  // While a move is needed, this entry comes before the state commands, and in the not-started
  // state it replaces Start Measuring.
  if (in.needsMove) out.push_back(button("Move to Applications…", Action::moveToApplications));

  // Opening the report needs at least one reading. The three windows also need resources, so they
  // can be disabled while the report is enabled.
  const bool report = in.captureCount > 0;
  const bool windows = in.captureCount > 0 && in.hasResources;
  // Appends the three window entries in the same order in every state that offers them.
  const auto windowItems = [&] {
    out.push_back(button("Plan Ahead…", Action::plan, windows));
    out.push_back(button("Share…", Action::share, windows));
    out.push_back(button("Contribute to Statistics…", Action::stats, windows));
  };
  switch (in.state.kind) {
    case MeasureState::Kind::measuring:
      out.push_back(button("Open Report (Early Look)", Action::openReport, report));
      windowItems();
      out.push_back(button("Stop Measuring", Action::stopMeasuring));
      break;
    case MeasureState::Kind::stopped:
      out.push_back(button("Resume Measuring", Action::resumeMeasuring));
      out.push_back(button("Open Report", Action::openReport, report));
      windowItems();
      break;
    case MeasureState::Kind::notStarted:
      if (!in.needsMove) out.push_back(button("Start Measuring", Action::startMeasuring));
      break;
    case MeasureState::Kind::reportReady:
      out.push_back(button("Open Report", Action::openReport, report));
      windowItems();
      out.push_back(button("Start a New 14-Day Run", Action::startMeasuring));
      break;
  }
  if (in.hasShareRecord) out.push_back(button("Delete Shared Link", Action::deleteSharedLink));
  out.push_back(separator());
  if (in.updateVersion) out.push_back(button("Update Available: Version " + *in.updateVersion + "…", Action::openUpdate));
  Entry login;
  login.kind = Entry::Kind::toggle;
  // The login toggle stays visible but disabled until the app has been moved.
  login.title = in.needsMove ? "Open at Login (after the move)" : "Open at Login";
  login.enabled = !in.needsMove;
  login.checked = in.openAtLogin;
  login.action = Action::openAtLogin;
  out.push_back(login);
  out.push_back(button("How This Works…", Action::howItWorks));
  out.push_back(button("Privacy Policy", Action::privacyPolicy));
  out.push_back(button("About Harrowvellin", Action::about));
  out.push_back(separator());
  Entry uninstall = button("Uninstall Harrowvellin…", Action::uninstall);
  uninstall.destructive = true;
  out.push_back(uninstall);
  out.push_back(separator());
  Entry quit = button("Quit Harrowvellin", Action::quit);
  // Written in QKeySequence's portable text form, which apply() parses.
  quit.shortcut = "Ctrl+Q";
  out.push_back(quit);
  return out;
}

std::string privacyURL(const std::string& domain) { return "https://" + domain + "/privacy"; }

std::string aboutText(const std::string& domain) {
  return "Measures how hard your Mac works for 14 days, then tells you whether it is the right size. It records 18 "
         "system-wide memory counters, CPU and GPU load and which Mac this is. It does not record which apps you "
         "use, your files or your screen. Nothing leaves your Mac unless you choose Share or Statistics. Once a day "
         "it asks " +
         domain + " whether a newer version exists, and sends nothing about you or your Mac.";
}

// Qt reads a single "&" in an action text as a mnemonic marker, so each one is doubled to show it
// literally. For example, "Q&A" becomes "Q&&A".
std::string itemText(const std::string& title) {
  std::string out;
  out.reserve(title.size());
  for (char c : title) {
    if (c == '&') out += "&&";
    else out += c;
  }
  return out;
}

QtMenu::QtMenu(QMenu* menu, std::function<void(Action, bool)> run, QObject* parent)
    : QObject(parent), menu_(menu), run_(std::move(run)) {}

void QtMenu::apply(const std::vector<Entry>& entries) {
  // Actions are only ever added, never removed. Each handler captures its position, not an entry,
  // so it follows whatever list was applied last.
  while (actions_.size() < entries.size()) {
    auto* a = new QAction(menu_);
    const std::size_t index = actions_.size();
    connect(a, &QAction::triggered, this, [this, index](bool checked) {
      // Guards against a position beyond the last applied list, which can happen after the list
      // has shrunk.
      if (index >= entries_.size()) return;
      const Entry e = entries_[index];  // a copy: the action may rebuild the menu
      if (e.action == Action::none) return;
      // Only the toggle passes Qt's checked state. Buttons always pass false.
      run_(e.action, e.kind == Entry::Kind::toggle ? checked : false);
    });
    menu_->addAction(a);
    actions_.push_back(a);
  }
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    QAction* a = actions_[i];
    if (i >= entries.size()) {
      a->setVisible(false);
      continue;
    }
    const Entry& e = entries[i];
    const bool sep = e.kind == Entry::Kind::separator;
    // Each property is set only when it differs, which avoids needless updates and change signals
    // on every apply.
    if (a->isSeparator() != sep) a->setSeparator(sep);
    const QString text = QString::fromStdString(sep ? std::string() : itemText(e.title));
    if (a->text() != text) a->setText(text);
    if (a->isEnabled() != e.enabled) a->setEnabled(e.enabled);
    const bool checkable = e.kind == Entry::Kind::toggle;
    if (a->isCheckable() != checkable) a->setCheckable(checkable);
    if (checkable && a->isChecked() != e.checked) {
      // Signals are blocked while the checked state is brought in line with the entry, so the
      // action emits nothing while it follows the model. The previous blocking state is then
      // restored.
      const bool blocked = a->blockSignals(true);
      a->setChecked(e.checked);
      a->blockSignals(blocked);
    }
    // An empty shortcut string yields an empty key sequence, which clears any shortcut left over
    // from a previous entry.
    const QKeySequence keys(QString::fromStdString(e.shortcut));
    if (a->shortcut() != keys) a->setShortcut(keys);
    if (!a->isVisible()) a->setVisible(true);
  }
  // Stored after the actions are updated, so any trigger from here on reads the new entries.
  entries_ = entries;
}

std::vector<QAction*> QtMenu::visibleActions() const {
  std::vector<QAction*> out;
  for (QAction* a : actions_)
    if (a->isVisible()) out.push_back(a);
  return out;
}

}  // namespace hvl::MenuView
