#include "charts/ChartsEntry.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "charts/Charts.h"
#include "charts/MapPainter.h"

namespace tarnivel::charts {

namespace {

// Called when Qt cannot go on, for the length of one plot.
TarnivelFatalHandler fatalHandler = nullptr;

// Qt's own chatter about the headless session (no runtime folder, no
// display) says nothing about the plot; real failures are reported by the
// writers' results.  A fatal error (Qt cannot start at all) goes to the
// caller's handler, which ends the process its own way instead of an abort.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (message.startsWith(QStringLiteral("QStandardPaths:"))) return;
  if (type == QtFatalMsg && fatalHandler != nullptr) fatalHandler(message.toLocal8Bit().constData());
  fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Qt for the length of one plot when the caller runs none.  A plot never
// needs a window, so it always renders offscreen, whatever QT_QPA_PLATFORM
// says: a platform that needs a display (xcb without one) would end the
// program.
class PlotApplication {
 public:
  explicit PlotApplication(TarnivelFatalHandler fatal) : previous_(qInstallMessageHandler(QuietMessages)) {
    fatalHandler = fatal;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  ~PlotApplication() {
    app_.reset();
    qInstallMessageHandler(previous_);
    fatalHandler = nullptr;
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

void CopyMessage(const QByteArray& message, char* error, size_t errorSize) {
  if (error == nullptr || errorSize == 0) return;
  const size_t length = std::min(static_cast<size_t>(message.size()), errorSize - 1);
  std::memcpy(error, message.constData(), length);
  error[length] = '\0';
}

// What every entry does around its drawing: a Qt application when the caller
// has none, the drawing handed to the sink, and no exception across the C
// boundary.  `draw(format, bytes, message)` draws and says whether it could;
// `failure` opens the message of an exception.
template <typename Draw>
int DrawToSink(int format, TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
               size_t errorSize, const char* failure, Draw draw) {
  try {
    std::unique_ptr<PlotApplication> qt;
    if (QCoreApplication::instance() == nullptr) qt = std::make_unique<PlotApplication>(fatal);
    QString message;
    QByteArray bytes;
    if (draw(format == TARNIVEL_PLOT_PNG ? FileFormat::Png : FileFormat::Svg, bytes, message)) {
      sink(context, bytes.constData(), static_cast<size_t>(bytes.size()));
      return 1;
    }
    CopyMessage(message.toUtf8(), error, errorSize);
  } catch (const std::exception& e) {  // nothing may cross the C boundary
    CopyMessage(QByteArray(failure) + e.what(), error, errorSize);
  }
  return 0;
}
}  // namespace

}  // namespace tarnivel::charts

extern "C" int tarnivel_charts_draw_plots(const tarnivel::charts::DieCurves* dies, int count, int format,
                                          TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                                          size_t errorSize) {
  using namespace tarnivel::charts;
  return DrawToSink(format, sink, context, fatal, error, errorSize,
                    "the plot could not be drawn: ", [&](FileFormat fileFormat, QByteArray& bytes, QString& message) {
                      return DrawCharts(std::vector<DieCurves>(dies, dies + std::max(count, 0)), fileFormat, bytes,
                                        message);
                    });
}

extern "C" int tarnivel_charts_draw_lip(const tarnivel::charts::DieCurves* dies, int count, TarnivelCurve moves,
                                        int format, TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal,
                                        char* error, size_t errorSize) {
  using namespace tarnivel::charts;
  return DrawToSink(format, sink, context, fatal, error, errorSize,
                    "the plot could not be drawn: ", [&](FileFormat fileFormat, QByteArray& bytes, QString& message) {
                      return DrawLipCharts(std::vector<DieCurves>(dies, dies + std::max(count, 0)), CurveOf(moves),
                                           fileFormat, bytes, message);
                    });
}

extern "C" int tarnivel_charts_draw_map(const tarnivel::charts::MapData* map, int format, TarnivelPlotSink sink,
                                        void* context, TarnivelFatalHandler fatal, char* error, size_t errorSize) {
  using namespace tarnivel::charts;
  return DrawToSink(format, sink, context, fatal, error, errorSize,
                    "the map could not be drawn: ", [&](FileFormat fileFormat, QByteArray& bytes, QString& message) {
                      return DrawMap(*map, fileFormat, bytes, message);
                    });
}

extern "C" int tarnivel_charts_draw_fit(const char* title, const TarnivelFitCurves* sets, int count, int format,
                                        TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                                        size_t errorSize) {
  using namespace tarnivel::charts;
  return DrawToSink(format, sink, context, fatal, error, errorSize,
                    "the plot could not be drawn: ", [&](FileFormat fileFormat, QByteArray& bytes, QString& message) {
                      std::vector<FitCurves> curves;
                      curves.reserve(static_cast<std::size_t>(std::max(count, 0)));
                      for (int k = 0; k < count; ++k) {
                        curves.push_back({sets[k].name != nullptr ? QString::fromUtf8(sets[k].name) : QString(),
                                          CurveOf(sets[k].data), CurveOf(sets[k].fitted)});
                      }
                      return DrawFitChart(QString::fromUtf8(title != nullptr ? title : ""), curves, fileFormat, bytes,
                                          message);
                    });
}

extern "C" int tarnivel_charts_draw_window(const std::string* labels, int points,
                                           const tarnivel::charts::WindowDie* dies, int count, int format,
                                           TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal,
                                           char* error, size_t errorSize) {
  using namespace tarnivel::charts;
  return DrawToSink(format, sink, context, fatal, error, errorSize,
                    "the plot could not be drawn: ", [&](FileFormat fileFormat, QByteArray& bytes, QString& message) {
                      return DrawWindowCharts(std::vector<std::string>(labels, labels + std::max(points, 0)),
                                              std::vector<WindowDie>(dies, dies + std::max(count, 0)), fileFormat,
                                              bytes, message);
                    });
}
