#include "bundles/tbBundleScript.h"

#include "bundles/XojoScriptMessages.h"
#include "bundles/tbBundleEngine.h"
#include "bundles/tbBundleUI.h"
#include "platform/RuntimeException.h"

#include <QElapsedTimer>
#include <QStringList>

namespace {

const QString kEOL = QStringLiteral("\n");
constexpr qsizetype kMaxMessage = 4096;

// The script language's identifier characters.
bool IsWordCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool IsDeclareLine(const QString &trimmed)
{
    if (!trimmed.startsWith(QLatin1Char('#')))
        return false;
    return trimmed.section(QLatin1Char(' '), 0, 0).compare(QLatin1String("#declare"), Qt::CaseInsensitive) == 0;
}

}  // namespace

tbBundleScript::tbBundleScript()
{
    // A runaway script must not hold a thread or the interface for ever;
    // the cancel flag stops it sooner.
    SetInstructionBudget(200'000'000);
}

QString tbBundleScript::ReplaceWord(const QString &text, const QString &name, const QString &value)
{
    if (name.isEmpty())
        return text;
    const bool wordStart = IsWordCharacter(name.front());
    const bool wordEnd = IsWordCharacter(name.back());
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (;;) {
        qsizetype found = text.indexOf(name, pos, Qt::CaseInsensitive);
        while (found >= 0) {
            const qsizetype after = found + name.size();
            const bool leftOK = !wordStart || found == 0 || !IsWordCharacter(text.at(found - 1));
            const bool rightOK = !wordEnd || after >= text.size() || !IsWordCharacter(text.at(after));
            if (leftOK && rightOK)
                break;
            found = text.indexOf(name, found + 1, Qt::CaseInsensitive);
        }
        if (found < 0) {
            out.append(QStringView(text).mid(pos));
            return out;
        }
        out.append(QStringView(text).mid(pos, found - pos));
        out.append(value);
        pos = found + name.size();
    }
}

QString tbBundleScript::Prepare(const QString &source)
{
    QString text = source;
    const QStringList lines = source.split(kEOL);
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!IsDeclareLine(trimmed))
            continue;
        const QString name = trimmed.section(QLatin1Char(' '), 1, 1);
        if (name.isEmpty())
            throw RuntimeException(QStringLiteral("#declare without a name: ") + trimmed);
        // The value is the rest of the line after "#declare NAME ".
        const QString value = trimmed.mid(name.size() + 10);
        const qsizetype at = text.indexOf(trimmed, 0, Qt::CaseInsensitive);
        if (at >= 0)
            text.replace(at, trimmed.size(), QStringLiteral("// ") + trimmed);
        text = ReplaceWord(text, name, value);
    }
    text = ReplaceWord(text, QStringLiteral("kAny"), QStringLiteral("-1"));
    text = ReplaceWord(text, QStringLiteral("kNoError"), QStringLiteral("0"));
    text = ReplaceWord(text, QStringLiteral("kSilentError"), QStringLiteral("-1"));
    text = ReplaceWord(text, QStringLiteral("kError"), QStringLiteral("1"));
    return text;
}

void tbBundleScript::AppendResult(const QString &text)
{
    // The printed result is kept whole until the run ends: a script printing
    // in a loop filled gigabytes before its statement budget ran out, so it
    // counts against the run's memory like the script's own strings.
    if (!ChargeHostMemory(2 * (qint64(text.size()) + kEOL.size())))
        throw OutOfMemoryException(QStringLiteral("The script used more memory than it may"));
    Result += text + kEOL;
}

bool tbBundleScript::CompilerError(const ScriptLocation &location, qint64 code,
                                   const QMap<QString, QString> &details)
{
    ScriptError = true;
    ErrorMessage = QStringLiteral("Script compiler error ") + QString::number(code) + QStringLiteral(" at line ")
        + QString::number(location.Line) + QStringLiteral(" column ") + QString::number(location.Column)
        + QStringLiteral(": ") + XojoScriptMessages::ErrorCodeToString(code, details);
    tbBundleEngine::Log(ErrorMessage);
    return false;
}

void tbBundleScript::RuntimeError(const ScriptRuntimeError &error)
{
    ScriptError = true;
    // The message is the script's own text: kept to a log line's length.
    QString text = error.Message();
    if (text.size() > kMaxMessage)
        text = text.left(kMaxMessage) + QStringLiteral(" [cut: %1 characters]").arg(error.Message().size());
    ErrorMessage = text;
    QString message = QStringLiteral("Script runtime error ") + text + QStringLiteral(" at ");
    for (const QString &entry : error.Stack())
        message += QStringLiteral("    ") + entry + kEOL;
    tbBundleEngine::Log(message);
}

void tbBundleScript::Print(const QString &text)
{
    AppendResult(text);
}

QString tbBundleScript::Input(const QString &prompt)
{
    tbBundleUI::Ask ask;
    ask.bundleName = BundleName;
    ask.cancel = CancelFlag;
    QElapsedTimer waited;
    waited.start();
    const QString answer = tbBundleUI::Current()->ScriptInput(
        prompt, QStringLiteral("Bundle named '") + BundleName + QStringLiteral("'"), ask);
    // Time the user took to answer is not the script's.
    CreditTime(waited.elapsed());
    if (ask.stop && StopRun)
        StopRun();
    // A cancel that came while the script waited stops it here, even when it
    // came before the engine had started.
    if (CancelFlag && CancelFlag->load())
        Cancel();
    return answer;
}
