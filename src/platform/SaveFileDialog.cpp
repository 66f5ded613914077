/*
 * Gets a save path from the user, or from an active recorder in the user's place. One lambda
 * handed to the main thread does the work and writes its answer into a local of the calling
 * function, which returns it once the run is over.
 */
#include "platform/SaveFileDialog.h"

#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

QString SaveFileDialog::Ask(const QString &title, const QString &suggestedName, const QString &fileType,
                            QWidget *parent, const QString &prompt)
{
    QString result;
    // The parent may be destroyed before the lambda runs; this pointer then reads null and the
    // dialog opens without a parent.
    QPointer<QWidget> guardedParent(parent);
    const bool ran = MainThread::Run([&] {
        // Comes before the QApplication check, so a recorded dialog needs no widgets.
        if (DialogRecorder *recorder = DialogRecorder::Active()) {
            DialogRecord record;
            record.kind = QStringLiteral("SaveFileDialog");
            // The title as the window shows it, with the prompt.
            record.title = prompt.isEmpty() ? title : title + QStringLiteral(" \u2014 ") + prompt;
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
        // For "a.txt" and the home folder /home/u, start is /home/u/a.txt: Qt opens the folder and
        // fills in the name.
        QFileDialog dialog(guardedParent.data(), title, start, fileType);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's dialog has no prompt line of its own: the title carries it.
        if (!prompt.isEmpty())
            dialog.setWindowTitle(title + QStringLiteral(" \u2014 ") + prompt);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            result = dialog.selectedFiles().first();
    });
    // The caller gets an empty string, just as after a cancel; only the log tells the two apart.
    if (!ran)
        SystemLog::Write(QStringLiteral("Save dialog not shown (the application is quitting): ") + title);
    return result;
}
