#pragma once

#include <QFileInfo>
#include <QString>

#include <optional>

// File references as the system passes them around: an item that need not
// exist on disk, or none at all (std::nullopt, the nil reference).
namespace FolderItemHelpers {

// The whole text of the file (read as UTF-8) with every line end turned into
// a line feed; "" for a missing item, a folder or a file that cannot be
// opened. A nil item throws NilObjectException; a read error on an opened
// file throws IOException.
QString Text(const std::optional<QFileInfo> &file);

// Follows a relative path of "/"-separated names from the folder, without
// touching the disk beyond asking whether an existing item is a folder: the
// result need not exist. Outside input reaches this (bundle manifests), so a
// path that starts with "/" or holds a ".." part gives nil, as do a nil
// folder and a step below an existing file. Empty and "." parts stay where
// they are.
std::optional<QFileInfo> ChildFromPath(const std::optional<QFileInfo> &folder, const QString &path);

}  // namespace FolderItemHelpers
