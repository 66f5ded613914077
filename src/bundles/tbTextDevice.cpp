#include "bundles/tbTextDevice.h"

#include "bundles/tbBundleEngine.h"
#include "platform/CheckedSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

tbTextDevice::tbTextDevice() = default;

// A device left open to the end is one whose run never finished: its file
// goes unsaved, as the new file's own destructor sees to.
tbTextDevice::~tbTextDevice() = default;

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
        auto stream = std::make_unique<CheckedSaveFile>(chosen);
        // A file that appears since the check, or while this one is
        // written, is not replaced either.
        stream->SetNewOnly(true);
        if (!stream->Open()) {
            const QString message = stream->ErrorString();
            ReportFailure(message.isEmpty() ? QStringLiteral("Unknown error") : message, ask);
            return false;
        }
        Stream = std::move(stream);
        Written = 0;
        return true;
    }
}

QString tbTextDevice::NotSaved(const QString &reason) const
{
    // Shown in a box as well, like "File could not be created.": no log tag.
    return QStringLiteral("The file ") + File + QStringLiteral(" was not saved: ") + reason;
}

bool tbTextDevice::WriteLn(const QString &text)
{
    if (!Stream || m_failed)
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
    if (!Stream->Write(line)) {
        // The lines already written would make a file that ends before the
        // script's last line, or (with room again later) one with a line
        // missing inside: none is kept, and the space goes back at once.
        m_failed = true;
        tbBundleEngine::Tell(NotSaved(Stream->ErrorString()));
        Stream->Cancel();
        return false;
    }
    Written += line.size();
    return true;
}

bool tbTextDevice::Close()
{
    bool saved = !m_failed;
    if (Stream && !m_failed && !Stream->Commit()) {
        saved = false;
        tbBundleEngine::Tell(NotSaved(Stream->ErrorString()));
    }
    Stream.reset();
    File.clear();
    return saved;
}
