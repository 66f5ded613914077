/*
 * Checks that dialogs and other work asked for on any thread run on the main thread while the
 * caller waits for the result. DialogRecorder stands in for the user: it hands out queued answers
 * and keeps a record of each dialog. Worker calls need a running event loop on the main thread,
 * which runOnWorker provides; the quitting test leaves it out on purpose. Quitting is shared
 * state, so the tests that set it put it back through a ScopeGuard.
 */
#include "platform/DialogRecorder.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/MessageDialog.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Runs `work` on a worker thread while the main thread keeps its event loop
// going; returns when the worker has finished.
void runOnWorker(const std::function<void()> &work)
{
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so that the quit is handled inside exec() even when the work ends before the
        // loop has started. A direct quit() at that point would be lost and exec() would never
        // return.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The join keeps `loop` alive until the worker is done with it, and makes what the worker
    // wrote to plain captured variables visible to the caller.
    worker.join();
}

// Only the action button gets a caption here; the other two are just made visible and show up in
// the record with their default captions.
MessageDialog saveDialog()
{
    MessageDialog d;
    d.Title = QStringLiteral("Entries");
    d.Message = QStringLiteral("Save the entry?");
    d.Explanation = QStringLiteral("It has not been saved.");
    d.ActionButton.caption = QStringLiteral("Save");
    d.AlternateActionButton.visible = true;
    d.CancelButton.visible = true;
    d.Icon = MessageDialog::IconType::Caution;
    return d;
}

TEST(DialogTest, RecorderAnswersOnTheMainThread)
{
    DialogRecorder recorder;
    // Answers count the buttons: 0 is Action, 1 Alternate and 2 Cancel.
    recorder.PushAnswer(1);
    EXPECT_EQ(saveDialog().ShowModal(), MessageDialog::Result::Alternate);
    const DialogRecord r = recorder.Last();
    EXPECT_EQ(r.kind, QStringLiteral("MessageDialog"));
    EXPECT_EQ(r.message, QStringLiteral("Save the entry?"));
    EXPECT_EQ(r.explanation, QStringLiteral("It has not been saved."));
    EXPECT_EQ(r.buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
    EXPECT_EQ(r.icon, 1);
    EXPECT_TRUE(r.onMainThread);

    MessageBox(QStringLiteral("Could not open time.db: disk I/O error"));
    EXPECT_EQ(recorder.Count(), 2);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Could not open time.db: disk I/O error"));
    EXPECT_EQ(recorder.Last().buttons, QStringList{"OK"});
}

TEST(DialogTest, WorkerRequestsRunOnTheMainThreadAndWait)
{
    DialogRecorder recorder;
    recorder.PushAnswer(2);
    recorder.PushAnswer(0);
    // Each variable starts at a value other than the one expected below, so a call that never
    // assigned it fails the test.
    MessageDialog::Result first = MessageDialog::Result::Action;
    MessageDialog::Result second = MessageDialog::Result::Cancel;
    bool workerSawMainThread = true;
    runOnWorker([&] {
        workerSawMainThread = MainThread::IsMainThread();
        first = saveDialog().ShowModal();
        MessageBox(QStringLiteral("from the hook thread"));
        second = saveDialog().ShowModal();
    });
    EXPECT_FALSE(workerSawMainThread);
    EXPECT_EQ(first, MessageDialog::Result::Cancel);
    EXPECT_EQ(second, MessageDialog::Result::Action);
    const QList<DialogRecord> records = recorder.Records();
    ASSERT_EQ(records.size(), 3);
    for (const DialogRecord &r : records)
        EXPECT_TRUE(r.onMainThread) << r.message.toStdString();
    // Each call blocks until it is answered, so the records stand in the order of the calls.
    EXPECT_EQ(records[1].message, QStringLiteral("from the hook thread"));
}

TEST(DialogTest, MainThreadRunRethrowsInTheCallerAndRunsDirectlyOnMain)
{
    int ranOn = 0;
    EXPECT_TRUE(MainThread::Run([&] { ranOn = MainThread::IsMainThread() ? 1 : 2; }));
    EXPECT_EQ(ranOn, 1);  // no deadlock calling from the main thread itself

    bool caught = false;
    runOnWorker([&] {
        try {
            // The exception is thrown on the main thread and comes out of Run on the worker. It
            // has to be caught inside this lambda, as one leaving a std::thread ends the process.
            MainThread::Run([] { throw NilObjectException(QStringLiteral("nil window")); });
        } catch (const NilObjectException &e) {
            caught = e.Message() == QStringLiteral("nil window");
        }
    });
    EXPECT_TRUE(caught);
}

TEST(DialogTest, WorkerGivesUpWhenTheApplicationQuits)
{
    ScopeGuard reset([] { MainThread::SetQuitting(false); });
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    // The main thread runs no event loop here: the request can only end
    // through quitting.
    std::thread worker([&] { result = MainThread::Run([&] { ran = true; }) ? 1 : 0; });
    // This may come before or after the worker has made its request; Run must return false either
    // way.
    MainThread::SetQuitting(true);
    worker.join();
    EXPECT_EQ(result, 0);
    QCoreApplication::processEvents();  // an abandoned request must not run later
    EXPECT_FALSE(ran);

    DialogRecorder recorder;
    // No answer was queued, and the recorder then gives Action.
    EXPECT_EQ(saveDialog().ShowModal(), MessageDialog::Result::Action);  // main thread: still shown
    MessageDialog::Result fromWorker = MessageDialog::Result::Action;
    std::thread refused([&] { fromWorker = saveDialog().ShowModal(); });
    refused.join();
    EXPECT_EQ(fromWorker, MessageDialog::Result::Cancel);
    // Only the main thread's dialog was recorded; the worker got Cancel without one being shown.
    EXPECT_EQ(recorder.Count(), 1);
}

TEST(DialogTest, AboutToQuitSetsQuitting)
{
    ScopeGuard reset([] { MainThread::SetQuitting(false); });
    // The watch on the application is connected at its construction; a
    // worker's request changes nothing about it.
    runOnWorker([] { MainThread::Run([] {}); });
    // Without this check, a flag already set would let the last expectation pass by itself.
    ASSERT_FALSE(MainThread::Quitting());
    // Raises the signal without ending the application, which later tests still need.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(MainThread::Quitting());
}

}  // namespace
