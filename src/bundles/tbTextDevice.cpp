#include "bundles/tbTextDevice.h"

#include "bundles/tbBundleEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

tbTextDevice::tbTextDevice() = default;

tbTextDevice::~tbTextDevice()
{
    Close();
}

QString tbTextDevice::SuggestedFileName(const QString &text)
{
    QString name = text.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    return name.mid(dots);
}

void tbTextDevice::ReportFailure(const QString &reason, tbBundleUI::Ask &ask)
{
    const QString eol = QStringLiteral("\n");
    const QString message = QStringLiteral("File could not be created. ") + eol + eol + reason;
    tbBundleUI::Current()->ScriptAlert(message, ask);
    StopRequested = StopRequested || ask.stop;
}

bool tbTextDevice::Open(const QString &suggestedName, const QString &bundleName, const std::atomic<bool> *cancel)
{
    const QString title = QStringLiteral("Bundle '") + bundleName + QStringLiteral("'");
    const QString prompt = QStringLiteral("The bundle '") + bundleName
        + QStringLiteral("' would like to save a file. Click Cancel to abort saving.");
    // A home without its Documents folder (a fresh account, a minimal
    // desktop) would have the dialog offer a file in a folder that is not
    // there, and refuse it only once chosen.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QFileInfo(documents).isDir())
        documents = QDir::homePath();
    const QString suggested = SuggestedFileName(suggestedName);
    tbBundleUI::Ask ask;
    ask.bundleName = bundleName;
    ask.cancel = cancel;
    for (;;) {
        if ((cancel && cancel->load()) || StopRequested)
            return false;
        const QString chosen = tbBundleUI::Current()->ScriptSaveFile(title, prompt, documents, suggested, ask);
        StopRequested = ask.stop;
        if (chosen.isEmpty() || StopRequested)
            return false;
        if (QFileInfo::exists(chosen) || QFileInfo(chosen).isSymLink()) {
            ReportFailure(QStringLiteral(
                              "Bundle scripts are not allowed to replace files. Please try again and enter a new filename."),
                          ask);
            continue;
        }
        File = chosen;
        auto stream = std::make_unique<QFile>(chosen);
        // NewOnly: a file that appeared since the check is not replaced either.
        if (!stream->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QString message = stream->errorString();
            ReportFailure(message.isEmpty() ? QStringLiteral("Unknown error") : message, ask);
            return false;
        }
        Stream = std::move(stream);
        Written = 0;
        return true;
    }
}

bool tbTextDevice::WriteLn(const QString &text)
{
    if (!Stream)
        return false;
    const QByteArray line = (text + QStringLiteral("\n")).toUtf8();
    if (Written + line.size() > kMaxBytes) {
        if (!m_limitReported) {
            m_limitReported = true;
            tbBundleEngine::Log(QStringLiteral("[Script] Refused to write past %1 MB to the file ").arg(kMaxBytes >> 20)
                                + File);
        }
        return false;
    }
    const qint64 done = Stream->write(line);
    Stream->flush();
    if (done > 0)
        Written += done;
    return done == line.size();
}

void tbTextDevice::Close()
{
    if (Stream)
        Stream->close();
    Stream.reset();
    File.clear();
}
