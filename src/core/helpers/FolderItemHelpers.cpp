/*
 * Reads a file's text and resolves a relative path below a folder, both from an optional file
 * reference. A nil reference makes the reading throw, while the resolving hands nil back.
 */
#include "core/helpers/FolderItemHelpers.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QFile>

namespace FolderItemHelpers {

QString Text(const std::optional<QFileInfo> &file)
{
    if (!file)
        throw NilObjectException(QStringLiteral("FolderItemHelpers.Text: no file"));
    const QFileInfo info(file->filePath());  // fresh: the caller's copy may hold stale facts
    if (!info.exists() || info.isDir())
        return QString();
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // readAll returns whatever it got, so the error state is what tells a broken read from a short
    // file.
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw IOException(QStringLiteral("Cannot read \"%1\": %2").arg(info.filePath(), f.errorString()));
    f.close();
    return ReplaceLineEndings(QString::fromUtf8(bytes), EndOfLine());
}

std::optional<QFileInfo> ChildFromPath(const std::optional<QFileInfo> &folder, const QString &path)
{
    if (!folder)
        return std::nullopt;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // The whole path is checked before the walk, so "a/../b" is refused although it would end
    // inside the folder.
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return std::nullopt;
    }
    QString current = folder->filePath();
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        const QFileInfo here(current);
        // Tests the item reached so far, before the next name is added: with "a" a file, "a/b"
        // gives nil but "a" is returned.
        if (here.exists() && !here.isDir())
            return std::nullopt;
        // A path ending in a slash, such as the root, must not get a second one.
        current = current.endsWith(QLatin1Char('/')) ? current + part : current + QLatin1Char('/') + part;
    }
    return QFileInfo(current);
}

}  // namespace FolderItemHelpers
