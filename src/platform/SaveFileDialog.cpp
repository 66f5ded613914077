#include "platform/SaveFileDialog.h"

#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

QString SaveFileDialog::Ask(const QString &title, const QString &suggestedName, const QString &fileType,
                            QWidget *parent)
{
    QString result;
    QPointer<QWidget> guardedParent(parent);
    const bool ran = MainThread::Run([&] {
        if (DialogRecorder *recorder = DialogRecorder::Active()) {
            DialogRecord record;
            record.kind = QStringLiteral("SaveFileDialog");
            record.title = title;
            record.message = suggestedName;
            record.explanation = fileType;
            record.buttons = QStringList{QStringLiteral("Save"), QStringLiteral("Cancel")};
            record.onMainThread = MainThread::IsMainThread();
            result = recorder->RecordTextDialog(record);
            return;
        }
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        // A suggestion with a folder of its own starts there.
        const QString start =
            QDir::isAbsolutePath(suggestedName) ? suggestedName : QDir::homePath() + QLatin1Char('/') + suggestedName;
        result = QFileDialog::getSaveFileName(guardedParent.data(), title, start, fileType);
    });
    if (!ran)
        SystemLog::Write(QStringLiteral("Save dialog not shown (the application is quitting): ") + title);
    return result;
}
