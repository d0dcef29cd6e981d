/*
 * Registers the bundle's four font files with Qt once per process and describes the faces the
 * welcome window draws with. It also picks the family to use where a drawing asks for the system
 * font. systemFamily() calls registered() before checking whether that family is known to Qt.
 */
#include "Harrowvellin/views/Site.hpp"

#include <QFontDatabase>
#include <QString>
#include <optional>

#include "Harrowvellin/Bundle.hpp"

namespace hvl::SiteFont {

int registerFrom(const std::string& resourcesFolder) {
  int n = 0;
  for (const char* f : files) {
    const QString path = QString::fromStdString(resourcesFolder) + "/fonts/" + f;
    // addApplicationFont returns -1 for a file that is missing or unreadable, so only files that
    // loaded are counted.
    if (QFontDatabase::addApplicationFont(path) >= 0) ++n;
  }
  return n;
}

int registered() {
  // A function-local static, so registration runs on the first call only. Without a resource
  // folder the count is 0 for the rest of the process.
  static const int count = [] {
    const auto folder = Bundle::resourceFolder();
    if (!folder) return 0;
    return registerFrom(folder->string());
  }();
  return count;
}

draw::Font garamond(double size) { return draw::Font{"EB Garamond", size, 400, false}; }
draw::Font garamondItalic(double size) { return draw::Font{"EB Garamond", size, 400, true}; }
draw::Font light(double size) { return draw::Font{"Inter", size, 300, false}; }
draw::Font semibold(double size) { return draw::Font{"Inter", size, 600, false}; }

const std::string& systemFamily() {
  static const std::string family = [] {
    // Registration comes first so hasFamily can see the bundled sans serif; when it is absent the
    // result is an empty string.
    registered();
    const std::string sans = light(13).family;
    return QFontDatabase::hasFamily(QString::fromStdString(sans)) ? sans : std::string();
  }();
  return family;
}

}  // namespace hvl::SiteFont
