#include "bundles/tbBundleUI.h"

#include "core/InputBox.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMutex>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

QMutex s_lock;
std::shared_ptr<tbBundleUI> s_current;

// The dialogs themselves, always shown on the main thread.
class tbBundleDialogs : public tbBundleUI {
public:
    void MsgBox(const QString &text, const std::atomic<bool> *cancel) override
    {
        RunOnMainThread([text] { ::MessageBox(text); }, cancel);
    }

    QString Input(const QString &prompt, const QString &title, const std::atomic<bool> *cancel) override
    {
        auto answer = std::make_shared<QString>();
        if (!RunOnMainThread(
                [answer, prompt, title] {
                    *answer = InputBox::ShowDialog5(prompt, title, QString(), nullptr, QStringLiteral("OK"));
                },
                cancel))
            return QString();
        return *answer;
    }

    QString SaveFile(const QString &title, const QString &prompt, const QString &folder,
                     const QString &suggestedName, const std::atomic<bool> *cancel) override
    {
        auto answer = std::make_shared<QString>();
        if (!RunOnMainThread(
                [answer, title, prompt, folder, suggestedName] {
                    QFileDialog dialog(nullptr, title, folder);
                    dialog.setAcceptMode(QFileDialog::AcceptSave);
                    dialog.setFileMode(QFileDialog::AnyFile);
                    dialog.setLabelText(QFileDialog::FileName, prompt);
                    // Replacing files is refused by the caller with its own message.
                    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
                    dialog.selectFile(suggestedName);
                    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                        *answer = dialog.selectedFiles().first();
                },
                cancel))
            return QString();
        return *answer;
    }
};

// Shared between the waiting thread and the queued work, so either may end first.
struct HandOff {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
};

}  // namespace

tbBundleUI::~tbBundleUI() = default;

std::shared_ptr<tbBundleUI> tbBundleUI::Current()
{
    QMutexLocker locker(&s_lock);
    if (!s_current)
        s_current = std::make_shared<tbBundleDialogs>();
    return s_current;
}

void tbBundleUI::SetCurrent(std::shared_ptr<tbBundleUI> ui)
{
    QMutexLocker locker(&s_lock);
    s_current = std::move(ui);
}

bool tbBundleUI::RunOnMainThread(std::function<void()> work, const std::atomic<bool> *cancel)
{
    auto *app = QCoreApplication::instance();
    if (!app || MainThread::Quitting() || (cancel && cancel->load()))
        return false;
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    auto state = std::make_shared<HandOff>();
    // Posted, not invoked: the work and its captures go on the main thread,
    // after it ran, never on this one.
    const bool posted = MainThread::Post(
        [state, cancel, work = std::move(work)] {
            {
                std::lock_guard<std::mutex> guard(state->lock);
                if (state->abandoned)
                    return;
                // The waiter is still there, so its flag is too. A main thread
                // that has cancelled the run and serves events while it waits
                // for it to end must not put up the dialog after all.
                if ((cancel && cancel->load()) || MainThread::Quitting()) {
                    state->abandoned = true;
                    state->done.notify_all();
                    return;
                }
            }
            work();
            std::lock_guard<std::mutex> guard(state->lock);
            state->finished = true;
            state->done.notify_all();
        });
    if (!posted)
        return false;

    std::unique_lock<std::mutex> guard(state->lock);
    while (!state->finished && !state->abandoned) {
        // A main thread that waits for this thread serves its events, so this
        // wait cannot deadlock; it wakes now and then to notice a cancel or
        // the quit.
        state->done.wait_for(guard, std::chrono::milliseconds(100));
        if (state->finished)
            break;
        if ((cancel && cancel->load()) || MainThread::Quitting()
            || QCoreApplication::closingDown()) {
            state->abandoned = true;
            return false;
        }
    }
    return state->finished;
}
