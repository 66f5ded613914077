/*
 * Asks for one existing file and returns its path. Inside MainThread::Run an installed recorder
 * supplies the path, a process without a QApplication leaves it empty, and otherwise a QFileDialog
 * runs. The caller waits meanwhile, so the lambda can fill the local result by reference.
 */
#include "platform/OpenFileDialog.h"

#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

QString OpenFileDialog::Ask(const QString &title, const QString &prompt, const QString &fileType, QWidget *parent)
{
    QString result;
    // The parent may be destroyed while the request is queued; the pointer is then null and the
    // dialog opens without one.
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
        QFileDialog dialog(guardedParent.data(), title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(fileType);
        if (!prompt.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
        dialog.setWindowTitle(prompt.isEmpty() ? title : title + QStringLiteral(" \u2014 ") + prompt);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            result = dialog.selectedFiles().first();
    });
    // Only a refused request is logged; a cancelled dialog and a missing GUI return the same empty
    // path silently.
    if (!ran)
        SystemLog::Write(QStringLiteral("Open dialog not shown (the application is quitting): ") + title);
    return result;
}
