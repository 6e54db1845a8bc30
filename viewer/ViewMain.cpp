// tarnivel-view [FILE...]: the viewer of reports, studies, optimisation traces,
// operating windows and material files.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "optimise/Optimiser.h"
#include "solver/NumberText.h"
#include "viewer/ReportViewer.h"

namespace {

using Bounds = std::map<std::string, std::pair<double, double>>;

// One --bounds NAME=FROM:TO into `bounds`; false when the text is not that
// (NAME as the trace's column names it, FROM below TO).
bool ReadBounds(std::string_view text, Bounds& bounds) {
  const std::size_t equals = text.find('=');
  const std::size_t colon = text.find(':', equals == std::string_view::npos ? 0 : equals);
  if (equals == 0 || equals == std::string_view::npos || colon == std::string_view::npos ||
      text.find(':', colon + 1) != std::string_view::npos) {
    return false;
  }
  const std::optional<double> from = tarnivel::TryTextToFloat(text.substr(equals + 1, colon - equals - 1));
  const std::optional<double> to = tarnivel::TryTextToFloat(text.substr(colon + 1));
  if (!from || !to || !tarnivel::optimise::IsSearchableRange(*from, *to)) return false;
  bounds[std::string(text.substr(0, equals))] = {*from, *to};
  return true;
}

// The command line's files, and its --bounds into `bounds`; an argument that
// cannot be read is said on standard error, and nothing comes back.
std::optional<QStringList> FilesOf(const QStringList& arguments, Bounds& bounds) {
  QStringList files;
  for (qsizetype k = 0; k < arguments.size(); ++k) {
    QString text = arguments[k];
    if (text == QStringLiteral("--bounds")) {
      if (++k == arguments.size()) {
        std::fprintf(stderr, "tarnivel-view: --bounds needs NAME=FROM:TO\n");
        return std::nullopt;
      }
      text = QStringLiteral("--bounds=") + arguments[k];
    }
    if (!text.startsWith(QStringLiteral("--bounds="))) {
      files.push_back(text);
      continue;
    }
    const std::string given = text.mid(9).toStdString();
    if (!ReadBounds(given, bounds)) {
      std::fprintf(stderr, "tarnivel-view: --bounds '%s' is not NAME=FROM:TO with FROM below TO\n", given.c_str());
      return std::nullopt;
    }
  }
  return files;
}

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
        "Usage: tarnivel-view [--bounds NAME=FROM:TO]... [REPORT | STUDY.csv | TRACE.csv | WINDOW.csv |\n"
        "                     MATERIAL.toml]...\n"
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
        "                            the same box) and the convergence curve; with\n"
        "                            --bounds NAME=FROM:TO for each of its parameters\n"
        "                            (the --optimise ranges, which the CSV does not\n"
        "                            hold) drawn across them, else across the dies\n"
        "                            tried\n"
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
  Bounds bounds;
  const std::optional<QStringList> files = FilesOf(QApplication::arguments().mid(1), bounds);
  if (!files) return 2;
  tarnivel::ReportViewer viewer;
  viewer.setOptimisationBounds(std::move(bounds));
  viewer.addReports(*files);
  viewer.show();
  return QApplication::exec();
}
