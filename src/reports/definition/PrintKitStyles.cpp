/*
 * Fills the shared style table from two JSON sources: the library file in the application data
 * folder, through StylesLoad, and the styles that come with a report, through AddReportStyles.
 * Both send each element through readElement, which logs and drops unusable ones, and store the
 * rest only under names still missing, so whichever source is loaded first wins. StylesLoad adds a
 * default when the library is absent or unreadable, AddReportStyles whenever the table has none.
 */
#include "reports/definition/PrintKitStyles.h"

#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"
#include "reports/definition/DictStyles.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/mStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DEZ_PrintKit {

namespace {

// A library larger than this is not a list of styles anyone wrote by hand;
// reading it whole would only cost memory.
constexpr qint64 kMaxLibraryBytes = 32 * 1024 * 1024;

const QString kDefaultStyleName = QStringLiteral("DefaultStyle");

// The default a Reports window falls back to without a library: Arial 10,
// no type, unlike DefaultStyle()'s Helvetica 11.
void storeLibraryDefault()
{
    // An existing record of this name is left alone. The lambda runs under the table's lock, so it
    // only builds the record and does not touch the table.
    DictStyles::FindOrStore(kDefaultStyleName, [] {
        auto style = std::make_shared<PrintStyle>();
        style->Name = kDefaultStyleName;
        style->TextFont = QStringLiteral("Arial");
        style->TextSize = 10;
        return style;
    });
}

StylesLoadResult unreadable(const QString &path, const QString &reason)
{
    // A failed load still leaves a default style in the table; the result only carries the reason.
    storeLibraryDefault();
    StylesLoadResult result;
    result.ok = false;
    result.path = path;
    result.reason = reason;
    return result;
}

// Reads one element of a list of styles; nullptr (and a log line naming
// `source`) for an element that is no usable style.
PrintStyleRef readElement(const JSONItem &list, int index, const QString &source)
{
    auto skip = [&](const QString &why) {
        SystemLog::Write(QStringLiteral("%1: style %2 skipped: %3").arg(source).arg(index).arg(why));
        return PrintStyleRef();
    };
    const JSONItemRef element = list.ChildAt(index);
    if (!element || element->IsArray())
        return skip(QStringLiteral("not a style object"));
    PrintStyleRef style;
    // An element whose constructor throws costs just that one style; the rest of the list is still
    // read.
    try {
        style = std::make_shared<PrintStyle>(element);
    } catch (const RuntimeException &e) {
        return skip(e.Message());
    }
    // The name becomes the table key, so a style without one could not be told apart from other
    // nameless ones.
    if (style->Name.isEmpty())
        return skip(QStringLiteral("the style has no name"));
    return style;
}

}  // namespace

QString StylesLoadResult::Message() const
{
    return mStrings::Style_library_unreadable().arg(QDir::toNativeSeparators(path), reason);
}

QString StyleLibraryFileName()
{
    return QStringLiteral("Styles");
}

PrintStyleRef DefaultStyle()
{
    auto style = std::make_shared<PrintStyle>();
    style->Name = kDefaultStyleName;
    style->Type = QStringLiteral("Text");
    style->TextFont = QStringLiteral("Helvetica");
    style->TextSize = 11;
    return style;
}

StylesLoadResult StylesLoad()
{
    QString folder;
    try {
        folder = PreferencesModule::AppDataDirectory();
    } catch (const RuntimeException &e) {
        return unreadable(QString(), e.Message());
    }
    const QString path = QDir(folder).filePath(StyleLibraryFileName());
    const QFileInfo info(path);
    // A missing library is not a failure: the default is stored and the same plain result comes
    // back as after a successful load.
    if (!info.exists()) {
        storeLibraryDefault();
        return {};
    }
    if (!info.isFile())
        return unreadable(path, QStringLiteral("it is not a file"));
    // Tested before the file is opened; a file of exactly 33554432 bytes still passes.
    if (info.size() > kMaxLibraryBytes)
        return unreadable(path, QStringLiteral("it is larger than %1 bytes").arg(kMaxLibraryBytes));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(path, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself and returns whatever it got, so a broken read shows
    // up only in the file's error state.
    if (file.error() != QFileDevice::NoError)
        return unreadable(path, file.errorString());
    file.close();

    JSONItemRef library;
    try {
        library = JSONItem::Parse(QString::fromUtf8(bytes));
    } catch (const RuntimeException &e) {
        return unreadable(path, e.Message());
    }
    if (!library->IsArray())
        return unreadable(path, QStringLiteral("it is not a list of styles"));

    const QString source = QStringLiteral("Style library %1").arg(path);
    for (int i = 0; i < library->Count(); ++i) {
        // When two elements share a name, the first one is kept.
        if (const PrintStyleRef style = readElement(*library, i, source))
            DictStyles::StoreIfMissing(style->Name, style);
    }
    return {};
}

int AddReportStyles(const JSONItemRef &styles)
{
    int skipped = 0;
    if (styles && styles->IsArray()) {
        const QString source = QStringLiteral("Report styles");
        for (int i = 0; i < styles->Count(); ++i) {
            if (const PrintStyleRef style = readElement(*styles, i, source))
                DictStyles::StoreIfMissing(style->Name, style);
            else
                ++skipped;
        }
    } else if (styles && styles->Count() > 0) {
        // A value that is not an array has no readable styles, so all its children count as
        // skipped; a null or empty value counts as none.
        SystemLog::Write(QStringLiteral("Report styles skipped: not a list of styles"));
        skipped = styles->Count();
    }
    // This comes after the loop, so a DefaultStyle brought by the report is stored ahead of the
    // built-in one.
    DictStyles::FindOrStore(kDefaultStyleName, [] { return DefaultStyle(); });
    return skipped;
}

}  // namespace DEZ_PrintKit
