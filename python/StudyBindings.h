// tarnivel._core's operations: one case solved or reported, a data file
// read, a study run and a grid made; the study's columns, which the
// other runs' tables share.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/Arguments.h"
#include "study/CaseRow.h"
#include "study/RunKind.h"
#include "study/Study.h"

namespace tarnivel::python {

namespace py = pybind11;

// The case columns of rows of one shape (all of them, or those of the Python
// trace), each held as its cell type asks; rows not set keep the values of an
// empty field.
class StudyColumns {
 public:
  StudyColumns(std::size_t n, const RowShape& shape, bool pythonTraceOnly = false) {
    for (const CaseColumnInfo& c : kCaseColumns) {
      if (HasColumn(shape, c) && (c.pythonTrace || !pythonTraceOnly)) columns_.push_back({&c, {}, {}, {}, {}});
    }
    Resize(n);
  }

  void Set(std::size_t k, const CaseRow& row) {
    for (Column& c : columns_) {
      const Cell cell = c.info->cell(row);
      switch (c.info->type) {
        case CellType::Number:
          if (cell.present) c.numbers[k] = cell.number;
          break;
        case CellType::Count:
          if (cell.present) c.counts[k] = static_cast<long long>(cell.number);
          break;
        case CellType::Word:
        case CellType::Text:
          c.texts[k] = std::string(cell.text);
          break;
        case CellType::YesNo:
          c.flags[k] = cell.number != 0;
          break;
      }
    }
  }
  void Add(const CaseRow& row) {
    Resize(rows_ + 1);
    Set(rows_ - 1, row);
  }

  // The columns into `table`, under the names of tarnivel-batch's CSV columns.
  void AddTo(py::dict& table) const;

 private:
  struct Column {
    const CaseColumnInfo* info;
    std::vector<double> numbers;
    std::vector<long long> counts;
    std::vector<std::string> texts;
    std::vector<bool> flags;
  };

  void Resize(std::size_t n) {
    for (Column& c : columns_) {
      switch (c.info->type) {
        case CellType::Number:
          c.numbers.resize(n, NAN);
          break;
        case CellType::Count:
          c.counts.resize(n, -1);
          break;
        case CellType::Word:
        case CellType::Text:
          c.texts.resize(n);
          break;
        case CellType::YesNo:
          c.flags.resize(n, false);
          break;
      }
    }
    rows_ = n;
  }

  std::vector<Column> columns_;
  std::size_t rows_ = 0;
};

// Study settings that fill `columns` in case order.  Ctrl-C in the
// interpreter stops the study: running cases finish, then ThrowIfInterrupted
// raises KeyboardInterrupt.
class ColumnFilling {
 public:
  ColumnFilling(StudyColumns& columns, int threads, SolveMode mode) {
    settings_.threads = threads;
    settings_.mode = mode;
    settings_.stop = &stop_;
    settings_.onRow = [&columns](std::size_t k, const CaseResult& r) {
      columns.Set(k, CaseRow{r});
      return true;
    };
    settings_.onProgress = [this](std::size_t, std::size_t) {
      py::gil_scoped_acquire locked;
      if (!interrupted_ && PyErr_CheckSignals() != 0) {
        interrupted_ = true;
        stop_ = true;
      }
    };
  }
  ColumnFilling(const ColumnFilling&) = delete;
  ColumnFilling& operator=(const ColumnFilling&) = delete;

  const StudySettings& settings() const { return settings_; }
  void ThrowIfInterrupted() const {
    if (interrupted_) throw py::error_already_set();
  }

 private:
  std::atomic<bool> stop_{false};
  bool interrupted_ = false;
  StudySettings settings_;
};

int ThreadCount(const std::optional<int>& threads);
py::list ListOf(const std::vector<std::string>& texts);
py::str Key(std::string_view name);

// `table` with the batch CSV's material and temperature_C columns of the rows'
// melts after its first `before` columns (the case number and the parameters).
py::dict WithMeltColumns(const py::dict& table, std::size_t before, const std::vector<CaseChoice>& rows);

// A list row's own melt: its "material" and "temperature" entries, taken out
// of `row` (a mapping), which keeps the parameters.
RowMelt TakeRowMelt(py::dict& row);

// Case numbers, the parameters any case names (canonical order), then the
// figures under the names of tarnivel-batch's CSV columns.
py::dict StudyTable(const std::vector<Values>& cases, const std::array<bool, kParameterCount>& named,
                    const StudyColumns& c, long long firstCase);

// solve, report, read_data_file and study_table.
void BindStudies(py::module_& m);
// grid and MAX_CASES_PER_GRID.
void BindGrid(py::module_& m);

}  // namespace tarnivel::python
