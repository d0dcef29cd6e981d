// One QApplication for a test program (offscreen platform, set by CTest).
#pragma once

#include <QApplication>
#include <cstdlib>

namespace hvl::test {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "hvl-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace hvl::test
