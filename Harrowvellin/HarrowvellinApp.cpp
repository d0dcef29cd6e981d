#include "Harrowvellin/HarrowvellinApp.hpp"

#include <QApplication>

namespace hvl::Main {

int run(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return QApplication::exec();
}

}  // namespace hvl::Main
