// tarnivel-view [REPORT...]: the report viewer.
#include <QApplication>
#include <QStringList>
#include <cstdio>

#include "viewer/ReportViewer.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QStringList reports = QApplication::arguments().mid(1);
  if (reports.contains(QStringLiteral("--help")) || reports.contains(QStringLiteral("-h"))) {
    std::printf(
        "Usage: tarnivel-view [REPORT...]\n"
        "Shows Tarnivel result reports: their summary, the charts of the deviations and\n"
        "cavity pressures (several reports overlaid) and the report text.  More reports\n"
        "are added with File > Open or by dropping them on the window; a report that\n"
        "changes on disk is read again.\n");
    return 0;
  }
  tarnivel::ReportViewer viewer;
  viewer.addReports(reports);
  viewer.show();
  return QApplication::exec();
}
