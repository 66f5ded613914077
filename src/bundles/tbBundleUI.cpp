#include "bundles/tbBundleUI.h"

#include "bundles/tbBundleEngine.h"
#include "core/windows/InputBox.h"
#include "core/windows/tbLog.h"
#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

QMutex s_lock;
std::shared_ptr<tbBundleUI> s_current;

// The script dialogs open now, so the quit can answer them.
QList<QPointer<QDialog>> &OpenDialogs()
{
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

bool Abandoned(const std::atomic<bool> *cancel)
{
    return (cancel && cancel->load()) || MainThread::Quitting() || QCoreApplication::closingDown();
}

// Shared between the waiting thread and the queued work, so either may end first.
struct HandOff {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;

    bool GivenUp()
    {
        std::lock_guard<std::mutex> guard(lock);
        return abandoned;
    }
};

// The hand-offs whose work the main thread is doing now, innermost last: a
// dialog that work opens belongs to the last one.
std::vector<std::shared_ptr<HandOff>> &Served()
{
    static std::vector<std::shared_ptr<HandOff>> served;
    return served;
}

// Watches an open script dialog: the run's cancel and the quit close it, as
// its close box would, and so does its waiter giving up on it. The cancel
// flag alone is not enough: a run that gives up ends at once and clears its
// flag, and a watch that had not looked in the meantime kept the dialog of
// a run long over on the screen. Registered while it lives.
class DialogWatch {
public:
    DialogWatch(QDialog &dialog, const std::atomic<bool> *cancel)
        : m_dialog(&dialog)
        , m_handOff(Served().empty() ? nullptr : Served().back())
    {
        OpenDialogs().append(m_dialog);
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, &dialog, [this, cancel] {
            if ((Abandoned(cancel) || (m_handOff && m_handOff->GivenUp())) && m_dialog)
                m_dialog->reject();
        });
        m_timer.start();
    }
    ~DialogWatch() { OpenDialogs().removeAll(m_dialog); }

private:
    QPointer<QDialog> m_dialog;
    std::shared_ptr<HandOff> m_handOff;
    QTimer m_timer;
};

// Shows a script dialog without blocking the rest of the application (the
// tray's Quit, the other windows), and waits for the answer.
int RunWatched(QDialog &dialog, const std::atomic<bool> *cancel)
{
    if (Abandoned(cancel))
        return QDialog::Rejected;
    DialogWatch watch(dialog, cancel);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    loop.exec();
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}

// Texts set by the dialog's owner (the prompt, which names the bundle) are
// shown as they stand.
void MakeLabelsPlain(QWidget &dialog)
{
    for (QLabel *label : dialog.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

// What a script's message or input box shows of its text. A box sized to a
// text of megabytes froze the interface while it was laid out, and one of a
// few thousand lines stood taller than the screen with its buttons out of
// reach (an input box, modal, then held the whole application). A message's
// text is in the status line and the log as well.
QString ShownText(const QString &text)
{
    constexpr qsizetype kMaxCharacters = 1000;
    constexpr int kMaxLines = 20;
    qsizetype end = std::min(text.size(), kMaxCharacters);
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++breaks == kMaxLines) {
            end = i;
            break;
        }
    }
    if (end == text.size())
        return text;
    return text.left(end) + QStringLiteral("\n[cut: %1 characters]").arg(text.size());
}

// The dialogs themselves, always shown on the main thread.
class tbBundleDialogs : public tbBundleUI {
public:
    void MsgBox(const QString &text, const std::atomic<bool> *cancel) override
    {
        Ask ask;
        ask.cancel = cancel;
        ScriptMsgBox(text, ask);
    }

    QString Input(const QString &prompt, const QString &title, const std::atomic<bool> *cancel) override
    {
        Ask ask;
        ask.cancel = cancel;
        return ScriptInput(prompt, title, ask);
    }

    QString SaveFile(const QString &title, const QString &prompt, const QString &folder,
                     const QString &suggestedName, const std::atomic<bool> *cancel) override
    {
        Ask ask;
        ask.cancel = cancel;
        return ScriptSaveFile(title, prompt, folder, suggestedName, ask);
    }

    void ScriptMsgBox(const QString &text, Ask &ask) override
    {
        auto stop = std::make_shared<bool>(false);
        const QString title = MessageTitle(ask.bundleName);
        const bool showLog = ask.showLog;
        const std::atomic<bool> *cancel = ask.cancel;
        RunOnMainThread(
            [stop, text, title, showLog, cancel] {
                if (DialogRecorder *recorder = DialogRecorder::Active()) {
                    DialogRecord record;
                    record.kind = QStringLiteral("MessageDialog");
                    record.title = title;
                    record.message = text;
                    record.buttons = QStringList{QStringLiteral("OK"), StopCaption()};
                    record.onMainThread = MainThread::IsMainThread();
                    *stop = recorder->RecordButtonDialog(record) != 0;
                    return;
                }
                if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
                    SystemLog::Write(title + QStringLiteral(": ") + text);
                    return;
                }
                // The alert says what the bundle met: no report is asked for.
                if (showLog)
                    tbLog::Instance().ShowAndScrollToBottom(false);
                QMessageBox box;
                box.setWindowTitle(title);
                box.setIcon(QMessageBox::Information);
                box.setTextFormat(Qt::PlainText);
                box.setText(ShownText(text));
                QPushButton *stopButton = box.addButton(StopCaption(), QMessageBox::RejectRole);
                QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
                box.setDefaultButton(ok);
                box.setEscapeButton(ok);
                RunWatched(box, cancel);
                *stop = box.clickedButton() == stopButton;
            },
            cancel);
        ask.stop = *stop;
    }

    void ScriptAlert(const QString &text, Ask &ask) override
    {
        tbBundleEngine::Log(text);
        ask.showLog = true;
        ScriptMsgBox(text, ask);
    }

    QString ScriptInput(const QString &prompt, const QString &title, Ask &ask) override
    {
        auto answer = std::make_shared<QString>();
        auto stop = std::make_shared<bool>(false);
        const std::atomic<bool> *cancel = ask.cancel;
        RunOnMainThread(
            [answer, stop, prompt, title, cancel] {
                // The shared input box, with "Stop Bundle" beside its buttons
                // for as long as the script asks.
                InputBox &box = InputBox::Instance();
                QPushButton stopButton(StopCaption(), &box);
                stopButton.setAutoDefault(false);
                QObject::connect(&stopButton, &QPushButton::clicked, &box, [stop, &box] {
                    *stop = true;
                    box.reject();
                });
                PlaceBesideButtons placer(box, stopButton);
                DialogWatch watch(box, cancel);
                *answer = InputBox::ShowDialog5(
                    ShownText(prompt), title, QString(), nullptr, QStringLiteral("OK"));
                if (*stop)
                    answer->clear();
            },
            cancel);
        ask.stop = *stop;
        return *answer;
    }

    QString ScriptSaveFile(const QString &title, const QString &prompt, const QString &folder,
                           const QString &suggestedName, Ask &ask) override
    {
        auto answer = std::make_shared<QString>();
        auto stop = std::make_shared<bool>(false);
        const std::atomic<bool> *cancel = ask.cancel;
        RunOnMainThread(
            [answer, stop, title, prompt, folder, suggestedName, cancel] {
                QFileDialog dialog(nullptr, title, folder);
                // Our own dialog, so the prompt and "Stop Bundle" are there.
                dialog.setOption(QFileDialog::DontUseNativeDialog, true);
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setFileMode(QFileDialog::AnyFile);
                dialog.setLabelText(QFileDialog::FileName, prompt);
                // Replacing files is refused by the caller with its own message.
                dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
                MakeLabelsPlain(dialog);
                auto *stopButton = new QPushButton(StopCaption(), &dialog);
                stopButton->setAutoDefault(false);
                QObject::connect(stopButton, &QPushButton::clicked, &dialog, [stop, &dialog] {
                    *stop = true;
                    dialog.reject();
                });
                if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
                    grid->addWidget(stopButton, grid->rowCount(), 0);
                // Only a name: the folder is ours (the Documents folder).
                if (!suggestedName.isEmpty())
                    dialog.selectFile(QDir(folder).filePath(suggestedName));
                if (RunWatched(dialog, cancel) == QDialog::Accepted && !*stop && !dialog.selectedFiles().isEmpty())
                    *answer = dialog.selectedFiles().first();
            },
            cancel);
        ask.stop = *stop;
        return *answer;
    }

private:
    // Keeps a button added to the input box at the left of its button row,
    // wherever the box places its own buttons as it opens.
    class PlaceBesideButtons : public QObject {
    public:
        PlaceBesideButtons(InputBox &box, QPushButton &button) : m_box(box), m_button(button)
        {
            box.installEventFilter(this);
            Place();
        }
        ~PlaceBesideButtons() override { m_box.removeEventFilter(this); }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
                Place();
            return false;
        }

    private:
        void Place()
        {
            const QPushButton *cancel = m_box.cmdCancel();
            const int width = std::max(m_button.sizeHint().width(), 100);
            m_button.setGeometry(m_box.lblPrompt()->x(), cancel->y(), width, cancel->height());
            m_button.show();
        }
        InputBox &m_box;
        QPushButton &m_button;
    };
};

}  // namespace

tbBundleUI::~tbBundleUI() = default;

QString tbBundleUI::MessageTitle(const QString &bundleName)
{
    return QStringLiteral("Bundle \"") + bundleName + QStringLiteral("\"");
}

void tbBundleUI::ScriptAlert(const QString &text, Ask &)
{
    tbBundleEngine::Log(text, true);
}

void tbBundleUI::AnswerOpenDialogs()
{
    const QList<QPointer<QDialog>> open = OpenDialogs();
    for (const QPointer<QDialog> &dialog : open) {
        if (dialog)
            dialog->reject();
    }
}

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
            struct Serving {
                explicit Serving(const std::shared_ptr<HandOff> &handOff) { Served().push_back(handOff); }
                ~Serving() { Served().pop_back(); }
            } serving(state);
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
