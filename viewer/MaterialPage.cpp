#include "viewer/MaterialPage.h"
#include "viewer/ChartPoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <algorithm>
#include <optional>

#include "charts/Charts.h"
#include "report/MaterialFile.h"
#include "report/RheometerData.h"

namespace tarnivel {

namespace {

// A material file is a few lines; anything much longer is not one.
constexpr qint64 kMaxMaterialBytes = 1 << 20;

// Without the data: the law across the shear rates it was fitted to (or four
// decades either side of 1/s), at the temperatures its fit covered and its
// reference temperature.
constexpr double kLowShearRate = 1e-2, kHighShearRate = 1e4;  // 1/s

std::vector<MeltCurve> CurvesOfLawAlone(const Material& material) {
  double low = kLowShearRate, high = kHighShearRate;
  if (material.fit) low = material.fit->shearRateMin / 2, high = material.fit->shearRateMax * 2;
  std::vector<double> temperatures;
  if (material.law.shift.kind != ShiftKind::None) {
    temperatures.push_back(material.law.shift.referenceC);
    if (material.fit && material.fit->temperatureMinC) temperatures.push_back(*material.fit->temperatureMinC);
    if (material.fit && material.fit->temperatureMaxC) temperatures.push_back(*material.fit->temperatureMaxC);
    std::sort(temperatures.begin(), temperatures.end());
    temperatures.erase(std::unique(temperatures.begin(), temperatures.end()), temperatures.end());
  }
  return MeltCurvesOfLaw(material.law, temperatures, low, high);
}

std::vector<charts::FitCurves> ChartSets(const std::vector<MeltCurve>& curves) {
  std::vector<charts::FitCurves> sets;
  for (const MeltCurve& c : curves) {
    sets.push_back({QString::fromStdString(c.name), {c.dataShearRate, c.dataViscosity}, {c.shearRate, c.viscosity}});
  }
  return sets;
}

QString ParameterList(const std::vector<MaterialParameter>& parameters) {
  QStringList items;
  for (const MaterialParameter& p : parameters) {
    QString item = QStringLiteral("%1 = %2")
                       .arg(QString::fromUtf8(p.key.data(), static_cast<qsizetype>(p.key.size())))
                       .arg(p.value, 0, 'g', 6);
    if (!p.unit.empty())
      item += QLatin1Char(' ') + QString::fromUtf8(p.unit.data(), static_cast<qsizetype>(p.unit.size()));
    items << item;
  }
  return items.join(QStringLiteral(", "));
}

}  // namespace

bool IsMaterialFileName(const QString& path) { return path.endsWith(QLatin1String(".toml"), Qt::CaseInsensitive); }

MaterialPage::MaterialPage(const QString& path, QWidget* parent)
    : QWidget(parent), path_(QFileInfo(path).absoluteFilePath()), name_(QFileInfo(path).fileName()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  messageLabel_ = new QLabel;
  messageLabel_->setStyleSheet(QStringLiteral("color: #a00000; padding: 4px;"));
  messageLabel_->setWordWrap(true);
  lawLabel_ = new QLabel;
  lawLabel_->setWordWrap(true);
  lawLabel_->setStyleSheet(QStringLiteral("padding: 4px;"));
  lawLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noteLabel_ = new QLabel;
  noteLabel_->setWordWrap(true);
  noteLabel_->setStyleSheet(QStringLiteral("padding: 4px;"));
  view_ = new QChartView;
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setAcceptDrops(false);
  view_->setMinimumSize(500, 380);
  ShowValuesOnHover(view_);
  layout->addWidget(messageLabel_);
  layout->addWidget(lawLabel_);
  layout->addWidget(noteLabel_);
  layout->addWidget(view_, 1);
  read();
}

void MaterialPage::read() {
  message_.clear();
  dataNote_.clear();
  dataPath_.clear();
  title_.clear();
  curves_.clear();
  modified_ = QFileInfo(path_).lastModified();
  QString lawText;
  QFile file(path_);
  QByteArray bytes;
  if (!file.open(QIODevice::ReadOnly) || (bytes = file.read(kMaxMaterialBytes + 1)).size() > kMaxMaterialBytes) {
    message_ = file.isOpen() ? QStringLiteral("%1 is longer than 1 MiB, not a material file").arg(name_)
                             : QStringLiteral("%1 cannot be read").arg(name_);
  } else {
    const std::string text = bytes.toStdString();
    const MaterialResult read = ParseMaterial(text, name_.toStdString());
    if (!read.ok()) {
      message_ = QString::fromStdString(read.message);
    } else {
      const Material& material = *read.material;
      const QString law = QString::fromUtf8(LawName(material.law.kind).data());
      lawText = QStringLiteral("%1: %2 law, %3")
                    .arg(QString::fromStdString(material.name), law, ParameterList(LawParameters(material.law)));
      if (material.law.shift.kind != ShiftKind::None) {
        lawText += QStringLiteral("; %1 shift, %2")
                       .arg(QString::fromUtf8(ShiftName(material.law.shift.kind).data()),
                            ParameterList(ShiftParameters(material.law.shift)));
      }
      title_ = QStringLiteral("%1 law  \u00b7  %2").arg(law, QString::fromStdString(material.name));
      const std::optional<std::string> dataName = FittedDataFileName(text);
      if (!dataName) {
        dataNote_ = QStringLiteral("The file names no rheometer data: the law alone is drawn.");
      } else {
        const QString dataFile = QString::fromStdString(*dataName);
        const QString beside = QFileInfo(path_).dir().filePath(QFileInfo(dataFile).fileName());
        if (!QFileInfo(beside).isFile()) {
          dataNote_ = QStringLiteral("The law was fitted to %1, which is not beside %2: the law alone is drawn.")
                          .arg(dataFile, name_);
        } else {
          const RheometerData data = ReadRheometerData(QFile::encodeName(beside).toStdString());
          if (!data.ok()) {
            dataNote_ = QStringLiteral("The data the law was fitted to do not read (%1): the law alone is drawn.")
                            .arg(QString::fromStdString(data.error));
          } else {
            curves_ = MeltCurvesOverData(material.law, data);
            dataPath_ = beside;
            dataNote_ = QStringLiteral("Data: %1, %2 points.").arg(dataFile).arg(data.points.size());
            title_ =
                QString::fromStdString(FittedLawTitle(material.law, *dataName, RmsRelativeError(data, material.law)));
          }
        }
      }
      if (curves_.empty()) curves_ = CurvesOfLawAlone(material);
    }
  }
  messageLabel_->setText(message_);
  messageLabel_->setVisible(!message_.isEmpty());
  lawLabel_->setText(lawText);
  lawLabel_->setVisible(!lawText.isEmpty());
  noteLabel_->setText(dataNote_);
  noteLabel_->setVisible(!dataNote_.isEmpty());
  QChart* previous = view_->chart();
  view_->setChart(message_.isEmpty() ? charts::BuildFitChart(title_, ChartSets(curves_)) : new QChart);
  delete previous;
  view_->setVisible(message_.isEmpty());
}

QString MaterialPage::lawText() const { return lawLabel_->text(); }

QChart* MaterialPage::chart() const { return message_.isEmpty() ? view_->chart() : nullptr; }

bool MaterialPage::exportView(const QString& path, QString& error) const {
  if (!message_.isEmpty()) {
    error = QStringLiteral("nothing is drawn");
    return false;
  }
  QByteArray bytes;
  if (!charts::DrawFitChart(title_, ChartSets(curves_), charts::FormatOfPath(path), bytes, error)) {
    return false;
  }
  return charts::WriteWholeFile(path, bytes, error);
}

}  // namespace tarnivel
