#include "platform/OpenFileDialog.h"

#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

QString OpenFileDialog::Ask(const QString &title, const QString &prompt, const QString &fileType, QWidget *parent)
{
    QString result;
    QPointer<QWidget> guardedParent(parent);
    const bool ran = MainThread::Run([&] {
        if (DialogRecorder *recorder = DialogRecorder::Active()) {
            DialogRecord record;
            record.kind = QStringLiteral("OpenFileDialog");
            record.title = title;
            record.message = prompt;
            record.explanation = fileType;
            record.buttons = QStringList{QStringLiteral("Open"), QStringLiteral("Cancel")};
            record.onMainThread = MainThread::IsMainThread();
            result = recorder->RecordTextDialog(record);
            return;
        }
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        // The platform's dialog has one caption line; the prompt goes there
        // after the title so that neither is lost.
        const QString caption = prompt.isEmpty() ? title : title + QStringLiteral(": ") + prompt;
        result = QFileDialog::getOpenFileName(guardedParent.data(), caption, QDir::homePath(), fileType);
    });
    if (!ran)
        SystemLog::Write(QStringLiteral("Open dialog not shown (the application is quitting): ") + title);
    return result;
}
