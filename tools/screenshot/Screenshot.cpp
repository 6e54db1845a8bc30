// Renders the main window, the completion dialog and the die picture to PNG
// files in the folder given as the only argument.  Used by
// tools/screenshot.sh; the program itself takes no arguments.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "ui/CalcFinished.h"
#include "ui/DieSchematic.h"
#include "ui/Fonts.h"
#include "ui/Main.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.exists() && !QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  if (!tarnivel::RegisterTahoma()) std::fprintf(stderr, "note: Tahoma not found, using the fallback face\n");

  tarnivel::TForm1 form1;
  tarnivel::TFinishForm finishForm;
  form1.setFinishForm(&finishForm);
  form1.show();
  finishForm.show();
  QApplication::processEvents();

  struct Shot {
    const char* file;
    QPixmap pixmap;
  };
  const Shot shots[] = {
      {"main-window.png", form1.grab()},
      {"completion-dialog.png", finishForm.grab()},
      {"die-schematic.png", QPixmap::fromImage(tarnivel::DrawDieSchematic())},
  };
  int status = 0;
  for (const Shot& shot : shots) {
    const QString path = out.filePath(QString::fromLatin1(shot.file));
    if (shot.pixmap.save(path, "PNG")) {
      std::printf("%s\n", qPrintable(QDir::cleanPath(path)));
    } else {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      status = 1;
    }
  }
  return status;
}
