#include "bundles/tbTextDevice.h"

#include "bundles/tbBundleEngine.h"
#include "bundles/tbBundleUI.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

tbTextDevice::tbTextDevice() = default;

tbTextDevice::~tbTextDevice()
{
    Close();
}

void tbTextDevice::ReportFailure(const QString &reason)
{
    const QString eol = QStringLiteral("\n");
    tbBundleEngine::Log(QStringLiteral("File could not be created. ") + eol + eol + reason, true);
}

bool tbTextDevice::Open(const QString &suggestedName, const QString &bundleName, const std::atomic<bool> *cancel)
{
    const QString title = QStringLiteral("Bundle '") + bundleName + QStringLiteral("'");
    const QString prompt = QStringLiteral("The bundle '") + bundleName
        + QStringLiteral("' would like to save a file. Click Cancel to abort saving.");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (;;) {
        if (cancel && cancel->load())
            return false;
        const QString chosen = tbBundleUI::Current()->SaveFile(title, prompt, documents, suggestedName, cancel);
        if (chosen.isEmpty())
            return false;
        if (QFileInfo::exists(chosen) || QFileInfo(chosen).isSymLink()) {
            ReportFailure(QStringLiteral(
                "Bundle scripts are not allowed to replace files. Please try again and enter a new filename."));
            continue;
        }
        File = chosen;
        auto stream = std::make_unique<QFile>(chosen);
        // NewOnly: a file that appeared since the check is not replaced either.
        if (!stream->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QString message = stream->errorString();
            ReportFailure(message.isEmpty() ? QStringLiteral("Unknown error") : message);
            return false;
        }
        Stream = std::move(stream);
        return true;
    }
}

void tbTextDevice::WriteLn(const QString &text)
{
    if (!Stream)
        return;
    Stream->write((text + QStringLiteral("\n")).toUtf8());
    Stream->flush();
}

void tbTextDevice::Close()
{
    if (Stream)
        Stream->close();
    Stream.reset();
    File.clear();
}
