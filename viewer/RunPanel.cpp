#include "viewer/RunPanel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "solver/NumberText.h"
#include "study/DieBodyRequest.h"
#include "viewer/ScratchCsv.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

RunPanel::RunPanel(const Labels& labels, QWidget* parent) : QWidget(parent) {
  run_ = new QPushButton(labels.run);
  run_->setToolTip(labels.runTip);
  stop_ = new QPushButton(QStringLiteral("Stop"));
  if (!labels.stopTip.isEmpty()) stop_->setToolTip(labels.stopTip);
  stop_->setEnabled(false);
  save_ = new QPushButton(QStringLiteral("Save CSV..."));
  save_->setToolTip(labels.saveTip);
  save_->setEnabled(false);
  progress_ = new QProgressBar;
  progress_->setFormat(labels.progressFormat);
  progress_->setValue(0);
  message_ = new QLabel;
  message_->setWordWrap(true);
  connect(run_, &QPushButton::clicked, this, &RunPanel::runAsked);
  connect(stop_, &QPushButton::clicked, this, &RunPanel::stop);
  drawTimer_.setInterval(kDrawMilliseconds);
}

QVBoxLayout* RunPanel::layOutAbovePage(QVBoxLayout* controls) {
  addControls(controls);
  auto* pageBox = new QVBoxLayout;
  pageBox->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addLayout(pageBox, 1);
  return pageBox;
}

void RunPanel::addControls(QVBoxLayout* controls, const std::vector<QPushButton*>& more) {
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(run_);
  buttons->addWidget(stop_);
  buttons->addWidget(progress_, 1);
  buttons->addWidget(save_);
  for (QPushButton* button : more) buttons->addWidget(button);
  controls->addLayout(buttons);
  controls->addWidget(message_);
}

QString RunPanel::messageText() const { return message_->text(); }

void RunPanel::tell(const QString& message) { message_->setText(message); }

void RunPanel::runStarted(int maximum, const QString& message, const std::vector<QPushButton*>& busy) {
  stopAsked_ = false;
  progress_->setRange(0, maximum);
  progress_->setValue(0);
  message_->setText(message);
  run_->setEnabled(false);
  save_->setEnabled(false);
  for (QPushButton* button : busy) button->setEnabled(false);
  stop_->setEnabled(true);
}

void RunPanel::runEnded(const QString& message, bool saved, const std::vector<QPushButton*>& free) {
  message_->setText(message);
  run_->setEnabled(true);
  for (QPushButton* button : free) button->setEnabled(true);
  stop_->setEnabled(false);
  save_->setEnabled(saved);
}

void RunPanel::flushRows(ScratchCsv& csv, StudyPage& page, int finished) {
  progress_->setValue(finished);
  std::string rows;
  QString error;
  if (!csv.flush(rows, error)) {
    message_->setText(error);
    stopAsked_ = true;
    return;
  }
  if (rows.empty()) return;
  ShowRowsPaced(page, csv, rows, drawTimer_, kDrawMilliseconds);
  emit rowsDrawn();
}

QString RunPanel::DieBodyRefusal(const FieldTexts& base, const std::vector<int>& varied,
                                 const std::vector<double>& widths) {
  if (!base.dieBody) return {};
  std::vector<NamedParameter> named;
  for (const int k : varied) named.push_back({"", k});
  if (const std::string refusal = MachinedGapRefusal(*base.dieBody, named); !refusal.empty()) return Text(refusal);
  std::vector<double> all = widths;
  if (const std::optional<double> W = TryTextToFloat(base.parameters[static_cast<std::size_t>(FindParameter("W"))])) {
    all.push_back(*W);
  }
  if (const std::string problem = DieBodyWidthProblem(*base.dieBody, all); !problem.empty()) {
    return QStringLiteral("the die body: %1").arg(Text(problem));
  }
  return {};
}

void RunPanel::saveDialog(const QString& what, const QString& name,
                          const std::function<bool(const QString& path, QString& error)>& save) {
  const QString title = QStringLiteral("Save %1").arg(what);
  const QString path =
      QFileDialog::getSaveFileName(this, title, name, QStringLiteral("CSV files (*.csv);;All files (*)"));
  QString error;
  if (!path.isEmpty() && !save(path, error)) {
    QMessageBox::warning(this, title, QStringLiteral("Cannot save %1 \"%2\": %3").arg(what, path, error));
  }
}

}  // namespace tarnivel
