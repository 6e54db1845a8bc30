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
#include <tuple>

#include "study/CaseRow.h"

namespace tarnivel {

namespace {

// Stands for a number that a row does not give; the code below recognises it with std::isfinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The row shape of a table whose header has been read.
RowShape ShapeOf(const StudyTable& t) {
  return {.mode = t.precise ? SolveMode::Precise : SolveMode::Shooting,
          .trace = t.kind == TableKind::Trace,
          .windowTrace = t.windowTrace,
          .extras = t.extras,
          .dieBody = t.dieBody,
          .material = t.withMaterial,
          .thermal = t.thermal};
}

// Whether `names` are those of the columns of `shape`, in order.
bool Matches(const std::vector<std::string_view>& names, const RowShape& shape) {
  std::size_t k = 0;
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (!HasColumn(shape, c)) continue;
    if (k >= names.size() || names[k] != c.name) return false;
    ++k;
  }
  return k == names.size();
}

// A whole field as a number, or nothing.  A leading '+' is taken as a text
// typed by the user may have one.
bool ReadNumber(std::string_view text, double& value) {
  // std::from_chars does not accept a leading plus, so it is dropped first. A lone "+" leaves
  // nothing and is refused by the next test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early is a failure too: "12abc" parses as 12 but leaves "abc" unread.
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
    // The reset above must come first, since the fast path fills fields_ directly. When it
    // declines it has changed nothing, and the slow path starts from the same byte.
    if (nextFastLine()) return true;
    while (true) {
      readField();
      // The end is tested after a field is read, not before, so bytes that end in a comma still
      // yield the empty field behind it.
      if (pos_ >= bytes_.size()) break;
      const char c = bytes_[pos_++];
      if (c == '\n') {
        endedLine_ = true;
        ++nextLine_;
        break;
      }
      // c == ',': another field follows
    }
    // The views are made only once the record is complete: unquoted_ may move to new memory while
    // it grows, which would leave earlier views dangling.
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
    // Only this line is searched for a quote. One quote anywhere in it sends the whole record to
    // the slow path, as the line end found above may then lie inside a quoted text.
    if (std::memchr(begin, '"', static_cast<std::size_t>(stop - begin)) != nullptr) return false;
    // Drops the carriage return of a CRLF line end; the first test keeps an empty line from
    // looking at the byte before it.
    const char* contentEnd = stop > begin && stop[-1] == '\r' ? stop - 1 : stop;
    const char* field = begin;
    while (true) {
      const auto* comma =
          static_cast<const char*>(std::memchr(field, ',', static_cast<std::size_t>(contentEnd - field)));
      const char* fieldEnd = comma != nullptr ? comma : contentEnd;
      fields_.emplace_back(field, static_cast<std::size_t>(fieldEnd - field));
      // The last field is added before the loop ends, so "a,b," gives three fields and an empty
      // line gives one empty field.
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

  // A field as an offset and a length, into unquoted_ when quoted is set and into bytes_
  // otherwise.
  struct Span {
    std::size_t begin, length;
    bool quoted;
  };

  // One field up to the comma or line end that ends it (left unread).
  void readField() {
    // A quote opens a quoted text only as the first byte of a field; in a field such as a"b it is
    // an ordinary character.
    if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
      readQuoted();
      return;
    }
    const std::size_t begin = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && bytes_[pos_] != '\n') ++pos_;
    std::size_t length = pos_ - begin;
    // A carriage return is removed only where the line or the bytes end; before a comma it stays
    // part of the field.
    if (length > 0 && bytes_[begin + length - 1] == '\r' && (pos_ >= bytes_.size() || bytes_[pos_] == '\n')) --length;
    spans_.push_back({begin, length, false});
  }

  // Copies the text to unquoted_ because doubled quotes must shrink to one, which a view into the
  // bytes cannot show. The field "a ""b""" becomes a "b".
  void readQuoted() {
    const std::size_t begin = unquoted_.size();
    ++pos_;
    while (true) {
      if (pos_ >= bytes_.size()) {
        // The bytes ended before the closing quote. ReadRows reports this as a row cut short, and
        // ParseStudyTable relies on that to notice a part that was split inside a quoted text.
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
      // A line end inside quotes moves the count for the next record but leaves line_ alone, so a
      // problem is reported at the line where its row starts.
      if (c == '\n') ++nextLine_;
      unquoted_ += c;
    }
    spans_.push_back({begin, unquoted_.size() - begin, true});
    // Text after the closing quote belongs to the field as written.
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && bytes_[pos_] != '\n') {
      if (bytes_[pos_] != '\r') unquoted_ += bytes_[pos_];
      ++pos_;
    }
    // The span was stored before the trailing text was added, so its length is set again: "ab"c
    // gives abc, of length 3.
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
    dieColumn_ = names.size() > 1 && names[0] == kWindowDieColumn && names[1] == kCaseNumberColumn;
    if (dieColumn_) ++at;
    if (names.size() <= at || names[at] != kCaseNumberColumn) return false;
    caseColumn_ = at++;
    window_ = names.size() > at + 1 && names[at] == kWindowLabelColumn && names[at + 1] == kWindowWeightColumn;
    if (dieColumn_ && !window_) return false;
    if (window_) at += 2;
    // The parameters end where the first result column starts, which every row shape has.
    static_assert(kCaseColumns.front().mode == ColumnMode::Both && kCaseColumns.front().kind == ColumnKind::Figure);
    const auto outcome =
        std::find(names.begin() + static_cast<std::ptrdiff_t>(at), names.end(), kCaseColumns.front().name);
    if (outcome == names.end()) return false;
    firstResult_ = static_cast<std::size_t>(outcome - names.begin());
    for (std::size_t column = at; column < firstResult_; ++column) {
      const std::string_view name = names[column];
      if (name.empty()) return false;
      if (name == kCaseMaterialColumn) {  // a path per case: no value to draw, but the die it opens
        materialColumn_ = column;
        continue;
      }
      t_.parameterNames.emplace_back(name);
      t_.parameters.push_back({std::string(name), {}});
      parameterColumns_.push_back(column);
    }
    // A window optimisation's points end with the dies' dimensions.
    auto resultsEnd = names.end();
    while (window_ && resultsEnd != outcome && (resultsEnd - 1)->starts_with(kDieParameterPrefix)) --resultsEnd;
    for (auto name = resultsEnd; name != names.end(); ++name) {
      t_.dieParameters.push_back({std::string(name->substr(kDieParameterPrefix.size())), {}});
    }
    firstDieParameter_ = static_cast<std::size_t>(resultsEnd - names.begin());
    const std::vector<std::string_view> rest(outcome, resultsEnd);
    columns_ = names.size();
    if (readShape(rest)) return true;
    t_.parameterNames.clear();
    t_.parameters.clear();
    t_.dieParameters.clear();
    parameterColumns_.clear();
    return false;
  }

  // The row shape whose columns `rest` are, from outcome on.
  bool readShape(const std::vector<std::string_view>& rest) {
    for (const int melt : {0, 1, 2, 3, 4, 5, 6, 7}) {  // with a die body (1), a material (2), a thermal model (4)
      const bool dieBody = (melt & 1) != 0, material = (melt & 2) != 0, thermal = (melt & 4) != 0;
      for (const bool extras : {false, true}) {
        for (const bool precise : {false, true}) {
          for (const int trace : {0, 1, 2}) {  // none, a trace, a trace over a window
            if (trace > 0 && window_) continue;
            const RowShape shape{precise ? SolveMode::Precise : SolveMode::Shooting,
                                 trace > 0,
                                 trace > 1,
                                 extras,
                                 dieBody,
                                 material,
                                 thermal};
            if (!Matches(rest, shape)) continue;
            fields_.clear();
            for (const CaseColumnInfo& c : kCaseColumns) {
              if (HasColumn(shape, c)) fields_.push_back(&c);
            }
            t_.precise = precise;
            t_.extras = extras;
            t_.dieBody = dieBody;
            t_.withMaterial = material;
            t_.thermal = thermal;
            t_.windowTrace = trace > 1;
            t_.kind = window_ ? TableKind::Window : trace ? TableKind::Trace : TableKind::Study;
            return true;
          }
        }
      }
    }
    return false;
  }

  void reserve(std::size_t rows) {
    t_.caseNumbers.reserve(rows);
    for (NumberColumn& c : t_.parameters) c.values.reserve(rows);
    for (const CaseColumnInfo* c : fields_) {
      if (c->table.numbers != nullptr) (t_.*c->table.numbers).values.reserve(rows);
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
    if (!ReadNumber(f[caseColumn_], caseNumber)) return NotANumber(f[caseColumn_], kCaseNumberColumn, why);
    double weight = 0;
    if (window_ && !ReadNumber(f[caseColumn_ + 2], weight))
      return NotANumber(f[caseColumn_ + 2], kWindowWeightColumn, why);
    const std::size_t first = firstResult_;
    std::array<double, kCaseColumns.size()> numbers{};  // per field of fields_
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      if (!ReadField(*fields_[k], f[first + k], numbers[k], why)) return false;
    }
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      const TableSlot& slot = fields_[k]->table;
      if (slot.words != nullptr && !AddWord(t_.*slot.words, f[first + k], why)) return false;
    }
    if (dieColumn_ && !AddWord(t_.die, f[0], why)) return false;
    if (materialColumn_ != kNoColumn) t_.material.codes.push_back(t_.material.Add(f[materialColumn_]));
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
    for (std::size_t p = 0; p < t_.dieParameters.size(); ++p) {
      double value = kNaN;
      if (!ReadNumber(f[firstDieParameter_ + p], value)) value = kNaN;
      t_.dieParameters[p].values.push_back(value);
    }
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      const TableSlot& slot = fields_[k]->table;
      const std::string_view text = f[first + k];
      if (slot.numbers != nullptr) (t_.*slot.numbers).values.push_back(numbers[k]);
      if (slot.flags != nullptr) (t_.*slot.flags).push_back(text == "yes" ? 1 : 0);
      if (slot.repeated != nullptr) (t_.*slot.repeated).codes.push_back((t_.*slot.repeated).Add(text));
      if (slot.texts != nullptr) {
        // The texts one after the other; messageStart says where each row's ends.
        std::string& texts = t_.*slot.texts;
        texts += text;
        t_.messageStart.push_back(texts.size());
      }
    }
    ++t_.rows;
    return true;
  }

 private:
  // Checks one field of a result column; a number's value goes to `number`.
  static bool ReadField(const CaseColumnInfo& column, std::string_view text, double& number, std::string& why) {
    switch (column.type) {
      case CellType::Word:
        if (column.table.words == &StudyTable::outcome && text.empty()) {
          why = "the outcome is empty";
          return false;
        }
        return true;
      case CellType::YesNo:
        if (text != "yes" && text != "no") {
          why = std::string(column.name) + " is \"" + std::string(text.substr(0, 40)) + "\", not yes or no";
          return false;
        }
        return true;
      case CellType::Text:
        return true;  // any text
      case CellType::Count:
      case CellType::Number:
        if (text.empty()) {
          number = kNaN;
          return true;
        }
        return ReadNumber(text, number) || NotANumber(text, column.name, why);
    }
    return true;
  }

  // Returns false so that a caller can fill in the reason and leave in one statement. At most 40
  // bytes of the text are quoted, to keep the message short.
  static bool NotANumber(std::string_view text, std::string_view column, std::string& why) {
    const bool cut = text.size() > 40;
    why = "\"" + std::string(text.substr(0, 40)) + (cut ? "..." : "") + "\" in column " + std::string(column) +
          " is not a number";
    return false;
  }

  // At most 256 distinct words a column: more is not a batch's file.
  bool AddWord(WordColumn& column, std::string_view word, std::string& why) {
    // A column stores each distinct word once and a one-byte code per row. Codes run from 0 to
    // 255, which is where the limit of 256 words comes from.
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
  std::vector<const CaseColumnInfo*> fields_;  // the result columns of the header, in order
  std::size_t columns_ = 0;
  bool dieColumn_ = false, window_ = false;
  static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
  std::size_t materialColumn_ = kNoColumn;
  std::size_t caseColumn_ = 0, firstResult_ = 1, firstDieParameter_ = 0;
  std::vector<std::size_t> parameterColumns_;  // the field of each parameter
};

}  // namespace

// A linear search, which the limit of 256 words keeps short. -1 means that the word has no code
// yet.
int WordColumn::CodeOf(std::string_view word) const {
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (words[k] == word) return static_cast<int>(k);
  }
  return -1;
}

// A row mostly has the text of the row before: that one is looked at first.
std::uint32_t RepeatedTextColumn::Add(std::string_view text) {
  if (!codes.empty() && texts[codes.back()] == text) return codes.back();
  const auto [at, added] = index_.try_emplace(std::string(text), static_cast<std::uint32_t>(texts.size()));
  if (added) texts.emplace_back(text);
  return at->second;
}

// The outcome alone is not enough: a row that says converged but has no finite uniformity counts
// as not converged, so callers can use that figure without a test.
bool StudyTable::converged(std::size_t row) const {
  return outcomeOf(row) == "converged" && std::isfinite(uniformity.values[row]);
}

// The view points into messageText and lasts only until that text changes or the table goes away.
std::string_view StudyTable::message(std::size_t row) const {
  return std::string_view(messageText).substr(messageStart[row], messageStart[row + 1] - messageStart[row]);
}

StudyTable::StudyTable() {
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (c.table.numbers != nullptr) (this->*c.table.numbers).name = c.name;
    if (c.table.words != nullptr) (this->*c.table.words).name = c.name;
    if (c.table.repeated != nullptr) (this->*c.table.repeated).name = c.name;
  }
  weights.name = kWindowWeightColumn;
  die.name = kWindowDieColumn;
  material.name = kCaseMaterialColumn;
}

// The parameters first, then the result columns by kind: the figures, how
// the solver got them, a trace's and a window trace's extras.
std::vector<const NumberColumn*> StudyTable::numberColumns() const {
  std::vector<const NumberColumn*> columns;
  for (const NumberColumn& c : parameters) columns.push_back(&c);
  const RowShape shape = ShapeOf(*this);
  for (const ColumnKind kind :
       {ColumnKind::Figure, ColumnKind::Diagnostic, ColumnKind::TraceExtra, ColumnKind::WindowExtra}) {
    for (const CaseColumnInfo& c : kCaseColumns) {
      if (c.kind == kind && c.table.numbers != nullptr && HasColumn(shape, c))
        columns.push_back(&(this->*c.table.numbers));
    }
  }
  return columns;
}

// A cheap look at the first bytes to tell whether a file is worth parsing; only readHeader decides
// whether the header really fits. Fewer bytes than the prefix simply compare unequal.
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
  // An estimate only: a first row of 100 bytes with its line end in a body of 10000 bytes reserves
  // 100 + 16 rows. Longer or shorter rows change the memory used, not the result.
  if (firstEnd != std::string_view::npos) reader.reserve(body.size() / (firstEnd + 1) + 16);
  std::string why;
  while (records.next()) {
    const std::vector<std::string_view>& fields = records.fields();
    // An empty line arrives as a single empty field. An open quote with nothing after it looks the
    // same, so it is excluded here and reported as a cut row below.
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
  // Translates codes of `from` into codes of `to`, as each piece numbers its words in the order it
  // met them. If `to` has the words a, b and `from` has b, a, the translation is 1, 0.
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
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (c.table.words != nullptr && !AppendWords(table.*c.table.words, piece.*c.table.words)) return false;
  }
  if (!AppendWords(table.die, piece.die)) return false;
  for (const std::uint32_t code : piece.material.codes) {
    table.material.codes.push_back(table.material.Add(piece.material.texts[code]));
  }
  Append(table.caseNumbers, piece.caseNumbers);
  for (std::size_t p = 0; p < table.parameters.size(); ++p) {
    Append(table.parameters[p].values, piece.parameters[p].values);
  }
  for (std::size_t p = 0; p < table.dieParameters.size() && p < piece.dieParameters.size(); ++p) {
    Append(table.dieParameters[p].values, piece.dieParameters[p].values);
  }
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (c.table.numbers != nullptr) Append((table.*c.table.numbers).values, (piece.*c.table.numbers).values);
    if (c.table.flags != nullptr) Append(table.*c.table.flags, piece.*c.table.flags);
    if (c.table.repeated == nullptr) continue;
    RepeatedTextColumn& to = table.*c.table.repeated;
    const RepeatedTextColumn& from = piece.*c.table.repeated;
    for (const std::uint32_t code : from.codes) to.codes.push_back(to.Add(from.texts[code]));
  }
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

// The table returned holds every row up to the first problem; an empty problem means the whole
// text was read. The bytes are needed only during the call, as the table keeps copies.
StudyTable ParseStudyTable(std::string_view bytes) {
  StudyTable table;
  RecordReader header(bytes);
  TableReader reader(table);
  if (!header.next() || !reader.readHeader(header.fields())) {
    table.problem = "the first line is not the header of a study or an optimisation trace";
    table.problemLine = 1;
    return table;
  }
  // These names may point into the buffer of `header`, which stays alive and reads no further
  // record, so the threads below can share them.
  const std::vector<std::string_view> names = header.fields();
  const std::string_view body = bytes.substr(header.position());
  const std::size_t bodyLine = header.nextLine();
  // hardware_concurrency may return 0 when the number is unknown; the outer max then still leaves
  // one reader.
  const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  // A body of 40 MiB gives 40 / 16 + 1 = 3 parts if there are at least three cores; below 16 MiB
  // there is one part and no thread.
  const std::size_t partCount = std::min<std::size_t>(cores, body.size() / kPartBytes + 1);
  if (partCount <= 1) {
    ReadRows(table, reader, body, bodyLine);
    return table;
  }
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (std::size_t k = 1; k <= partCount; ++k) {
    // Moves the cut from its even share to just after the next line end, so no line is divided. A
    // line longer than a share can give two cuts the same place; the empty part between them is
    // left out.
    std::size_t to = k == partCount ? body.size() : body.find('\n', body.size() * k / partCount);
    to = to == std::string_view::npos ? body.size() : std::min(body.size(), to + (k == partCount ? 0 : 1));
    if (to > from) parts.push_back(body.substr(from, to - from));
    from = to;
  }
  std::vector<StudyTable> pieces(parts.size());
  std::vector<std::size_t> firstLines(parts.size(), bodyLine);
  for (std::size_t k = 1; k < parts.size(); ++k) {
    // Counts every line end, quoted ones included, just as RecordReader does, so that problem
    // lines agree with those of a reading in one go.
    firstLines[k] =
        firstLines[k - 1] + static_cast<std::size_t>(std::count(parts[k - 1].begin(), parts[k - 1].end(), '\n'));
  }
  // Each call writes to its own piece only and otherwise reads data that no longer changes, so no
  // lock is needed. Reading the header again sets up the piece's columns and layout; it succeeds
  // because the same names have already passed.
  auto readPart = [&](std::size_t k) {
    TableReader partReader(pieces[k]);
    partReader.readHeader(names);
    ReadRows(pieces[k], partReader, parts[k], firstLines[k]);
  };
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < parts.size(); ++k) workers.emplace_back(readPart, k);
  readPart(0);
  // All threads must be joined before the pieces are looked at, and before the function returns,
  // as they refer to its local variables.
  for (std::thread& worker : workers) worker.join();
  // A part that stopped before its end hides where the next one begins (a
  // quoted text may run over a part's end): read such a file in one go.
  for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
    // The last piece is not tested here, because a problem in it is simply where the file's
    // reading ends. `reader` can be used again: it knows the layout, and its table has no rows
    // yet.
    if (!pieces[k].problem.empty()) {
      ReadRows(table, reader, body, bodyLine);
      return table;
    }
  }
  table = std::move(pieces[0]);
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    if (!AppendRows(table, pieces[k])) {
      // The joined table is left half extended, so the body is read afresh into a new one, which
      // stops at the row whose word is one too many.
      StudyTable whole;
      TableReader wholeReader(whole);
      wholeReader.readHeader(names);
      ReadRows(whole, wholeReader, body, bodyLine);
      return whole;
    }
    // Every piece but the last was found to have no problem, so the last turn of the loop leaves
    // that of the last piece in the table.
    table.problem = pieces[k].problem;
    table.problemLine = pieces[k].problemLine;
  }
  return table;
}

bool AppendStudyTable(StudyTable& table, const StudyTable& more) {
  const auto shapeOf = [](const StudyTable& t) {
    return std::tuple(t.kind, t.precise, t.extras, t.dieBody, t.withMaterial, t.windowTrace, t.parameterNames,
                      t.dieParameters.size());
  };
  if (!table.problem.empty() || !more.problem.empty() || table.kind == TableKind::NotATable ||
      shapeOf(table) != shapeOf(more)) {
    return false;
  }
  return AppendRows(table, more);
}

void ReserveStudyTable(StudyTable& table, std::size_t rows) {
  table.caseNumbers.reserve(rows);
  for (NumberColumn& c : table.parameters) c.values.reserve(rows);
  for (NumberColumn& c : table.dieParameters) c.values.reserve(rows);
  const RowShape shape = ShapeOf(table);
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (!HasColumn(shape, c)) continue;
    if (c.table.numbers != nullptr) (table.*c.table.numbers).values.reserve(rows);
    if (c.table.words != nullptr) (table.*c.table.words).codes.reserve(rows);
    if (c.table.flags != nullptr) (table.*c.table.flags).reserve(rows);
  }
  if (table.withMaterial) table.material.codes.reserve(rows);
  table.messageStart.reserve(rows + 1);
}

StudyTable ReadStudyTable(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  std::string bytes;
  if (file) {
    char buffer[1 << 16];
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
      const long size = std::ftell(file.get());
      // The size serves only to reserve memory. The loop below reads until nothing more comes, so
      // a file that cannot tell its size, or that grows meanwhile, is still read.
      if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
      std::fseek(file.get(), 0, SEEK_SET);
    }
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
    // fread returns 0 at the end and on an error alike; only ferror tells them apart, and after an
    // error the bytes read so far are not parsed.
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

namespace {

// The product of the axes' sizes, or 0 when the cells are far more than the
// rows: a grid filled in case order has at most twice as many cells as rows
// once its fastest axis has gone round once.
std::size_t CellCountOf(const std::vector<std::vector<double>>& axes, std::size_t rows) {
  std::size_t cells = 1;
  for (const std::vector<double>& axis : axes) {
    if (axis.size() > 2 * rows || cells > 2 * rows / axis.size() + 1) return 0;
    cells *= axis.size();
  }
  return cells > 2 * rows + 1 ? 0 : cells;
}

// The cell of a row whose axis indices are `at` (the first axis slowest).
std::size_t CellOf(const std::vector<std::vector<double>>& axes, const std::uint32_t* at) {
  std::size_t cell = 0;
  for (std::size_t p = 0; p < axes.size(); ++p) cell = cell * axes[p].size() + at[p];
  return cell;
}

// Marks the cells of the rows from `from` on; false when one is taken.
bool TakeCells(const StudyGrid& grid, std::size_t from, std::vector<bool>& taken) {
  const std::size_t n = grid.axes.size();
  for (std::size_t row = from; row < grid.index.size() / n; ++row) {
    const std::size_t cell = CellOf(grid.axes, &grid.index[row * n]);
    if (taken[cell]) return false;
    taken[cell] = true;
  }
  return true;
}

}  // namespace

StudyGrid GridOf(const StudyTable& table) {
  StudyGrid grid;
  const std::size_t n = table.parameters.size();
  if (n == 0 || table.rows == 0) return grid;
  for (const NumberColumn& column : table.parameters) {
    std::vector<double> axis(column.values);
    if (!std::all_of(axis.begin(), axis.end(), [](double v) { return std::isfinite(v); })) return {};
    std::sort(axis.begin(), axis.end());
    axis.erase(std::unique(axis.begin(), axis.end()), axis.end());
    grid.axes.push_back(std::move(axis));
    if (CellCountOf(grid.axes, table.rows) == 0) return {};
  }
  grid.cellCount = CellCountOf(grid.axes, table.rows);
  // A growing study's columns have room for its rows: its grid too.
  grid.index.reserve(table.caseNumbers.capacity() * n);
  grid.index.resize(table.rows * n);
  for (std::size_t row = 0; row < table.rows; ++row) {
    for (std::size_t p = 0; p < n; ++p) {
      const std::vector<double>& axis = grid.axes[p];
      const auto at = std::lower_bound(axis.begin(), axis.end(), table.parameters[p].values[row]) - axis.begin();
      grid.index[row * n + p] = static_cast<std::uint32_t>(at);
    }
  }
  grid.taken.assign(grid.cellCount, false);
  if (!TakeCells(grid, 0, grid.taken)) return {};
  return grid;
}

bool ExtendGrid(StudyGrid& grid, const StudyTable& table) {
  const std::size_t n = table.parameters.size(), from = grid.rows();
  if (!grid.ok() || grid.axes.size() != n || from > table.rows) return false;
  // The axes with the new rows' values beyond their last ones.
  std::vector<std::vector<double>> axes = grid.axes;
  bool grew = false;
  for (std::size_t p = 0; p < n; ++p) {
    std::vector<double> beyond;
    for (std::size_t row = from; row < table.rows; ++row) {
      const double v = table.parameters[p].values[row];
      if (!std::isfinite(v)) return false;
      if (v > axes[p].back()) beyond.push_back(v);
    }
    std::sort(beyond.begin(), beyond.end());
    beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
    axes[p].insert(axes[p].end(), beyond.begin(), beyond.end());
    grew = grew || !beyond.empty();
  }
  const std::size_t cells = CellCountOf(axes, table.rows);
  if (cells == 0) return false;
  std::vector<std::uint32_t> added((table.rows - from) * n);
  for (std::size_t row = from; row < table.rows; ++row) {
    for (std::size_t p = 0; p < n; ++p) {
      const double v = table.parameters[p].values[row];
      const auto at = std::lower_bound(axes[p].begin(), axes[p].end(), v);
      if (*at != v) return false;  // between two values: the rows before have other indices now
      added[(row - from) * n + p] = static_cast<std::uint32_t>(at - axes[p].begin());
    }
  }
  // An axis that grew numbers the cells anew.
  StudyGrid extended;
  extended.axes = std::move(axes);
  extended.cellCount = cells;
  extended.index.swap(grid.index);
  extended.index.insert(extended.index.end(), added.begin(), added.end());
  if (grew) {
    extended.taken.assign(cells, false);
  } else {
    extended.taken = grid.taken;
  }
  if (!TakeCells(extended, grew ? 0 : from, extended.taken)) {
    extended.index.resize(from * n);
    grid.index.swap(extended.index);
    return false;
  }
  grid = std::move(extended);
  return true;
}

}  // namespace tarnivel
