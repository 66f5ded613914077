/*
 * Asks for consent before a text is posted, by one of two routes that both return true for Send.
 * An active DialogRecorder answers from a record of the dialog; otherwise a modal dialog blocks in
 * exec until the user closes it.
 */
#include "services/ReportPreview.h"

#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool ReportPreview::Confirm(const QString &title, const QString &text, QWidget *parent)
{
    const QString send = QStringLiteral("Send");
    const QString cancel = QStringLiteral("Cancel");
    if (DialogRecorder *recorder = DialogRecorder::Active()) {
        DialogRecord record;
        record.kind = QStringLiteral("ReportPreview");
        record.title = title;
        record.message = text;
        record.buttons = QStringList{send, cancel};
        record.onMainThread = MainThread::IsMainThread();
        // Answer 0 is Send, the first of the recorded buttons, so their order matters; 1, Cancel,
        // gives false.
        return recorder->RecordButtonDialog(record) == 0;
    }
    // The dialog is on the stack and owns its widgets, so they go with it on return.
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.resize(640, 480);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("This is the text that will be sent:"), &dialog));
    auto *view = new QPlainTextEdit(&dialog);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(text);
    layout->addWidget(view);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *sendButton = buttons->addButton(send, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    sendButton->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Closing the window or pressing Escape rejects the dialog, so it counts as Cancel.
    return dialog.exec() == QDialog::Accepted;
}
