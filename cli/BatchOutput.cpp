#include "cli/BatchOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "report/DataFile.h"
#include "report/Report.h"
#include "solver/Messages.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"

namespace tarnivel::batch {

int FirstTextNotANumber(const FieldTexts& texts) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (!TryTextToFloat(texts.parameters[k], '.')) return k;
  }
  return -1;
}

std::string ProgressLine(std::size_t finished, std::size_t total) {
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = total == 0 ? kWidth : finished * kWidth / total;
  const std::size_t percent = total == 0 ? 100 : finished * 100 / total;
  std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
  const std::string p = std::to_string(percent);
  line += std::string(3 - std::min<std::size_t>(p.size(), 3), ' ') + p + "%  ";
  line += std::to_string(finished) + "/" + std::to_string(total) + " cases";
  return line;
}

void Say(std::ostream& stream, std::string_view message) { stream << EscapeControlBytes(message) << "\n"; }

void SayWarnings(std::ostream& stream, std::string_view warnings) {
  for (std::size_t at = 0; at < warnings.size();) {
    const std::size_t end = std::min(warnings.find("; ", at), warnings.size());
    Say(stream, "Warning: " + std::string(warnings.substr(at, end - at)));
    at = end + 2;
  }
}

void ReportNotANumber(const FieldTexts& texts, const std::string& message, std::ostream& err) {
  Say(err, message);
  if (const int k = FirstTextNotANumber(texts); k >= 0) err << "  in parameter " << kParameters[k].name << "\n";
}

std::string WithFileAndReason(std::string_view sentence, std::string_view file, int errorNumber) {
  return std::string(sentence) + " (" + std::string(file) + ": " + std::strerror(errorNumber) + ")";
}

bool WriteDataFile(const FieldTexts& texts, PendingFile& file, std::string& error) {
  const std::optional<MaterialRecord> material = MaterialRecordOf(texts, file.target());
  return file.Write(DataFileText(texts.parameters, material ? &*material : nullptr), error) && file.Commit(error);
}

// The report writer opens the file by name: the temporary file, or the FIFO
// or device the pending file writes straight into.
bool WriteReport(ModelState& state, const FieldTexts& texts, PendingFile& file, std::string& error,
                 std::optional<double> isothermalUniformity) {
  state.input.ResultFileName = file.temporaryPath().empty() ? file.target() : file.temporaryPath();
  const std::optional<MaterialRecord> material = MaterialRecordOf(texts, file.target());
  try {
    if (!WriteInputData(state.input, '.', material ? &*material : nullptr) ||
        !WriteResults(state, '.', std::nullopt, isothermalUniformity)) {
      error = WithFileAndReason(kFileCanNotOpen, file.target(), errno);
      return false;
    }
  } catch (const ReportWriteError& e) {
    error = e.what();
    return false;
  }
  state.input.ResultFileName = file.target();
  return file.Commit(error);
}

}  // namespace tarnivel::batch
