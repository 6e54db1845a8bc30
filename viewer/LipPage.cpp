#include "viewer/LipPage.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPen>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace tarnivel {

namespace {

QValueAxis* Axis(const QString& title, double from, double to) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setRange(from, to);
  return axis;
}

// One bar per bolt: a thick vertical segment from 0 to its move.
QChart* MovesChart(const LipBoltTable& t) {
  auto* chart = new QChart;
  chart->setTitle(QStringLiteral("Bolt moves"));
  chart->legend()->hide();
  double low = 0.0;
  double high = 0.0;
  for (double move : t.moveUm) {
    low = std::min(low, move);
    high = std::max(high, move);
  }
  const double margin = std::max(1e-3, 0.1 * (high - low));
  const double right = t.xCm.empty() ? 1.0 : t.xCm.back() + 1.0;
  QValueAxis* x = Axis(QStringLiteral("x (cm)"), 0.0, right);
  QValueAxis* y = Axis(QStringLiteral("move (\u00b5m)"), low - margin, high + margin);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (std::size_t j = 0; j < t.xCm.size(); ++j) {
    auto* bar = new QLineSeries;
    bar->append(t.xCm[j], 0.0);
    bar->append(t.xCm[j], t.moveUm[j]);
    QPen pen(t.atLimit[j] ? QColor(0xa0, 0x00, 0x00) : QColor(0x20, 0x60, 0xa0));
    pen.setWidthF(8.0);
    pen.setCapStyle(Qt::FlatCap);
    bar->setPen(pen);
    chart->addSeries(bar);
    bar->attachAxis(x);
    bar->attachAxis(y);
  }
  return chart;
}

QChart* ProfileChart(const LipProfileTable& t) {
  auto* chart = new QChart;
  chart->setTitle(QStringLiteral("Exit profile"));
  double low = 0.0;
  double high = 0.0;
  auto* before = new QLineSeries;
  auto* after = new QLineSeries;
  before->setName(QStringLiteral("before"));
  after->setName(QStringLiteral("after"));
  for (std::size_t i = 0; i < t.xCm.size(); ++i) {
    before->append(t.xCm[i], t.beforePct[i]);
    after->append(t.xCm[i], t.afterPct[i]);
    low = std::min({low, t.beforePct[i], t.afterPct[i]});
    high = std::max({high, t.beforePct[i], t.afterPct[i]});
  }
  const double margin = std::max(1e-3, 0.1 * (high - low));
  QValueAxis* x = Axis(QStringLiteral("x (cm)"), 0.0, t.xCm.empty() ? 1.0 : t.xCm.back() + t.xCm.front());
  QValueAxis* y = Axis(QStringLiteral("Q_DIFF2 (%)"), low - margin, high + margin);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QLineSeries* s : {before, after}) {
    chart->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
  }
  return chart;
}

QChartView* ChartView() {
  auto* view = new QChartView;
  view->setRenderHint(QPainter::Antialiasing);
  view->setAcceptDrops(false);
  view->setMinimumSize(500, 240);
  return view;
}

void Replace(QChartView* view, QChart* chart) {
  QChart* previous = view->chart();
  view->setChart(chart != nullptr ? chart : new QChart);
  delete previous;
  view->setVisible(chart != nullptr);
}

}  // namespace

bool IsLipBoltTableFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray start = file.read(static_cast<qint64>(kLipBoltHeader.size()));
  return LooksLikeLipBoltTable(std::string_view(start.constData(), static_cast<std::size_t>(start.size())));
}

LipPage::LipPage(const QString& path, QWidget* parent)
    : QWidget(parent), path_(QFileInfo(path).absoluteFilePath()), name_(QFileInfo(path).fileName()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  messageLabel_ = new QLabel;
  messageLabel_->setStyleSheet(QStringLiteral("color: #a00000; padding: 4px;"));
  messageLabel_->setWordWrap(true);
  noteLabel_ = new QLabel;
  noteLabel_->setWordWrap(true);
  noteLabel_->setStyleSheet(QStringLiteral("padding: 4px;"));
  moves_ = ChartView();
  exit_ = ChartView();
  layout->addWidget(messageLabel_);
  layout->addWidget(noteLabel_);
  layout->addWidget(moves_, 1);
  layout->addWidget(exit_, 1);
  read();
}

void LipPage::read() {
  modified_ = QFileInfo(path_).lastModified();
  const std::string path = QFile::encodeName(path_).toStdString();
  bolts_ = ReadLipBoltTable(path);
  profile_ = {};
  message_ = QString::fromStdString(bolts_.error);
  profileNote_.clear();
  const QString profilePath = QFile::decodeName(LipProfilePath(path).c_str());
  if (message_.isEmpty() && QFileInfo(profilePath).isFile()) {
    profile_ = ReadLipProfileTable(LipProfilePath(path));
    if (!profile_.error.empty()) {
      profileNote_ = QStringLiteral("The exit profile does not read (%1).").arg(QString::fromStdString(profile_.error));
      profile_ = {};
    }
  } else if (message_.isEmpty()) {
    profileNote_ = QStringLiteral(
                       "No exit profile beside the table (%1, from --profile-csv): the moves alone are "
                       "drawn.")
                       .arg(QFileInfo(profilePath).fileName());
  }
  messageLabel_->setText(message_);
  messageLabel_->setVisible(!message_.isEmpty());
  noteLabel_->setText(profileNote_);
  noteLabel_->setVisible(!profileNote_.isEmpty());
  Replace(moves_, message_.isEmpty() ? MovesChart(bolts_) : nullptr);
  Replace(exit_, profile_.xCm.empty() ? nullptr : ProfileChart(profile_));
}

QChart* LipPage::movesChart() const { return message_.isEmpty() ? moves_->chart() : nullptr; }

QChart* LipPage::profileChart() const { return profile_.xCm.empty() ? nullptr : exit_->chart(); }

}  // namespace tarnivel
