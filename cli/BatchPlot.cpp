#include "BatchPlot.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QSvgGenerator>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FormatReal.h"
#include "OutputFile.h"

namespace tarnivel::batch {

namespace {

// Qt's own chatter about the headless session (no runtime folder, no
// display) says nothing about the plot; real failures are reported by the
// writers' results.  A fatal error (Qt cannot start at all) would abort the
// program: it ends the run with the output status instead, leaving no
// temporary file behind.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (message.startsWith(QStringLiteral("QStandardPaths:"))) return;
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "cannot draw the plot: %s\n", message.toLocal8Bit().constData());
    DiscardAllPendingFiles();
    std::_Exit(kExitOutput);
  }
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Qt for the length of one plot.  A plot never needs a window, so it always
// renders offscreen, whatever QT_QPA_PLATFORM says: a platform that needs a
// display (xcb without one) would end the program.
class PlotApplication {
 public:
  PlotApplication() : previous_(qInstallMessageHandler(QuietMessages)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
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

QFont PixelFont(int pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QLineSeries* Series(const QString& name, const QColor& colour, Qt::PenStyle style = Qt::SolidLine) {
  auto* series = new QLineSeries;
  series->setName(name);
  QPen pen(colour);
  pen.setWidthF(2.5);
  pen.setStyle(style);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  series->setPen(pen);
  return series;
}

QValueAxis* Axis(const QString& title, double low, double high) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setTitleFont(PixelFont(16));
  axis->setLabelsFont(PixelFont(14));
  if (!(high > low)) {  // a flat line still gets an axis with some height
    const double half = std::max(std::abs(low) * 0.05, 1.0);
    low -= half;
    high += half;
  } else {  // keep the lines off the frame
    const double margin = (high - low) * 0.04;
    low -= margin;
    high += margin;
  }
  axis->setRange(low, high);
  axis->applyNiceNumbers();
  axis->setLabelFormat(QStringLiteral("%g"));
  return axis;
}

// The die width runs from 0 to W exactly, with ticks on round positions.
QValueAxis* WidthAxis(double W) {
  auto* axis = new QValueAxis;
  axis->setTitleText(QStringLiteral("Position across the die width x (cm)"));
  axis->setTitleFont(PixelFont(16));
  axis->setLabelsFont(PixelFont(14));
  axis->setLabelFormat(QStringLiteral("%g"));
  axis->setRange(0, W > 0 ? W : 1);
  const double rough = std::abs(W) / 7;
  if (rough > 0) {
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    double step = decade;
    for (double factor : {2.0, 5.0, 10.0}) {
      if (step < rough) step = decade * factor;
    }
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
  }
  return axis;
}

QChart* Chart(const QString& title, QRectF geometry) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setTitleFont(PixelFont(19, true));
  chart->setBackgroundRoundness(0);
  chart->setDropShadowEnabled(false);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(PixelFont(15));
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  chart->setGeometry(geometry);
  return chart;
}

void AddSeries(QChart* chart, QLineSeries* series, QValueAxis* x, QValueAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

// The three charts in one scene, one above the other; the scene owns them.
// The two deviations get charts of their own: the exit flow is usually far
// more even than the slot-1 flow and would look flat on a shared scale.
void BuildScene(const ModelState& state, QGraphicsScene& scene) {
  const StationTable& t = state.table;
  const double W = state.input.W;
  const double delX = W / kIntervals;
  const double panel = kPlotHeight / 3.0;

  // A deviation belongs to an interval and is drawn at the interval's middle.
  auto deviationChart = [&](const QString& title, const Column& values, const QString& name, const QColor& colour,
                            double top) {
    QChart* chart = Chart(title, QRectF(0, top, kPlotWidth, panel));
    auto* series = Series(name, colour);
    auto* uniform = Series(QStringLiteral("uniform share Qin/100 (0 %)"), QColor(0x80, 0x80, 0x80), Qt::DashLine);
    double low = 0, high = 0;
    for (int i = 1; i <= kIntervals; ++i) {
      series->append(t.X[i] + delX / 2, values[i]);
      low = std::min(low, values[i]);
      high = std::max(high, values[i]);
    }
    uniform->append(0, 0);
    uniform->append(W, 0);
    QValueAxis* x = WidthAxis(W);
    QValueAxis* y = Axis(QStringLiteral("Deviation (%)"), low, high);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    AddSeries(chart, series, x, y);
    AddSeries(chart, uniform, x, y);
    scene.addItem(chart);
  };
  deviationChart(QStringLiteral("Exit flow: deviation from the uniform share  \u00b7  uniformity %1")
                     .arg(QString::fromStdString(FormatReal(state.Uniformity, FloatFormat::Fixed, 6, 4))),
                 t.Q_DIFF2, QStringLiteral("Q_DIFF2  flow leaving through slot 2"), QColor(0x1f, 0x5f, 0xb4), 0);
  deviationChart(QStringLiteral("Slot-1 flow: deviation from the uniform share"), t.Q_DIFF1,
                 QStringLiteral("Q_DIFF1  flow from cavity 1 through slot 1"), QColor(0xe0, 0x7b, 0x10), panel);

  // Pressures belong to the 101 stations, from the inlet end to the far end.
  QChart* pressures = Chart(QStringLiteral("Cavity pressures  \u00b7  entrance pressure %1 MPa")
                                .arg(QString::fromStdString(FormatReal(t.P1[1] / 1000000, FloatFormat::Fixed, 7, 3))),
                            QRectF(0, 2 * panel, kPlotWidth, panel));
  auto* p1 = Series(QStringLiteral("P1  cavity 1"), QColor(0xc0, 0x20, 0x20));
  auto* p2 = Series(QStringLiteral("P2  cavity 2"), QColor(0x20, 0x90, 0x30));
  double low = t.P1[1] / 1e6, high = low;
  for (int i = 1; i <= kStations; ++i) {
    const double x = (i - 1) * W / kIntervals;
    p1->append(x, t.P1[i] / 1e6);
    p2->append(x, t.P2[i] / 1e6);
    low = std::min({low, t.P1[i] / 1e6, t.P2[i] / 1e6});
    high = std::max({high, t.P1[i] / 1e6, t.P2[i] / 1e6});
  }
  QValueAxis* x = WidthAxis(W);
  QValueAxis* y = Axis(QStringLiteral("Pressure (MPa)"), low, high);
  pressures->addAxis(x, Qt::AlignBottom);
  pressures->addAxis(y, Qt::AlignLeft);
  AddSeries(pressures, p1, x, y);
  AddSeries(pressures, p2, x, y);
  scene.addItem(pressures);

  scene.setSceneRect(0, 0, kPlotWidth, kPlotHeight);
  scene.setBackgroundBrush(Qt::white);
}

}  // namespace

bool DrawPlot(const ModelState& state, PlotFormat format, std::string& bytes, std::string& error) {
  PlotApplication qt;
  QGraphicsScene scene;
  BuildScene(state, scene);
  QApplication::processEvents();  // let the charts lay themselves out

  const QRectF area(0, 0, kPlotWidth, kPlotHeight);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (format == PlotFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kPlotWidth, kPlotHeight));
    svg.setViewBox(area);
    svg.setResolution(96);
    svg.setTitle(QStringLiteral("Tarnivel: Q_DIFF1, Q_DIFF2, P1 and P2 across the die width"));
    QPainter painter;
    const bool begun = painter.begin(&svg);
    if (begun) {
      painter.setRenderHint(QPainter::Antialiasing);
      scene.render(&painter, area, area);
    }
    if (!begun || !painter.end()) {
      error = "the SVG drawing failed";
      return false;
    }
  } else {
    QImage image(kPlotWidth, kPlotHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      scene.render(&painter, area, area);
    }
    if (!image.save(&buffer, "PNG")) {
      error = "the PNG encoding failed";
      return false;
    }
  }
  bytes.assign(buffer.data().constData(), static_cast<std::size_t>(buffer.data().size()));
  return true;
}

}  // namespace tarnivel::batch
