// One QApplication for a test program: offscreen platform, and a home, configuration, data and
// runtime folder of its own, so nothing reaches the real user's settings or trash.
#pragma once

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace hvl::test {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "hvl-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto root = std::filesystem::temp_directory_path() /
                      ("hvl-qt-test-" + std::to_string(static_cast<long>(::getpid())));
    for (const char* sub : {"home", "config", "data", "runtime", "cache"})
      std::filesystem::create_directories(root / sub);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The test program's own home folder.
inline std::filesystem::path testHome() {
  qtApp();
  return std::filesystem::path(std::getenv("HOME"));
}

// How many of the pixels on every `step`-th row and column differ from the top-left one: zero for
// a picture of one flat colour.
inline int otherPixels(const QImage& img, int step) {
  if (img.isNull()) return 0;
  const QRgb first = img.pixel(0, 0);
  int differing = 0;
  for (int y = 0; y < img.height(); y += step)
    for (int x = 0; x < img.width(); x += step) differing += img.pixel(x, y) != first;
  return differing;
}

}  // namespace hvl::test
