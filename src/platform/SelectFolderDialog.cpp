/*
 * Puts the folder question to the main thread and returns the answer, taken from the active
 * recorder or else from Qt's dialog, which starts at the home folder.
 */
#include "platform/SelectFolderDialog.h"

#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

QString SelectFolderDialog::Ask(const QString &prompt, QWidget *parent)
{
    QString result;
    // The parent may be destroyed before the main thread gets to the question; the pointer is then
    // null and the dialog opens without a parent.
    QPointer<QWidget> guardedParent(parent);
    const bool ran = MainThread::Run([&] {
        if (DialogRecorder *recorder = DialogRecorder::Active()) {
            DialogRecord record;
            record.kind = QStringLiteral("SelectFolderDialog");
            record.message = prompt;
            record.buttons = QStringList{QStringLiteral("Choose"), QStringLiteral("Cancel")};
            record.onMainThread = MainThread::IsMainThread();
            result = recorder->RecordTextDialog(record);
            return;
        }
        // Widgets need a QApplication; without one the result stays empty, the same as a cancelled
        // dialog.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        result = QFileDialog::getExistingDirectory(guardedParent.data(), prompt, QDir::homePath());
    });
    if (!ran)
        SystemLog::Write(QStringLiteral("Folder dialog not shown (the application is quitting): ") + prompt);
    return result;
}
