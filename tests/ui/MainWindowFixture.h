// The fixture of the main window tests: each test runs in a fresh temporary
// current directory with a fresh pair of windows (the main window and the
// completion dialog), driven as a user would through fields, buttons, keys,
// folder lists and the dialogs they open.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ModalWatcher.h"
#include "study/Calculation.h"
#include "ui/CalcFinished.h"
#include "ui/Main.h"

class QLineEdit;
class QTemporaryDir;

namespace tarnivel::test {

inline const QString kFinishForm = QStringLiteral("tarnivel::TFinishForm");
inline const QString kMessageBox = QStringLiteral("QMessageBox");
inline const QString kFileDialog = QStringLiteral("QFileDialog");

// The field of each parameter, in the canonical order of the report and the
// data file (the screen order differs): parameter k is in Edit<kFieldOfParameter[k]>.
inline constexpr int kFieldOfParameter[kParameterCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  17, 18,
                                                           19, 20, 21, 22, 10, 11, 12, 16, 13, 14};

QString FieldName(int edit);
QByteArray ReadAll(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);
// The file's lines, split at LF (a CR stays on its line).
QList<QByteArray> Lines(const QByteArray& bytes);
// The class names of the dialogs seen, in order.
QStringList Kinds(const QList<SeenDialog>& seen);
// A report written by the calculation itself, without windows.
QByteArray ReferenceReport(const FieldTexts& texts, const QString& path);

class MainWindowFixture : public QObject {
  Q_OBJECT

 public:
  MainWindowFixture();
  ~MainWindowFixture() override;

 protected:
  template <typename T = QWidget>
  T* child(const QString& name) const {
    T* widget = form_->findChild<T*>(name);
    if (widget == nullptr) qWarning("no control %s", qPrintable(name));
    return widget;
  }
  // The field named Edit<edit>.
  QLineEdit* field(int edit) const;
  // The field of the parameter `name` ("Rho", "Qin", ...).
  QLineEdit* parameterField(const char* name) const;
  // The test's temporary folder (canonical).
  QString here() const;
  QStringList allFieldTexts() const;

  // Replaces the windows by new ones, which list the folder as it is now.
  void reopenWindows();

  // Runs `action` and returns the dialogs it showed, each closed again.
  static QList<SeenDialog> Watch(const std::function<void()>& action,
                                 ModalWatcher::FinishClose finishClose = ModalWatcher::FinishClose::OkButton);
  // Clicks OK and returns the dialogs it showed.
  QList<SeenDialog> pressOk(ModalWatcher::FinishClose finishClose = ModalWatcher::FinishClose::OkButton);
  // Runs the import, answering the file dialog with `path` (empty: cancel).
  QList<SeenDialog> runImport(const QString& path);

  std::unique_ptr<TFinishForm> finish_;
  std::unique_ptr<TForm1> form_;

 private slots:
  void initTestCase();
  void init();
  void cleanup();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString startDir_;
};

}  // namespace tarnivel::test
