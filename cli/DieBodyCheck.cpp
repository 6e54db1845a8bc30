#include "cli/DieBodyCheck.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "solver/NumberText.h"
#include "study/DieBodyRequest.h"

namespace tarnivel::batch {

namespace {

std::vector<NamedParameter> NamedByRun(const Options& options, const StudyPlan* plan, const OperatingWindow* window) {
  std::vector<NamedParameter> named;
  for (const auto& [k, text] : options.sets) named.push_back({"--set", k});
  if (plan != nullptr) {
    for (const int k : plan->parameters()) named.push_back({options.casesFile ? "--cases column" : "--sweep", k});
  }
  for (const optimise::VariedParameter& range : options.optimise) named.push_back({"--optimise", range.parameter});
  for (const Tolerance& t : options.tolerances) named.push_back({"--tolerance", t.parameter});
  if (window != nullptr) {
    for (const int k : window->parameters) named.push_back({"--window column", k});
  }
  return named;
}

void AddWidth(const std::string& text, std::vector<double>& widths) {
  // A text that is not a number is its case's own failure.
  if (const std::optional<double> W = TryTextToFloat(text, '.')) widths.push_back(*W);
}

// Every width the run's dies take where a profile could reach beyond it: the
// base die's (or every case's and point's when they give one), the ends of
// --optimise W and W - DELTA of --tolerance W.
std::vector<double> WidthsOfRun(const Options& options, const FieldTexts& base, const StudyPlan* plan,
                                const OperatingWindow* window) {
  const int w = FindParameter("W");
  std::vector<double> widths;
  const std::vector<int> columns = plan != nullptr ? plan->parameters() : std::vector<int>{};
  const auto column = std::find(columns.begin(), columns.end(), w);
  if (column != columns.end()) {
    for (std::size_t k = 0; k < plan->caseCount(); ++k) AddWidth(plan->CaseValues(k)[column - columns.begin()], widths);
  } else {
    AddWidth(base.parameters[w], widths);
  }
  if (window != nullptr) {
    for (const Scenario& point : window->points) {
      for (const auto& [k, text] : point.parameters) {
        if (k == w) AddWidth(text, widths);
      }
    }
  }
  for (const optimise::VariedParameter& range : options.optimise) {
    if (range.parameter == w) widths.insert(widths.end(), {range.from, range.to});
  }
  const std::optional<double> nominal = TryTextToFloat(base.parameters[w], '.');
  for (const Tolerance& t : options.tolerances) {
    if (t.parameter == w && nominal) widths.push_back(*nominal - t.delta);
  }
  return widths;
}

}  // namespace

DieBodyRefusal CheckDieBody(const Options& options, const FieldTexts& base, const StudyPlan* plan,
                            const OperatingWindow* window) {
  // The run's body, or every body a cases file's die_body column names.
  std::vector<std::pair<const DieBody*, std::string>> bodies;  // each with the option that names it
  if (base.dieBody) bodies.emplace_back(base.dieBody.get(), "--die-body: ");
  if (plan != nullptr && plan->base().dieBodies) {
    for (const auto& [path, read] : plan->base().dieBodies->entries()) {
      bodies.emplace_back(read.body.get(), "--cases \"" + options.casesFile.value_or("") + "\": ");
    }
  }
  if (bodies.empty()) return {};
  const std::vector<NamedParameter> named = NamedByRun(options, plan, window);
  const std::vector<double> widths = WidthsOfRun(options, base, plan, window);
  for (const auto& [body, option] : bodies) {
    if (std::string refusal = MachinedGapRefusal(*body, named); !refusal.empty()) {
      return {std::move(refusal), kExitUsage};
    }
    if (std::string problem = DieBodyWidthProblem(*body, widths); !problem.empty()) {
      return {option + problem, kExitDataFile};
    }
  }
  return {};
}

}  // namespace tarnivel::batch
