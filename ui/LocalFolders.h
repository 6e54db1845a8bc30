// Folder listings by the bytes of the names, as the file system holds them.
// A name need not be valid UTF-8 (a folder copied from an old disk or an
// archive keeps its Latin-1 or Shift-JIS bytes); Qt turns such bytes into
// U+FFFD and can then neither list nor enter the folder, so the folder lists
// read and enter folders through these POSIX calls instead.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tarnivel {

enum class EntryKind { Folder, File };

// The entries of `folder` of one kind, by name: folders (or links to them),
// or ordinary files (or links to them); hidden ones (a leading dot) left
// out.  Sorted by the names shown, ignoring case, as the locale orders them.
// Empty when the folder cannot be read.
QList<QByteArray> ListFolder(const QByteArray& folder, EntryKind kind);

// The name as shown: UTF-8 decoded, each byte outside a valid UTF-8 sequence
// as "\xHH".
QString DisplayName(const QByteArray& name);

// `name` inside `folder`.
QByteArray ChildPath(const QByteArray& folder, const QByteArray& name);

// Makes `path` the process's current directory; false when it cannot be entered.
bool EnterFolder(const QByteArray& path);

// The process's current directory.
QByteArray CurrentFolder();

// `path` with links and "." and ".." resolved; `path` itself when it cannot
// be resolved (a folder that has gone).
QByteArray CanonicalFolder(const QByteArray& path);

}  // namespace tarnivel
