/*
 * Creates the QApplication that RunTarnivel's windows and event loop need.
 */
#include <QApplication>

#include "ui/Program.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  return tarnivel::RunTarnivel();
}
