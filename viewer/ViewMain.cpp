// tarnivel-view [FILE...]: the viewer of reports, studies, optimisation traces,
// operating windows and material files.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <string_view>

#include "viewer/ReportViewer.h"

namespace {

// Looked for before the application exists: the help needs no display, and
// without one QApplication ends the program before it could print.
bool AsksForHelp(int argc, char* argv[]) {
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (AsksForHelp(argc, argv)) {
    std::printf(
        "Usage: tarnivel-view [REPORT | STUDY.csv | TRACE.csv | WINDOW.csv | MATERIAL.toml]...\n"
        "Shows Tarnivel result reports: their summary, the charts of the deviations and\n"
        "cavity pressures (several reports overlaid) and the report text.  A report\n"
        "of a die with a thermal model gets the melt's temperatures across the width\n"
        "and the zone setpoints beside the exit flow: its die is solved again from the\n"
        "material and thermal files it names, which must give the report's figures.\n"
        "\n"
        "Also shows the CSVs of tarnivel-batch, each on a page of its own:\n"
        "  a study of one parameter  U, 1 - U (log scale), the entrance pressure and\n"
        "                            max |Q_DIFF2| against it, failed cases marked\n"
        "  a grid of two or more     colour maps of log10(1 - U) or U and of the\n"
        "                            entrance pressure (with a limit's contour), failed\n"
        "                            cells hatched, the best cell marked; other axes\n"
        "                            sliced by sliders\n"
        "  any study or case list    histograms of U and of the entrance pressure with\n"
        "                            percentiles, U against any column\n"
        "  an optimisation trace     the dies tried (over the map of an open study of\n"
        "                            the same box) and the convergence curve\n"
        "  an operating window       U and the entrance pressure of each die at every\n"
        "                            point (--window --csv, --points-csv) and each\n"
        "                            die's worst and mean U over the window\n"
        "  a lip's bolt table        the bolt moves of --set-lip --csv as bars over the\n"
        "                            width, the exit profile before and after when its\n"
        "                            --profile-csv lies beside it (NAME.profile.csv)\n"
        "\n"
        "And material files (.toml) of tarnivel-fit: the law's viscosity against the\n"
        "shear rate, log-log, per temperature, with the rheometer data it was fitted\n"
        "to when that file lies beside it.\n"
        "\n"
        "More files are added with File > Open or by dropping them on the window; a\n"
        "file that changes on disk is read again, so a running study fills its map.\n"
        "File > Export Charts writes the view shown as PNG or SVG.\n"
        "\n"
        "A die page (File > New Die Page, File > Open Die Page, or a click on a map\n"
        "cell, a die tried, a chart's point or a histogram's bar) solves one die on the\n"
        "spot: its fields and sliders solve it again at every change, its Study tab\n"
        "sweeps one or two parameters, and its report, data file and study CSV are\n"
        "saved as tarnivel-batch writes them.\n");
    return 0;
  }
  QApplication application(argc, argv);
  const QStringList reports = QApplication::arguments().mid(1);
  tarnivel::ReportViewer viewer;
  viewer.addReports(reports);
  viewer.show();
  return QApplication::exec();
}
