#include "browser/entries/EntryPublishRun.h"

#include "bundles/tbBundleThread.h"
#include "bundles/wBundle.h"
#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/windows/tbLog.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"

#include <QLabel>

EntryPublishRun *EntryPublishRun::Start(const tbBundleRef &bundle, const tbHookRun &bind, const QString &note)
{
    auto *run = new EntryPublishRun();
    run->m_note = note;
    run->m_thread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("entry:publish"), false, QString(), bind);
    connect(run->m_thread.get(), &QThread::finished, run, [run] { run->Finish(); }, Qt::QueuedConnection);

    auto *window = new wBundle();
    // The window lives until its own countdown (or the user) closes it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Named after the bundle, as every hook run's progress window is.
    window->Label1->setText(bundle->Name() + QStringLiteral("::entry:publish"));
    window->BundleThread = run->m_thread;
    run->m_window = window;
    run->m_thread->start();
    return run;
}

wBundle *EntryPublishRun::ProgressWindow() const
{
    return m_window.data();
}

void EntryPublishRun::Finish()
{
    const tbHookOutcome outcome = m_thread->Outcome();
    // A run the quit cut off is reported by the quit.
    if (!(outcome.Cancelled && m_thread->StoppedAtQuit()))
        Report(outcome, m_note);
    emit Finished();
    deleteLater();
}

namespace {
// A cause longer than this (a script's own error text) is cut in the box;
// the log has it whole.
constexpr qsizetype kMaxCause = 500;
}  // namespace

void EntryPublishRun::Report(const tbHookOutcome &outcome, const QString &note)
{
    const auto withNote = [&note](const QString &message) {
        return note.isEmpty() ? message : message + QStringLiteral("\n\n") + note;
    };
    // Which bundle failed and why, under the pointer to the log: the box is
    // all many users read.
    const auto withCause = [&outcome](const QString &message, const QString &otherwise) {
        if (outcome.BundleName.isEmpty())
            return message;
        QString cause = outcome.Failure.isEmpty() ? otherwise : QStringLiteral(": ") + outcome.Failure;
        if (cause.size() > kMaxCause)
            cause = cause.left(kMaxCause) + QStringLiteral("...");
        else if (!cause.endsWith(QLatin1Char('.')))
            cause += QLatin1Char('.');
        return message + QStringLiteral("\n\nBundle \"") + outcome.BundleName + QLatin1Char('"') + cause;
    };
    // The bundle has logged and shown why it did not run.
    if (outcome.Status == tbHookStatus::Refused || !App().Engine)
        return;
    Engine &engine = *App().Engine;
    // A run that ends as the application quits is only logged: no window or
    // message box comes up at quit.
    const bool quitting = MainThread::Quitting();
    if (outcome.ScriptError || outcome.ExitCode == 1) {
        const QString message =
            QStringLiteral("One or more errors occurred. Please see the application log for more details.");
        if (quitting) {
            engine.Log(QStringLiteral("APP"), message, false);
            return;
        }
        // The bundle failed, not the application: the log window shows why
        // without asking for a report to its makers.
        tbLog::Instance().ShowAndScrollToBottom(false);
        if (!outcome.MsgBoxShown)
            MessageBox(withNote(withCause(message, QStringLiteral(" reported an error"))));
    } else if (outcome.ExitCode == 0) {
        engine.Log(QStringLiteral("APP"), QStringLiteral("Publishing complete."), false);
        if (!quitting)
            MessageBox(withNote(QStringLiteral("Publishing complete.")));
    } else if (outcome.ExitCode == -1) {
        engine.Log(QStringLiteral("APP"), QStringLiteral("Publishing aborted by user or script."), false);
    } else {
        const QString message =
            QStringLiteral("An unknown error occurred. Please see the application log for more details.");
        if (!quitting)
            tbLog::Instance().ShowAndScrollToBottom(false);
        engine.Log(QStringLiteral("APP"), message, false);
        if (!quitting && !outcome.MsgBoxShown)
            MessageBox(withNote(
                withCause(message, QStringLiteral(" ended with exit code ") + QString::number(outcome.ExitCode))));
    }
}
