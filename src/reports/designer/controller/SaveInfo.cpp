/*
 * Turns a file path into a small JSON text that holds it twice, and such a text back into a file
 * that exists. Both forms come from one absolute path, and reading tries the relative one first,
 * so data moved together with the program is found before an old absolute path is tried.
 */
#include "reports/designer/controller/SaveInfo.h"

#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QString kRelative = QStringLiteral("relative");
const QString kAbsolute = QStringLiteral("absolute");

QString existingFile(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}
}  // namespace

QString SaveInfo::BaseFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString SaveInfo::Of(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto record = JSONItem::NewObject();
    record->SetValue(kRelative, QDir(BaseFolder()).relativeFilePath(absolute));
    record->SetValue(kAbsolute, absolute);
    return record->ToString();
}

QString SaveInfo::Resolve(const QString &record)
{
    JSONItemRef json;
    try {
        json = JSONItem::Parse(record);
    } catch (const RuntimeException &) {
        return QString();
    }
    if (!json || json->IsArray())
        return QString();
    const Variant relative = json->Lookup(kRelative, Variant());
    const Variant absolute = json->Lookup(kAbsolute, Variant());
    if (relative.IsText()) {
        const QString text = relative.StringValue();
        if (!text.isEmpty()) {
            // The "relative" entry can itself be absolute: relativeFilePath returns the full path
            // when the file lies on another Windows drive than the program.
            const QString found = existingFile(QDir::isAbsolutePath(text) ? text : QDir(BaseFolder()).filePath(text));
            if (!found.isEmpty())
                return found;
        }
    }
    // A non-absolute text is refused here, since it would otherwise be looked up from the working
    // folder.
    if (absolute.IsText() && QDir::isAbsolutePath(absolute.StringValue()))
        return existingFile(absolute.StringValue());
    return QString();
}
