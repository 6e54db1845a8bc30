#include "ChartsEntry.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "Charts.h"

namespace tarnivel::charts {

namespace {

// Qt's own chatter about the headless session (no runtime folder, no
// display) says nothing about the plot; real failures are reported by the
// writers' results.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (message.startsWith(QStringLiteral("QStandardPaths:"))) return;
  fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Qt for the length of one plot when the caller runs none: a plot never needs
// a window, so it renders offscreen unless the user chose a platform, and a
// missing or unreachable display cannot stop it.
class PlotApplication {
 public:
  PlotApplication() : previous_(qInstallMessageHandler(QuietMessages)) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  ~PlotApplication() {
    app_.reset();
    qInstallMessageHandler(previous_);
  }

 private:
  QtMessageHandler previous_;
  int argc_ = 1;
  char name_[15] = "tarnivel-batch";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

Curve CurveOf(const TarnivelCurve& c) {
  Curve curve;
  if (c.count > 0) {
    curve.x.assign(c.x, c.x + c.count);
    curve.y.assign(c.y, c.y + c.count);
  }
  return curve;
}

DieCurves DieOf(const TarnivelDieCurves& die) {
  DieCurves d;
  d.W = die.W;
  d.uniformityText = QString::fromUtf8(die.uniformityText);
  d.entrancePressureText = QString::fromUtf8(die.entrancePressureText);
  d.qDiff2 = CurveOf(die.qDiff2);
  d.qDiff1 = CurveOf(die.qDiff1);
  d.p1 = CurveOf(die.p1);
  d.p2 = CurveOf(die.p2);
  return d;
}

void CopyMessage(const QByteArray& message, char* error, size_t errorSize) {
  if (error == nullptr || errorSize == 0) return;
  const size_t length = std::min(static_cast<size_t>(message.size()), errorSize - 1);
  std::memcpy(error, message.constData(), length);
  error[length] = '\0';
}

}  // namespace

}  // namespace tarnivel::charts

extern "C" int tarnivel_charts_write_plot(const TarnivelDieCurves* die, const char* path, int format, char* error,
                                          size_t errorSize) {
  using namespace tarnivel::charts;
  try {
    std::unique_ptr<PlotApplication> qt;
    if (QCoreApplication::instance() == nullptr) qt = std::make_unique<PlotApplication>();
    QString message;
    const FileFormat fileFormat = format == TARNIVEL_PLOT_PNG ? FileFormat::Png : FileFormat::Svg;
    if (WriteChartsFile({DieOf(*die)}, QString::fromUtf8(path), fileFormat, message)) return 1;
    CopyMessage(message.toUtf8(), error, errorSize);
  } catch (const std::exception& e) {  // nothing may cross the C boundary
    CopyMessage(QByteArray("the plot could not be drawn: ") + e.what(), error, errorSize);
  }
  return 0;
}
