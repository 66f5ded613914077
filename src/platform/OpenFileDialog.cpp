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
        // Qt's file dialog has no separate prompt line; the prompt becomes
        // the label of its accept button's field.
        QFileDialog dialog(guardedParent.data(), title, QDir::homePath(), fileType);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (!prompt.isEmpty())
            dialog.setLabelText(QFileDialog::FileName, prompt);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            result = dialog.selectedFiles().first();
    });
    if (!ran)
        SystemLog::Write(QStringLiteral("Open dialog not shown (the application is quitting): ") + title);
    return result;
}
