// The parts the TOML readers share (material, die-body, lip and thermal
// files): toml++ itself, the reading of a table's keys with refusals that
// name the key, the text made safe for the parser, and the skeleton every
// reader runs (ParseTomlText): scan, parse, read the keys, and turn whatever
// refused the file into its one message.
//
// toml++ is compiled in header-only mode into the readers' sources: the fuzz
// build then instruments the parser too, and the programs need no TOML
// library at run time.
//
// toml++ 3.3 checks some of its own assumptions about the text with asserts
// that release builds turn into compiler assumptions; malformed files break
// some of them ("n = [ }"), which would be undefined behaviour.  Here each
// check stays a check whatever NDEBUG says, and a failed one throws: the file
// is refused as malformed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnivel::toml_reading {
struct TomlCheckFailed {};
[[noreturn]] inline void FailTomlCheck() { throw TomlCheckFailed{}; }
}  // namespace tarnivel::toml_reading
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::tarnivel::toml_reading::FailTomlCheck())
#ifdef NDEBUG
#define TARNIVEL_NDEBUG_WAS_SET
#undef NDEBUG
#endif
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>
#ifdef TARNIVEL_NDEBUG_WAS_SET
#define NDEBUG
#undef TARNIVEL_NDEBUG_WAS_SET
#endif

namespace tarnivel::toml_reading {

inline bool Contains(const std::vector<std::string_view>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A refused file: the key (with its table, "temperature.C1") and the reason.
struct Refusal {
  std::string key;
  std::string reason;
};

[[noreturn]] inline void Refuse(std::string key, std::string reason) {
  throw Refusal{std::move(key), std::move(reason)};
}

inline std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A key's refusal as the messages write it: "key 'zones.x_cm': must start at 0".
inline std::string KeyProblem(std::string_view key, std::string_view reason) {
  std::string problem = "key " + Quoted(key) + ": ";
  problem += reason;
  return problem;
}

// A file refused as a whole or at one of its lines: the file read, or one it
// names (a die body's matrix, a lip's bump test), with the reason.
struct FileRefusal {
  std::string file;
  std::string reason;
};

// The bytes of a file a TOML file names (BoundedFile.h), or a FileRefusal
// naming it by `path`.
std::string NamedFileText(const std::string& path, std::size_t limit, std::string_view what);

// `name`, a file named in a file of `folder`: relative names are taken from
// that folder ("" for the working folder), absolute ones as they are.
std::string JoinedPath(const std::string& folder, const std::string& name);

// The keys of one table, read once each; what is left unread is unknown.
class TableReader {
 public:
  TableReader(const toml::table& table, std::string prefix) : table_(table), prefix_(std::move(prefix)) {}

  std::string Name(std::string_view key) const { return prefix_ + std::string(key); }

  bool Has(std::string_view key) const { return table_.contains(key); }

  std::string Text(std::string_view key) const {
    const toml::node* node = Required(key);
    if (!node->is_string()) Refuse(Name(key), "must be a text in double quotes");
    return node->as_string()->get();
  }

  // A finite number; TOML integers are numbers too ("n = 1").
  double Number(std::string_view key) const {
    const toml::node* node = Required(key);
    double value = 0;
    if (node->is_floating_point()) {
      value = node->as_floating_point()->get();
    } else if (node->is_integer()) {
      value = static_cast<double>(node->as_integer()->get());
    } else {
      Refuse(Name(key), "must be a number");
    }
    if (!std::isfinite(value)) Refuse(Name(key), "must be a finite number");
    return value;
  }

  std::optional<double> OptionalNumber(std::string_view key) const {
    if (!Has(key)) return std::nullopt;
    return Number(key);
  }

  bool Boolean(std::string_view key) const {
    const toml::node* node = Required(key);
    if (!node->is_boolean()) Refuse(Name(key), "must be true or false");
    return node->as_boolean()->get();
  }

  // A flat array of at most `most` finite numbers (integers count as numbers).
  std::vector<double> Numbers(std::string_view key, std::size_t most) const {
    const toml::node* node = Required(key);
    if (!node->is_array()) Refuse(Name(key), "must be an array of numbers, written [1.0, 2.0]");
    const toml::array& array = *node->as_array();
    if (array.size() > most) Refuse(Name(key), "has more than " + std::to_string(most) + " numbers");
    std::vector<double> values;
    for (const toml::node& item : array) {
      double value = 0;
      if (item.is_floating_point()) {
        value = item.as_floating_point()->get();
      } else if (item.is_integer()) {
        value = static_cast<double>(item.as_integer()->get());
      } else {
        Refuse(Name(key), "must be an array of numbers, written [1.0, 2.0]");
      }
      if (!std::isfinite(value)) Refuse(Name(key), "must hold finite numbers");
      values.push_back(value);
    }
    return values;
  }

  // A list of texts.
  std::vector<std::string> Texts(std::string_view key) const {
    const toml::node* node = Required(key);
    const toml::array* array = node->as_array();
    if (array == nullptr) Refuse(Name(key), "must be a list of texts in double quotes");
    std::vector<std::string> texts;
    for (const toml::node& item : *array) {
      if (!item.is_string()) Refuse(Name(key), "must be a list of texts in double quotes");
      texts.push_back(item.as_string()->get());
    }
    return texts;
  }

  // A square matrix of finite numbers, `size` rows of `size`, row by row.
  std::vector<double> Matrix(std::string_view key, std::size_t size) const {
    const toml::node* node = Required(key);
    const std::string shape =
        "must be " + std::to_string(size) + " rows of " + std::to_string(size) + " numbers, one of each per parameter";
    const toml::array* rows = node->as_array();
    if (rows == nullptr || rows->size() != size) Refuse(Name(key), shape);
    std::vector<double> values;
    for (const toml::node& row : *rows) {
      const toml::array* numbers = row.as_array();
      if (numbers == nullptr || numbers->size() != size) Refuse(Name(key), shape);
      for (const toml::node& number : *numbers) {
        if (number.is_floating_point()) {
          values.push_back(number.as_floating_point()->get());
        } else if (number.is_integer()) {
          values.push_back(static_cast<double>(number.as_integer()->get()));
        } else {
          Refuse(Name(key), shape);
        }
        if (!std::isfinite(values.back())) Refuse(Name(key), "must hold finite numbers");
      }
    }
    return values;
  }

  const toml::table* OptionalTable(std::string_view key) const {
    const toml::node* node = table_.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) Refuse(Name(key), "must be a table, written [" + std::string(key) + "]");
    return node->as_table();
  }

  // Every key not in `known`: those of another law are named as such.
  void RefuseOthers(const std::vector<std::string_view>& known, std::string_view whose) const {
    for (const auto& [key, node] : table_) {
      if (!Contains(known, key.str())) {
        Refuse(Name(key.str()), whose.empty() ? std::string("unknown key") : "not a key of " + std::string(whose));
      }
    }
  }

 private:
  const toml::node* Required(std::string_view key) const {
    const toml::node* node = table_.get(key);
    if (node == nullptr) Refuse(Name(key), "missing");
    return node;
  }

  const toml::table& table_;
  std::string prefix_;
};

// The file's text in ASCII for toml++, or the reason (with its line) it is
// refused (TomlReading.cpp); `kind` names the file in the refusal of a text
// nested too deep ("a material file").
std::optional<std::string> TomlAsciiText(std::string_view text, std::string_view kind, std::string& problem);

// The skeleton of every TOML reader.  `text`, a file named `source` of
// `kind` ("a lip file"), is made ASCII (TomlAsciiText) and parsed, and its
// top table handed to `read`, which reads the file's own keys and checks,
// refusing with Refuse, a FileRefusal or a failed parser check; it stores
// what it read only once all is read.  Empty when the file was read; else the
// one message naming the file: "SOURCE: line L, column C: ..." from the
// parser, "SOURCE: key 'K': REASON", "FILE: REASON" for a FileRefusal, or
// "SOURCE: not a TOML file the reader can follow".
std::string ParseTomlText(std::string_view text, std::string_view source, std::string_view kind,
                          const std::function<void(const toml::table&)>& read);

}  // namespace tarnivel::toml_reading
