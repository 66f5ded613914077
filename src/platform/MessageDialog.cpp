/*
 * Shows a message with up to three buttons and turns the answer into a Result. ShowModal carries
 * the call to the main thread, where showOnMainThread takes one of three ways: an installed
 * recorder answers, a process without a QApplication logs the text and gets Cancel, and otherwise
 * a QMessageBox runs. The fields are read there while the caller waits, so they must not change
 * during the call.
 */
#include "platform/MessageDialog.h"

#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

MessageDialog::MessageDialog() = default;

MessageDialog::Result MessageDialog::ShowModal(QWidget *parent) const
{
    // Stays Cancel when Run refuses the work. The lambda may write here by reference because Run
    // returns only once started work has ended.
    Result result = Result::Cancel;
    // A parent widget lives on the main thread; only its guarded pointer
    // crosses over, so a window closed meanwhile is not used.
    QPointer<QWidget> guardedParent(parent);
    if (!MainThread::Run([&] { result = showOnMainThread(guardedParent.data()); }))
        SystemLog::Write(QStringLiteral("Message not shown (the application is quitting): %1 %2").arg(Message, Explanation));
    return result;
}

MessageDialog::Result MessageDialog::showOnMainThread(QWidget *parent) const
{
    const Button *buttons[] = {&ActionButton, &AlternateActionButton, &CancelButton};
    if (DialogRecorder *recorder = DialogRecorder::Active()) {
        DialogRecord record;
        record.kind = QStringLiteral("MessageDialog");
        record.title = Title;
        record.message = Message;
        record.explanation = Explanation;
        for (const Button *b : buttons)
            if (b->visible)
                record.buttons << b->caption;
        record.icon = int(Icon);
        record.onMainThread = MainThread::IsMainThread();
        const int answer = recorder->RecordButtonDialog(record);
        // Answers count positions in the full button array, hidden ones included: with only action
        // and cancel visible, cancel is still 2, though record.buttons holds it at index 1. Any
        // number but 1 and 2 means action.
        return answer == 1 ? Result::Alternate : answer == 2 ? Result::Cancel : Result::Action;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // No GUI to show it on: the text still reaches someone.
        SystemLog::Write(QStringLiteral("Message: %1 %2").arg(Message, Explanation));
        return Result::Cancel;
    }

    QMessageBox box(parent);
    box.setWindowTitle(Title.isEmpty() ? QCoreApplication::applicationName() : Title);
    if (PlainText)
        box.setTextFormat(Qt::PlainText);
    box.setText(Message);
    box.setInformativeText(Explanation);
    if (PlainText) {
        // The label is found by Qt's internal object name and is created by setInformativeText, so
        // the search must follow that call; without an explanation there may be none.
        if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(Qt::PlainText);
    }
    switch (Icon) {
    case IconType::Note: box.setIcon(QMessageBox::Information); break;
    case IconType::Caution: box.setIcon(QMessageBox::Warning); break;
    case IconType::Stop: box.setIcon(QMessageBox::Critical); break;
    case IconType::Question: box.setIcon(QMessageBox::Question); break;
    case IconType::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    QPushButton *action = nullptr;
    QPushButton *alternate = nullptr;
    QPushButton *cancel = nullptr;
    if (CancelButton.visible)
        cancel = box.addButton(CancelButton.caption, QMessageBox::RejectRole);
    if (AlternateActionButton.visible)
        alternate = box.addButton(AlternateActionButton.caption, QMessageBox::DestructiveRole);
    if (ActionButton.visible || (!cancel && !alternate))
        action = box.addButton(ActionButton.caption.isEmpty() ? QStringLiteral("OK") : ActionButton.caption,
                               QMessageBox::AcceptRole);
    if (action)
        box.setDefaultButton(action);
    QPushButton *escape = cancel ? cancel : EscapePressesAction ? action : nullptr;
    box.setEscapeButton(escape);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // Closing the box may leave clicked null, and a button never added is null too; without the
    // first test the two would match.
    if (clicked && clicked == action)
        return Result::Action;
    if (clicked && clicked == alternate)
        return Result::Alternate;
    return Result::Cancel;
}
