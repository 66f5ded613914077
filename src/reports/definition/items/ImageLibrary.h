#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace DEZ_PrintKit {

// The report picture library: PNG files named "<name>.png" in the designer's
// "Images" folder. Items store only the name and look the picture up when
// they are drawn or laid out, on the main thread and the report thread; a
// byte-bounded cache, guarded by a lock, spares them decoding the file each
// time and is checked against the file's mtime, size and inode at every
// look-up, so a replaced or deleted file is seen at once.
class ImageLibrary {
public:
    // The picture stored under `name`, or a null image: a blank name, a name
    // holding "/" or NUL (it would reach outside the folder), a missing or
    // unreadable file and any failure to reach the folder all give nothing.
    static QImage ResolveImage(const QString &name);

    // A library name must stay inside the folder.
    static bool IsValidName(const QString &name);

    // The file name's extension without the dot, or "" (no dot, a leading
    // dot, or a space in the extension).
    static QString NameExtension(const QString &fileName);

    // Stores a dropped picture under the file's name without its final
    // extension; asks before replacing an existing entry. Returns the library
    // name, or "" when nothing was stored. IOException when the file cannot be
    // written (the old entry stays).
    static QString StoreImage(const QString &file, const QImage &picture);

    // The interactive store: `chooseFile` runs the open-file dialog (empty:
    // cancelled), `askName` the name prompt (nullopt: cancelled). A name with
    // a slash is refused with a message; an existing entry is replaced only
    // when the user agrees.
    static void StoreImage(const std::function<QString()> &chooseFile,
                           const std::function<std::optional<QString>()> &askName);

    // The most bytes of decoded pictures the cache keeps.
    static void SetCacheLimit(qint64 bytes);
    static void ClearCache();

private:
    static bool confirmReplace(const QString &path);
    static void writePicture(const QString &path, const QImage &picture);
};

}  // namespace DEZ_PrintKit
