#include "ui/Program.h"

#include <QApplication>

#include "ui/CalcFinished.h"
#include "ui/DieSchematic.h"
#include "ui/Fonts.h"
#include "ui/Main.h"

namespace tarnivel {

TForm1* Form1 = nullptr;
TFinishForm* FinishForm = nullptr;

int RunTarnivel() {
  RegisterTahoma();
  QApplication::setApplicationName(QStringLiteral("Tarnivel"));
  QApplication::setWindowIcon(ProgramIcon());
  // Closing the main window ends the program; the hidden dialog does not
  // keep it alive.
  QApplication::setQuitOnLastWindowClosed(true);

  TForm1 form1;
  Form1 = &form1;
  TFinishForm finishForm;
  FinishForm = &finishForm;
  form1.setFinishForm(&finishForm);

  form1.show();
  const int status = QApplication::exec();

  FinishForm = nullptr;
  Form1 = nullptr;
  return status;
}

}  // namespace tarnivel
