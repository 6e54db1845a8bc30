#include "study/CaseRow.h"

#include "study/CsvText.h"

namespace tarnivel {

std::string CaseRowHeader(const RowShape& shape) {
  std::string names;
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (!HasColumn(shape, c)) continue;
    names += ",";
    names += c.name;
  }
  return names;
}

std::string CellText(const CaseColumnInfo& column, const Cell& cell) {
  if (!cell.present) return {};
  switch (column.type) {
    case CellType::Word:
      return std::string(cell.text);
    case CellType::Text:
      return CsvField(EscapeControlBytes(cell.text));
    case CellType::Count:
      return std::to_string(static_cast<long long>(cell.number));
    case CellType::Number:
      return FormatNumber(cell.number);
    case CellType::YesNo:
      return cell.number != 0 ? "yes" : "no";
  }
  return {};
}

std::string CaseRowFields(const CaseRow& row, const RowShape& shape) {
  std::string fields;
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (!HasColumn(shape, c)) continue;
    fields += ",";
    fields += CellText(c, c.cell(row));
  }
  return fields;
}

}  // namespace tarnivel
