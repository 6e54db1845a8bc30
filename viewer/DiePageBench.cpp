// From a slider's move to the redrawn profile on the default die's page:
// the page shown at 1200 x 900 (offscreen), TaperGamma's slider moved step
// by step, and for each move the time the page measures from the change to
// the end of drawing the new die over the one before (the solve in its
// worker thread, the three charts built and painted).  Built in viewer/ as
// tarnivel-die-page-bench; tools/bench.sh prints its lines.
#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "study/SolvedDie.h"
#include "viewer/DiePage.h"

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  tarnivel::DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
  page.resize(1200, 900);
  page.show();
  const auto settle = [&] { return QTest::qWaitFor([&] { return !page.solving(); }, 10000); };
  if (!settle()) return 1;
  QSlider* slider = page.addSlider(tarnivel::FindParameter("TaperGamma"));
  constexpr int kMoves = 60;
  std::vector<double> redraw;
  for (int k = 1; k <= kMoves; ++k) {
    slider->setValue(tarnivel::kSliderSteps / 2 + k * 5);
    if (!settle() || page.shown() == nullptr) return 1;
    redraw.push_back(page.changeToDrawnMilliseconds());
  }
  // The solve alone, on this thread, for the share of it.
  std::vector<double> solve;
  for (int k = 0; k < kMoves; ++k) {
    QElapsedTimer clock;
    clock.start();
    const tarnivel::SolvedDie die = tarnivel::SolveDie(page.texts(), tarnivel::SolveMode::Shooting);
    solve.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    if (!die.result.converged()) return 1;
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double worst = *std::max_element(redraw.begin(), redraw.end());
  std::printf("die page, default die, %d slider moves of TaperGamma (offscreen, 1200 x 900)\n", kMoves);
  std::printf("  slider move to redrawn profile   median %.1f ms, worst %.1f ms  (goal: 30 ms)\n", median(redraw),
              worst);
  std::printf("  of which the solve                median %.2f ms (%.0f %%)\n", median(solve),
              median(solve) / median(redraw) * 100);
  return 0;
}
