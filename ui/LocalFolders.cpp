/*
 * Walks folders on raw name bytes, turning them into text only for sorting and display. ListFolder
 * joins each name to its folder with ChildPath, tests its kind through stat, then orders the names
 * by their DisplayName. Callers get the bytes back, because the escaped text is not a usable path.
 * EnterFolder changes the current directory of the whole process, which relative paths given to
 * the other functions then start from.
 */
#include "ui/LocalFolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace tarnivel {

namespace {

// Length of the valid UTF-8 sequence that starts at `at`, or 0: overlong
// forms, surrogates and code points past U+10FFFF are not valid.
int Utf8SequenceLength(const QByteArray& bytes, qsizetype at) {
  const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  int length = 0;
  char32_t smallest = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, smallest = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, smallest = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, smallest = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (int k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
    code = (code << 6) | (byte(at + k) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so it gives 0.
  return code >= smallest && code <= 0x10FFFF && !surrogate ? length : 0;
}

bool IsKind(const QByteArray& path, EntryKind kind) {
  struct stat info {};
  // stat follows links: a link counts as what it points to, a broken one as neither.
  if (::stat(path.constData(), &info) != 0) return false;
  return kind == EntryKind::Folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

}  // namespace

QList<QByteArray> ListFolder(const QByteArray& folder, EntryKind kind) {
  QList<QByteArray> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Copied at once, since the next readdir may overwrite the entry.
    const QByteArray name(entry->d_name);
    if (name.startsWith('.')) continue;  // hidden, and "." and ".."
    if (IsKind(ChildPath(folder, name), kind)) names.append(name);
  }

  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  QList<std::pair<QString, QByteArray>> shown;
  // Decoded once per name here, not again in every comparison of the sort.
  for (const QByteArray& name : names) shown.append({DisplayName(name), name});
  // The bytes break ties, so the order does not depend on the listing's.
  std::sort(shown.begin(), shown.end(), [&collator](const auto& a, const auto& b) {
    const int order = collator.compare(a.first, b.first);
    return order != 0 ? order < 0 : a.second < b.second;
  });
  names.clear();
  for (const auto& entry : shown) names.append(entry.second);
  return names;
}

QString DisplayName(const QByteArray& name) {
  QString shown;
  for (qsizetype at = 0; at < name.size();) {
    const int length = Utf8SequenceLength(name, at);
    if (length == 0) {
      // Only one byte is consumed, so valid text after a stray byte still decodes: "caf" and a
      // lone E9 show as "caf\xE9".
      shown += QString::asprintf("\\x%02X", static_cast<unsigned char>(name[at]));
      ++at;
    } else {
      shown += QString::fromUtf8(name.constData() + at, length);
      at += length;
    }
  }
  return shown;
}

QByteArray ChildPath(const QByteArray& folder, const QByteArray& name) {
  // The root already ends in a slash: "/" and "usr" give "/usr", not "//usr".
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool EnterFolder(const QByteArray& path) { return !path.isEmpty() && ::chdir(path.constData()) == 0; }

QByteArray CurrentFolder() {
  // Given a null buffer, getcwd allocates one itself, hence the free.
  const std::unique_ptr<char, void (*)(void*)> path(::getcwd(nullptr, 0), std::free);
  return path ? QByteArray(path.get()) : QByteArray("/");
}

QByteArray CanonicalFolder(const QByteArray& path) {
  const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.constData(), nullptr), std::free);
  return resolved ? QByteArray(resolved.get()) : path;
}

}  // namespace tarnivel
