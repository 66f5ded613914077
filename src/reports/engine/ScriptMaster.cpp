/*
 * Runs a band's script for one row and turns a failed compile into text for the run. ScriptRow
 * loads the row into the context, hands context and source to the engine, compiles and, on
 * success, runs; the engine reports trouble through the overridden callbacks, which log it and
 * leave it in LastError. A failed compile becomes an entry, which AddErrorEntry can collect
 * without duplicates and ErrorMessage can join into one text. The compile cache and the error
 * table are shared by the whole process, while LastError and the stop flag belong to one runner.
 */
#include "reports/engine/ScriptMaster.h"

#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/engine/ScriptContext.h"
#include "reports/model/BandScriptMessages.h"
#include "reports/model/mStrings.h"
#include "script/ScriptCompileCache.h"

#include <QHash>

namespace {

// Written once, by the first call of the process, then only read: a function
// static is built exactly once even when first calls meet, and a build that
// throws is tried again by the next call.
const QHash<qint64, QString> &errorTexts()
{
    static const QHash<qint64, QString> table = [] {
        QHash<qint64, QString> texts;
        const auto &rows = BandScriptMessages::Rows();
        texts.reserve(qsizetype(rows.size()));
        for (const BandScriptMessages::Row &row : rows)
            texts.insert(row.code, row.text(QString()));
        return texts;
    }();
    return table;
}

}  // namespace

ScriptMaster::ScriptMaster()
{
    SetCompileCache(SharedCompileCache());
}

ScriptMaster::~ScriptMaster() = default;

std::shared_ptr<ScriptCompileCache> ScriptMaster::SharedCompileCache()
{
    static const auto cache = std::make_shared<ScriptCompileCache>(256);
    return cache;
}

// The flag goes to two places: the engine watches it while a script runs, and the runner's own
// pointer lets throwIfStopped turn a stop into an exception.
void ScriptMaster::SetStopFlag(const std::atomic<bool> *flag)
{
    m_stop = flag;
    SetCancelFlag(flag);
}

void ScriptMaster::throwIfStopped() const
{
    // Without a flag the runner counts as never stopped.
    if (m_stop && m_stop->load(std::memory_order_acquire))
        throw ThreadEndException();
}

bool ScriptMaster::Run()
{
    throwIfStopped();
    // The qualified name reaches the base class; a plain Run() would call this method again
    // without end.
    const bool ok = ScriptEngine::Run();
    // A stopped script ends quietly inside the engine; only the flag tells a
    // stop from a script that simply failed.
    throwIfStopped();
    return ok;
}

QString ScriptMaster::ErrorCodeToString(qint64 code)
{
    const QString fallback = mStrings::Unknown_Script_Error();
    return errorTexts().value(code, fallback);
}

bool ScriptMaster::CompilerError(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &)
{
    const QString line = QString::number(location.Line);
    SystemLog::Write(QStringLiteral("Error: ") + ErrorCodeToString(code) + QStringLiteral(" Line (") + line
                     + QLatin1Char(')'));
    LastError = ErrorCodeToString(code) + QStringLiteral(" Line (") + line + QLatin1Char(')');
    return false;
}

void ScriptMaster::CompilerWarning(const ScriptLocation &, qint64, const QMap<QString, QString> &) {}

void ScriptMaster::RuntimeError(const ScriptRuntimeError &error)
{
    SystemLog::Write(QStringLiteral("Error: ") + error.Reason());
    LastError = error.Reason();
}

QString ScriptMaster::ScriptRow(ScriptContext &context, const DEZ_PrintKit::PrintBandRef &bandCopy,
                                const DictionaryRef &fields, qint64 counter, const DictionaryRef &itemsByUID)
{
    context.SetRow(bandCopy, fields, counter, itemsByUID);
    SetContext(&context);
    SetSource(bandCopy ? bandCopy->Script() : QString());
    if (Precompile(0)) {
        Run();
        return QString();
    }
    // A stop noticed during compiling must throw here, or it would be returned as a script error
    // of the band.
    throwIfStopped();
    return ErrorEntry(bandCopy ? bandCopy->BandType : QString(), bandCopy ? bandCopy->GroupBy : QString(), LastError);
}

QString ScriptMaster::ErrorEntry(const QString &bandType, const QString &groupBy, const QString &lastError)
{
    QString entry = bandType;
    // Group field "City" on a "Break" band gives "Break_City", so entries of different groups stay
    // apart; a "Detail" band gives just "Detail". The test ignores case, but the entry keeps the
    // band's own spelling.
    if (bandType.compare(QLatin1String("Break"), Qt::CaseInsensitive) == 0
        || bandType.compare(QLatin1String("Trailing"), Qt::CaseInsensitive) == 0)
        entry += QLatin1Char('_') + groupBy;
    return entry + QLatin1Char('\n') + lastError;
}

void ScriptMaster::AddErrorEntry(QStringList &entries, const QString &entry)
{
    // Texts compare without regard to case here as everywhere in the report kit.
    if (!entry.isEmpty() && !entries.contains(entry, Qt::CaseInsensitive))
        entries.append(entry);
}

QString ScriptMaster::ErrorMessage(const QStringList &entries)
{
    return entries.isEmpty() ? QString() : QStringLiteral("Script Error: ") + entries.join(QStringLiteral(", "));
}
