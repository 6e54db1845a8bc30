#include "study/StudyTable.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace tarnivel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A study run with a material file names it in a column of its own.
constexpr std::string_view kMaterialColumn = "material";

// The columns after the parameters, in the order the batch writes them.
enum class Field {
  Outcome,
  Sweeps,
  Pressure,
  Uniformity,
  QMin,
  QMax,
  Start,
  Newton,
  Growth,
  Stiffness,
  Message,
  Stage,
  Objective,
  Feasible,
  WorstPoint,
  MeanUniformity,
  MaxPressure
};

constexpr std::array kShootingFields = {Field::Outcome, Field::Sweeps, Field::Pressure, Field::Uniformity,
                                        Field::QMin,    Field::QMax,   Field::Message};
constexpr std::array kPreciseFields = {Field::Outcome, Field::Sweeps,    Field::Pressure, Field::Uniformity,
                                       Field::QMin,    Field::QMax,      Field::Start,    Field::Newton,
                                       Field::Growth,  Field::Stiffness, Field::Message};
constexpr std::array kTraceFields = {Field::Stage, Field::Objective, Field::Feasible};
// After those, an optimisation over an operating window judges each die by all its points.
constexpr std::array kWindowTraceFields = {Field::WorstPoint, Field::MeanUniformity, Field::MaxPressure};

std::string_view FieldName(Field field) {
  switch (field) {
    case Field::Outcome:
      return CaseColumnName(CaseColumn::Outcome);
    case Field::Sweeps:
      return CaseColumnName(CaseColumn::Sweeps);
    case Field::Pressure:
      return CaseColumnName(CaseColumn::EntrancePressure);
    case Field::Uniformity:
      return CaseColumnName(CaseColumn::Uniformity);
    case Field::QMin:
      return CaseColumnName(CaseColumn::QDiff2Min);
    case Field::QMax:
      return CaseColumnName(CaseColumn::QDiff2Max);
    case Field::Start:
      return CaseColumnName(CaseColumn::PreciseStart);
    case Field::Newton:
      return CaseColumnName(CaseColumn::NewtonSteps);
    case Field::Growth:
      return CaseColumnName(CaseColumn::ErrorGrowth);
    case Field::Stiffness:
      return CaseColumnName(CaseColumn::StepStiffness);
    case Field::Message:
      return CaseColumnName(CaseColumn::Message);
    case Field::Stage:
      return "stage";
    case Field::Objective:
      return "objective";
    case Field::Feasible:
      return "feasible";
    case Field::WorstPoint:
      return "worst_point";
    case Field::MeanUniformity:
      return "mean_uniformity";
    case Field::MaxPressure:
      return "max_entrance_pressure_MPa";
  }
  return "";
}

// A whole field as a number, or nothing.  A leading '+' is taken as a text
// typed by the user may have one.
bool ReadNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits the bytes into records of fields, CSV quoting allowed (a quoted field
// may hold commas, doubled quotes and line ends).  The views point into the
// bytes, or into a buffer of unquoted texts that lives until the next record.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  bool atEnd() const { return pos_ >= bytes_.size(); }
  std::size_t line() const { return line_; }          // the line the current record starts on
  std::size_t nextLine() const { return nextLine_; }  // the line the next record starts on
  std::size_t position() const { return pos_; }       // where the next record starts
  bool lastEndedLine() const { return endedLine_; }
  bool lastQuoteOpen() const { return quoteOpen_; }
  const std::vector<std::string_view>& fields() const { return fields_; }

  // The next record; false at the end of the bytes.
  bool next() {
    if (atEnd()) return false;
    line_ = nextLine_;
    fields_.clear();
    spans_.clear();
    unquoted_.clear();
    endedLine_ = false;
    quoteOpen_ = false;
    if (nextFastLine()) return true;
    while (true) {
      readField();
      if (pos_ >= bytes_.size()) break;
      const char c = bytes_[pos_++];
      if (c == '\n') {
        endedLine_ = true;
        ++nextLine_;
        break;
      }
      // c == ',': another field follows
    }
    for (const Span& s : spans_) {
      fields_.push_back(s.quoted ? std::string_view(unquoted_).substr(s.begin, s.length)
                                 : bytes_.substr(s.begin, s.length));
    }
    return true;
  }

 private:
  // Most lines have no quote: split them with memchr, the hot loop of a big file.
  bool nextFastLine() {
    const char* begin = bytes_.data() + pos_;
    const char* end = bytes_.data() + bytes_.size();
    const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    const char* stop = lineEnd != nullptr ? lineEnd : end;
    if (std::memchr(begin, '"', static_cast<std::size_t>(stop - begin)) != nullptr) return false;
    const char* contentEnd = stop > begin && stop[-1] == '\r' ? stop - 1 : stop;
    const char* field = begin;
    while (true) {
      const auto* comma =
          static_cast<const char*>(std::memchr(field, ',', static_cast<std::size_t>(contentEnd - field)));
      const char* fieldEnd = comma != nullptr ? comma : contentEnd;
      fields_.emplace_back(field, static_cast<std::size_t>(fieldEnd - field));
      if (comma == nullptr) break;
      field = comma + 1;
    }
    if (lineEnd != nullptr) {
      endedLine_ = true;
      ++nextLine_;
      pos_ = static_cast<std::size_t>(lineEnd + 1 - bytes_.data());
    } else {
      pos_ = bytes_.size();
    }
    return true;
  }

  struct Span {
    std::size_t begin, length;
    bool quoted;
  };

  // One field up to the comma or line end that ends it (left unread).
  void readField() {
    if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
      readQuoted();
      return;
    }
    const std::size_t begin = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && bytes_[pos_] != '\n') ++pos_;
    std::size_t length = pos_ - begin;
    if (length > 0 && bytes_[begin + length - 1] == '\r' && (pos_ >= bytes_.size() || bytes_[pos_] == '\n')) --length;
    spans_.push_back({begin, length, false});
  }

  void readQuoted() {
    const std::size_t begin = unquoted_.size();
    ++pos_;
    while (true) {
      if (pos_ >= bytes_.size()) {
        quoteOpen_ = true;
        break;
      }
      const char c = bytes_[pos_++];
      if (c == '"') {
        if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
          unquoted_ += '"';
          ++pos_;
          continue;
        }
        break;
      }
      if (c == '\n') ++nextLine_;
      unquoted_ += c;
    }
    spans_.push_back({begin, unquoted_.size() - begin, true});
    // Text after the closing quote belongs to the field as written.
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && bytes_[pos_] != '\n') {
      if (bytes_[pos_] != '\r') unquoted_ += bytes_[pos_];
      ++pos_;
    }
    spans_.back().length = unquoted_.size() - begin;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1, nextLine_ = 1;
  bool endedLine_ = false, quoteOpen_ = false;
  std::vector<Span> spans_;
  std::string unquoted_;
  std::vector<std::string_view> fields_;
};

class TableReader {
 public:
  explicit TableReader(StudyTable& table) : t_(table) {}

  bool readHeader(const std::vector<std::string_view>& names) {
    // [die,] case, [label, weight,] the parameters, the results.
    std::size_t at = 0;
    dieColumn_ = names.size() > 1 && names[0] == "die" && names[1] == "case";
    if (dieColumn_) ++at;
    if (names.size() <= at || names[at] != "case") return false;
    caseColumn_ = at++;
    window_ = names.size() > at + 1 && names[at] == "label" && names[at + 1] == "weight";
    if (dieColumn_ && !window_) return false;
    if (window_) at += 2;
    const auto outcome =
        std::find(names.begin() + static_cast<std::ptrdiff_t>(at), names.end(), CaseColumnName(CaseColumn::Outcome));
    if (outcome == names.end()) return false;
    firstResult_ = static_cast<std::size_t>(outcome - names.begin());
    for (std::size_t column = at; column < firstResult_; ++column) {
      const std::string_view name = names[column];
      if (name.empty()) return false;
      if (name == kMaterialColumn || name == "die_body") continue;  // a path per case: no value to draw
      t_.parameterNames.emplace_back(name);
      t_.parameters.push_back({std::string(name), {}});
      parameterColumns_.push_back(column);
    }
    const std::vector<std::string_view> rest(outcome, names.end());
    for (const bool precise : {false, true}) {
      for (const int trace : {0, 1, 2}) {  // none, a trace, a trace over a window
        if (trace > 0 && window_) continue;
        std::vector<Field> fields(precise ? kPreciseFields.begin() : kShootingFields.begin(),
                                  precise ? kPreciseFields.end() : kShootingFields.end());
        if (trace > 0) fields.insert(fields.end(), kTraceFields.begin(), kTraceFields.end());
        if (trace > 1) fields.insert(fields.end(), kWindowTraceFields.begin(), kWindowTraceFields.end());
        if (!Matches(rest, fields)) continue;
        fields_ = std::move(fields);
        t_.precise = precise;
        t_.windowTrace = trace > 1;
        t_.kind = window_ ? TableKind::Window : trace ? TableKind::Trace : TableKind::Study;
        columns_ = names.size();
        return true;
      }
    }
    t_.parameterNames.clear();
    t_.parameters.clear();
    parameterColumns_.clear();
    return false;
  }

  void reserve(std::size_t rows) {
    t_.caseNumbers.reserve(rows);
    for (NumberColumn& c : t_.parameters) c.values.reserve(rows);
    for (NumberColumn* c : {&t_.sweeps, &t_.entrancePressureMPa, &t_.uniformity, &t_.qDiff2MinPct, &t_.qDiff2MaxPct}) {
      c->values.reserve(rows);
    }
    t_.outcome.codes.reserve(rows);
    t_.messageStart.reserve(rows + 1);
  }

  // Adds the row, or says why it cannot be read (and adds nothing).
  bool readRow(const std::vector<std::string_view>& f, std::string& why) {
    if (f.size() != columns_) {
      why = std::to_string(f.size()) + (f.size() == 1 ? " field" : " fields") + " where the header has " +
            std::to_string(columns_);
      return false;
    }
    double caseNumber = 0;
    if (!ReadNumber(f[caseColumn_], caseNumber)) return NotANumber(f[caseColumn_], "case", why);
    double weight = 0;
    if (window_ && !ReadNumber(f[caseColumn_ + 2], weight)) return NotANumber(f[caseColumn_ + 2], "weight", why);
    const std::size_t first = firstResult_;
    std::array<double, 11> numbers{};  // sweeps .. objective, mean U, max pressure: NumberSlot
    std::array<std::string_view, 4> words;
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      const std::string_view text = f[first + k];
      const Field field = fields_[k];
      switch (field) {
        case Field::Outcome:
          if (text.empty()) {
            why = "the outcome is empty";
            return false;
          }
          words[0] = text;
          break;
        case Field::Start:
          words[1] = text;
          break;
        case Field::Stage:
          words[2] = text;
          break;
        case Field::Feasible:
          if (text != "yes" && text != "no") {
            why = "feasible is \"" + std::string(text.substr(0, 40)) + "\", not yes or no";
            return false;
          }
          words[3] = text;
          break;
        case Field::Message:
          message_ = text;
          break;
        case Field::WorstPoint:
          break;  // a point's label, any text
        default: {
          double& value = numbers[NumberSlot(field)];
          if (text.empty()) {
            value = kNaN;
          } else if (!ReadNumber(text, value)) {
            return NotANumber(text, FieldName(field), why);
          }
        }
      }
    }
    if (!AddWord(t_.outcome, words[0], why)) return false;
    if (t_.precise && !AddWord(t_.preciseStart, words[1], why)) return false;
    if (t_.kind == TableKind::Trace && !AddWord(t_.stage, words[2], why)) return false;
    if (dieColumn_ && !AddWord(t_.die, f[0], why)) return false;
    t_.caseNumbers.push_back(caseNumber);
    if (window_) {
      t_.labels.emplace_back(f[caseColumn_ + 1]);
      t_.weights.values.push_back(weight);
    }
    for (std::size_t p = 0; p < t_.parameters.size(); ++p) {
      double value = kNaN;
      if (!ReadNumber(f[parameterColumns_[p]], value))
        value = kNaN;  // a case's text that is not a number: its row says so
      t_.parameters[p].values.push_back(value);
    }
    t_.sweeps.values.push_back(numbers[0]);
    t_.entrancePressureMPa.values.push_back(numbers[1]);
    t_.uniformity.values.push_back(numbers[2]);
    t_.qDiff2MinPct.values.push_back(numbers[3]);
    t_.qDiff2MaxPct.values.push_back(numbers[4]);
    if (t_.precise) {
      t_.newtonSteps.values.push_back(numbers[5]);
      t_.errorGrowth.values.push_back(numbers[6]);
      t_.stepStiffness.values.push_back(numbers[7]);
    }
    if (t_.kind == TableKind::Trace) {
      t_.objective.values.push_back(numbers[8]);
      t_.feasible.push_back(words[3] == "yes" ? 1 : 0);
    }
    if (t_.windowTrace) {
      t_.meanUniformity.values.push_back(numbers[9]);
      t_.maxPressureMPa.values.push_back(numbers[10]);
    }
    t_.messageText += message_;
    t_.messageStart.push_back(t_.messageText.size());
    ++t_.rows;
    return true;
  }

 private:
  static bool Matches(const std::vector<std::string_view>& names, const std::vector<Field>& fields) {
    if (names.size() != fields.size()) return false;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (names[k] != FieldName(fields[k])) return false;
    }
    return true;
  }

  static std::size_t NumberSlot(Field field) {
    switch (field) {
      case Field::Sweeps:
        return 0;
      case Field::Pressure:
        return 1;
      case Field::Uniformity:
        return 2;
      case Field::QMin:
        return 3;
      case Field::QMax:
        return 4;
      case Field::Newton:
        return 5;
      case Field::Growth:
        return 6;
      case Field::Stiffness:
        return 7;
      case Field::MeanUniformity:
        return 9;
      case Field::MaxPressure:
        return 10;
      default:
        return 8;  // objective
    }
  }

  static bool NotANumber(std::string_view text, std::string_view column, std::string& why) {
    const bool cut = text.size() > 40;
    why = "\"" + std::string(text.substr(0, 40)) + (cut ? "..." : "") + "\" in column " + std::string(column) +
          " is not a number";
    return false;
  }

  // At most 256 distinct words a column: more is not a batch's file.
  bool AddWord(WordColumn& column, std::string_view word, std::string& why) {
    int code = column.CodeOf(word);
    if (code < 0) {
      if (column.words.size() >= 256) {
        why = "more than 256 different words in column " + column.name;
        return false;
      }
      column.words.emplace_back(word);
      code = static_cast<int>(column.words.size()) - 1;
    }
    column.codes.push_back(static_cast<std::uint8_t>(code));
    return true;
  }

  StudyTable& t_;
  std::vector<Field> fields_;
  std::size_t columns_ = 0;
  bool dieColumn_ = false, window_ = false;
  std::size_t caseColumn_ = 0, firstResult_ = 1;
  std::vector<std::size_t> parameterColumns_;  // the field of each parameter
  std::string_view message_;
};

}  // namespace

int WordColumn::CodeOf(std::string_view word) const {
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (words[k] == word) return static_cast<int>(k);
  }
  return -1;
}

bool StudyTable::converged(std::size_t row) const {
  return outcomeOf(row) == "converged" && std::isfinite(uniformity.values[row]);
}

std::string_view StudyTable::message(std::size_t row) const {
  return std::string_view(messageText).substr(messageStart[row], messageStart[row + 1] - messageStart[row]);
}

std::vector<const NumberColumn*> StudyTable::numberColumns() const {
  std::vector<const NumberColumn*> columns;
  for (const NumberColumn& c : parameters) columns.push_back(&c);
  for (const NumberColumn* c : {&entrancePressureMPa, &uniformity, &qDiff2MinPct, &qDiff2MaxPct, &sweeps}) {
    columns.push_back(c);
  }
  if (precise) {
    for (const NumberColumn* c : {&newtonSteps, &errorGrowth, &stepStiffness}) columns.push_back(c);
  }
  if (kind == TableKind::Trace) columns.push_back(&objective);
  if (windowTrace) {
    columns.push_back(&meanUniformity);
    columns.push_back(&maxPressureMPa);
  }
  return columns;
}

bool LooksLikeStudyTable(std::string_view firstBytes) {
  return firstBytes.substr(0, 5) == "case," || firstBytes.substr(0, 9) == "die,case,";
}

namespace {

// The rows of `body` into `table`, whose header `reader` has read; line
// numbers count from `firstLine`.
void ReadRows(StudyTable& table, TableReader& reader, std::string_view body, std::size_t firstLine) {
  RecordReader records(body);
  // Rows of about the first one's length: room for all of them at once.
  const std::size_t firstEnd = body.find('\n');
  if (firstEnd != std::string_view::npos) reader.reserve(body.size() / (firstEnd + 1) + 16);
  std::string why;
  while (records.next()) {
    const std::vector<std::string_view>& fields = records.fields();
    const bool blank = fields.size() == 1 && fields.front().empty() && !records.lastQuoteOpen();
    if (blank && (records.lastEndedLine() || records.atEnd())) continue;
    // The batch ends every row with a line end: a last line without one was
    // cut while it was written, however complete it looks.
    if (records.lastQuoteOpen()) {
      why = "the row is cut short inside a quoted text";
    } else if (!records.lastEndedLine()) {
      why = "the last row is cut short (it has no line end)";
    } else if (reader.readRow(fields, why)) {
      continue;
    }
    table.problem = why;
    table.problemLine = firstLine - 1 + records.line();
    break;
  }
}

template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Appends the words of `from`, coded as `to` codes them; false when `to`
// would have more than 256 words.
bool AppendWords(WordColumn& to, const WordColumn& from) {
  std::vector<std::uint8_t> code(from.words.size());
  for (std::size_t k = 0; k < from.words.size(); ++k) {
    int c = to.CodeOf(from.words[k]);
    if (c < 0) {
      if (to.words.size() >= 256) return false;
      to.words.push_back(from.words[k]);
      c = static_cast<int>(to.words.size()) - 1;
    }
    code[k] = static_cast<std::uint8_t>(c);
  }
  for (const std::uint8_t c : from.codes) to.codes.push_back(code[c]);
  return true;
}

// Appends the rows of `piece`, a later part of the same file, to `table`.
bool AppendRows(StudyTable& table, const StudyTable& piece) {
  if (!AppendWords(table.outcome, piece.outcome) || !AppendWords(table.preciseStart, piece.preciseStart) ||
      !AppendWords(table.stage, piece.stage) || !AppendWords(table.die, piece.die)) {
    return false;
  }
  Append(table.caseNumbers, piece.caseNumbers);
  for (std::size_t p = 0; p < table.parameters.size(); ++p) {
    Append(table.parameters[p].values, piece.parameters[p].values);
  }
  for (NumberColumn StudyTable::*column :
       {&StudyTable::sweeps, &StudyTable::entrancePressureMPa, &StudyTable::uniformity, &StudyTable::qDiff2MinPct,
        &StudyTable::qDiff2MaxPct, &StudyTable::newtonSteps, &StudyTable::errorGrowth, &StudyTable::stepStiffness,
        &StudyTable::objective, &StudyTable::meanUniformity, &StudyTable::maxPressureMPa}) {
    Append((table.*column).values, (piece.*column).values);
  }
  Append(table.feasible, piece.feasible);
  Append(table.labels, piece.labels);
  Append(table.weights.values, piece.weights.values);
  const std::size_t shift = table.messageText.size();
  table.messageText += piece.messageText;
  for (std::size_t k = 1; k < piece.messageStart.size(); ++k)
    table.messageStart.push_back(shift + piece.messageStart[k]);
  table.rows += piece.rows;
  return true;
}

// Large files are read in parts side by side, each part from a line end on.
constexpr std::size_t kPartBytes = 16 << 20;

}  // namespace

StudyTable ParseStudyTable(std::string_view bytes) {
  StudyTable table;
  RecordReader header(bytes);
  TableReader reader(table);
  if (!header.next() || !reader.readHeader(header.fields())) {
    table.problem = "the first line is not the header of a study or an optimisation trace";
    table.problemLine = 1;
    return table;
  }
  const std::vector<std::string_view> names = header.fields();
  const std::string_view body = bytes.substr(header.position());
  const std::size_t bodyLine = header.nextLine();
  const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  const std::size_t partCount = std::min<std::size_t>(cores, body.size() / kPartBytes + 1);
  if (partCount <= 1) {
    ReadRows(table, reader, body, bodyLine);
    return table;
  }
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (std::size_t k = 1; k <= partCount; ++k) {
    std::size_t to = k == partCount ? body.size() : body.find('\n', body.size() * k / partCount);
    to = to == std::string_view::npos ? body.size() : std::min(body.size(), to + (k == partCount ? 0 : 1));
    if (to > from) parts.push_back(body.substr(from, to - from));
    from = to;
  }
  std::vector<StudyTable> pieces(parts.size());
  std::vector<std::size_t> firstLines(parts.size(), bodyLine);
  for (std::size_t k = 1; k < parts.size(); ++k) {
    firstLines[k] =
        firstLines[k - 1] + static_cast<std::size_t>(std::count(parts[k - 1].begin(), parts[k - 1].end(), '\n'));
  }
  auto readPart = [&](std::size_t k) {
    TableReader partReader(pieces[k]);
    partReader.readHeader(names);
    ReadRows(pieces[k], partReader, parts[k], firstLines[k]);
  };
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < parts.size(); ++k) workers.emplace_back(readPart, k);
  readPart(0);
  for (std::thread& worker : workers) worker.join();
  // A part that stopped before its end hides where the next one begins (a
  // quoted text may run over a part's end): read such a file in one go.
  for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
    if (!pieces[k].problem.empty()) {
      ReadRows(table, reader, body, bodyLine);
      return table;
    }
  }
  table = std::move(pieces[0]);
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    if (!AppendRows(table, pieces[k])) {
      StudyTable whole;
      TableReader wholeReader(whole);
      wholeReader.readHeader(names);
      ReadRows(whole, wholeReader, body, bodyLine);
      return whole;
    }
    table.problem = pieces[k].problem;
    table.problemLine = pieces[k].problemLine;
  }
  return table;
}

StudyTable ReadStudyTable(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  std::string bytes;
  if (file) {
    char buffer[1 << 16];
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
      const long size = std::ftell(file.get());
      if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
      std::fseek(file.get(), 0, SEEK_SET);
    }
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
    if (!std::ferror(file.get())) return ParseStudyTable(bytes);
  }
  StudyTable table;
  table.problem = std::string("cannot be read: ") + std::strerror(errno);
  return table;
}

std::string TableProblemText(const StudyTable& table) {
  if (table.problem.empty()) return {};
  if (table.problemLine == 0) return table.problem;
  return "line " + std::to_string(table.problemLine) + ": " + table.problem;
}

StudyGrid GridOf(const StudyTable& table) {
  StudyGrid grid;
  const std::size_t n = table.parameters.size();
  if (n == 0 || table.rows == 0) return grid;
  std::size_t cells = 1;
  for (const NumberColumn& column : table.parameters) {
    std::vector<double> axis(column.values);
    if (!std::all_of(axis.begin(), axis.end(), [](double v) { return std::isfinite(v); })) return {};
    std::sort(axis.begin(), axis.end());
    axis.erase(std::unique(axis.begin(), axis.end()), axis.end());
    // A grid filled in case order has at most twice as many cells as rows
    // once its fastest axis has gone round once.
    if (axis.size() > 2 * table.rows || cells > 2 * table.rows / axis.size() + 1) return {};
    cells *= axis.size();
    grid.axes.push_back(std::move(axis));
  }
  if (cells > 2 * table.rows + 1) return {};
  grid.cellCount = cells;
  grid.index.resize(table.rows * n);
  std::vector<bool> taken(cells, false);
  for (std::size_t row = 0; row < table.rows; ++row) {
    std::size_t cell = 0;
    for (std::size_t p = 0; p < n; ++p) {
      const std::vector<double>& axis = grid.axes[p];
      const auto at = std::lower_bound(axis.begin(), axis.end(), table.parameters[p].values[row]) - axis.begin();
      grid.index[row * n + p] = static_cast<std::uint32_t>(at);
      cell = cell * axis.size() + static_cast<std::size_t>(at);
    }
    if (taken[cell]) return {};
    taken[cell] = true;
  }
  return grid;
}

double Percentile(std::vector<double> values, double p) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }), values.end());
  if (values.empty()) return kNaN;
  const double n = static_cast<double>(values.size());
  const std::size_t rank = p <= 0 ? 1 : static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100 * n)));
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(std::min(rank, values.size()) - 1);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace tarnivel
