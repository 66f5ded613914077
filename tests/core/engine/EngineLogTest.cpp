/*
 * Checks what the engine's log stores, shows and hands out, under a fixed clock and with message
 * boxes recorded instead of shown to a user. SetUp creates a new engine for each test; lines go in
 * through Log and come back through AppLog, AppLogCount, the log window or the recorded boxes. The
 * window is reached through tbLog, where Existing tells whether there is one yet and Instance
 * gives it. Three of the tests log from threads other than the main one, so they also depend on
 * Log and AppLog working side by side.
 */
#include "core/CoreDialogAnswers.h"
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"

#include "core/windows/tbLog.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class EngineLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the engine exists, so a time read while it is being created is already
        // the fixed one.
        clock.Install();
        EngineTestHelper::Create();
    }
    void TearDown() override { EngineTestHelper::Stop(); }
    Engine &engine() { return *App().Engine; }

    // Hour, minute, second, month and day have one digit each, so the expected stamps also prove
    // the zero padding: 8:05:03 has to come out as 08:05:03.
    FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(8, 5, 3))};
    CoreDialogAnswers dialogs;
};

TEST_F(EngineLogTest, LinesCarryTheTimeStampAndBadStreamsAreMarked)
{
    struct Case {
        const char *stream;
        const char *message;
        QStringList lines;
    };
    // An empty message still gives a line, the stamp with its trailing space. The stream name is
    // compared without regard to case, so "app" passes. An unknown stream adds an error line in
    // front, spelled as the caller spelled it, and the message is logged all the same. A message
    // with a line feed stays one entry of the list.
    const Case cases[] = {
        {"APP", "", {"[2026-03-09 08:05:03] "}},
        {"app", "lower case counts", {"[2026-03-09 08:05:03] lower case counts"}},
        {"SQL", "m", {"[2026-03-09 08:05:03] ERROR: Bad Log Stream SQL", "[2026-03-09 08:05:03] m"}},
        {"Sql", "two\nlines", {"[2026-03-09 08:05:03] ERROR: Bad Log Stream Sql", "[2026-03-09 08:05:03] two\nlines"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stream);
        // The log grows from case to case, so only the lines added after this count are compared.
        const qsizetype before = engine().AppLogCount();
        engine().Log(QString::fromUtf8(c.stream), QString::fromUtf8(c.message), false);
        EXPECT_EQ(engine().AppLog().mid(before), c.lines);
    }
    // With the last argument of Log false, even a bad stream neither shows a box nor creates the
    // log window.
    EXPECT_TRUE(dialogs.Shown().isEmpty());
    EXPECT_EQ(tbLog::Existing(), nullptr);
}

TEST_F(EngineLogTest, ShownLineOpensTheLogWithItsNoticeOnceAndShowsTheMessageAlone)
{
    engine().Log(QStringLiteral("APP"), QStringLiteral("first problem"), true);
    engine().Log(QStringLiteral("APP"), QStringLiteral("second problem"), true);
    EXPECT_EQ(dialogs.Shown(), (QStringList{"first problem", "second problem"}));
    ASSERT_NE(tbLog::Existing(), nullptr);
    QStringList messages;
    // The stamp "[2026-03-09 08:05:03] " takes 22 characters: 19 for date and time, two brackets
    // and a space.
    for (const QString &line : engine().AppLog())
        messages.append(line.mid(22));
    // The notice fills entries 1 to 10, after the first message and before the second, which does
    // not bring it again. Entry 7 is compared with itself here, so only its place counts; the next
    // check looks at its form. value(7) gives an empty string for a shorter list, where an index
    // would be out of range.
    EXPECT_EQ(messages, (QStringList{"first problem", "", "", QString(40, QLatin1Char('*')),
                                     "   The application has run into an unexpected error.", "",
                                     "   Please send the full contents of this window to:",
                                     messages.value(7), QString(40, QLatin1Char('*')), "", "", "second problem"}));
    EXPECT_TRUE(messages.value(7).startsWith(QStringLiteral("   ")) && messages.value(7).contains(QLatin1Char('@')));
    // The window shows the whole log, each line ended by a line feed.
    EXPECT_TRUE(tbLog::Existing()->txtLog()->toPlainText().endsWith(QStringLiteral("] second problem\n")));
    tbLog::Existing()->close();
}

// New lines arrive (the refresh timer, an activation) while the user reads
// the middle of the log with a few words selected: both stay where they were,
// unless "Auto scroll" asks for the end.
TEST_F(EngineLogTest, NewLinesLeaveTheViewAndTheSelectionWhereTheUserLeftThem)
{
    for (int i = 0; i < 300; ++i)
        engine().Log(QStringLiteral("APP"), QStringLiteral("line %1").arg(i), false);
    tbLog &log = tbLog::Instance();
    log.resize(500, 300);
    log.RenderLog();
    QPlainTextEdit *text = log.txtLog();
    QScrollBar *bar = text->verticalScrollBar();
    // Half of the range has to lie clear of both ends, or staying in place could not be told from
    // sticking to the top or the bottom.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(bar->maximum() / 2);
    const int readingAt = bar->value();
    QTextCursor selection(text->document());
    const int from = text->toPlainText().indexOf(QStringLiteral("line 150"));
    ASSERT_GE(from, 0);
    selection.setPosition(from);
    selection.setPosition(from + 8, QTextCursor::KeepAnchor);
    text->setTextCursor(selection);
    // Setting the cursor can scroll the view to it, so the reading position is set once more.
    bar->setValue(readingAt);

    for (const bool byActivation : {false, true}) {
        engine().Log(QStringLiteral("APP"), QStringLiteral("appended"), false);
        if (byActivation) {
            QEvent activation(QEvent::ActivationChange);
            // sendEvent returns only after the window has handled the event, so the render that
            // follows comes on top of whatever the activation did.
            QCoreApplication::sendEvent(&log, &activation);
            log.RenderLog();
        } else {
            // What the refresh timer runs every ten seconds.
            log.RenderLog();
        }
        EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("] appended\n")));
        EXPECT_EQ(bar->value(), readingAt) << byActivation;
        EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("line 150")) << byActivation;
    }

    log.chkAutoScroll()->setChecked(true);
    engine().Log(QStringLiteral("APP"), QStringLiteral("followed"), false);
    log.RenderLog();
    // With the box checked the end wins over the reading position held until now.
    EXPECT_EQ(bar->value(), bar->maximum());
    log.close();
}

TEST_F(EngineLogTest, ShowingFromAWorkerAppendsThereAndShowsOnTheMainThread)
{
    // Atomic: the join below is QThread's, which ThreadSanitizer cannot see.
    std::atomic<bool> done{false};
    QThread *worker = QThread::create([&] {
        engine().Log(QStringLiteral("APP"), QStringLiteral("from a worker"), true);
        // Reached only once Log has returned, so the flag proves that the shown box let the worker
        // go on.
        done.store(true);
    });
    // The rounds below wait 10 ms each, so a worker that never gets its answer ends the test after
    // about ten seconds instead of hanging it.
    worker->start();
    // The worker waits for the main thread to show the box; let the main thread
    // serve it (bounded: the worker only needs one queued call).
    for (int i = 0; i < 1000 && !worker->wait(10); ++i)
        QCoreApplication::processEvents();
    // Destroying a QThread that still runs aborts the process; leaving the test here keeps the
    // delete below from being reached in that case.
    ASSERT_TRUE(worker->isFinished());
    delete worker;
    EXPECT_TRUE(done.load());
    ASSERT_EQ(dialogs.Records().size(), 1);
    EXPECT_TRUE(dialogs.Records()[0].onMainThread);
    EXPECT_EQ(dialogs.Shown(), QStringList{QStringLiteral("from a worker")});
    EXPECT_NE(tbLog::Existing(), nullptr);
}

TEST_F(EngineLogTest, LinesFromManyThreadsAreNeverTorn)
{
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t)
        threads.append(QThread::create([this, t] {
            // X0 to X3 are no known streams, so each call writes two lines, the error and the
            // message. That makes it visible when another thread gets in between them.
            for (int i = 0; i < 500; ++i)
                engine().Log(QStringLiteral("X") + QString::number(t), QStringLiteral("line"), false);
        }));
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    const QStringList log = engine().AppLog();
    ASSERT_EQ(log.size(), 4 * 500 * 2);
    // Each bad-stream line is directly followed by its own message line.
    for (qsizetype i = 0; i < log.size(); i += 2) {
        EXPECT_TRUE(log[i].contains(QStringLiteral("ERROR: Bad Log Stream X")));
        EXPECT_TRUE(log[i + 1].endsWith(QStringLiteral("] line")));
    }
}

TEST_F(EngineLogTest, AReaderKeepsAListOfItsOwnWhileAThreadGoesOnLogging)
{
    engine().Log(QStringLiteral("APP"), QStringLiteral("before the reader"), false);
    // The copy shares no buffer with the ring the logging threads change in
    // place, so nothing it reads is written under the log's lock meanwhile.
    QStringList copy = engine().AppLog();
    // QStringList shares its storage until one side writes. isDetached is true only if no other
    // list holds the same storage.
    EXPECT_TRUE(copy.isDetached());
    engine().Log(QStringLiteral("APP"), QStringLiteral("after the reader"), false);
    EXPECT_EQ(engine().AppLog().size(), copy.size() + 1);

    // What the log window and a waiting test do: read, walk and drop copies
    // while a thread logs (a race checker sees both sides of this).
    std::atomic<bool> done{false};
    std::thread logger([this, &done] {
        for (int i = 0; i < 3000; ++i)
            engine().Log(QStringLiteral("APP"), QStringLiteral("line %1").arg(i), false);
        done = true;
    });
    qsizetype characters = 0;
    while (!done.load()) {
        const QStringList lines = engine().AppLog();
        // Adding up the lengths makes the loop visit each line of the copy while the logger goes
        // on writing.
        for (const QString &line : lines)
            characters += line.size();
    }
    logger.join();
    EXPECT_GT(characters, 0);
    // Once the logger is joined nothing else logs, so its final line has to be the last one.
    EXPECT_TRUE(engine().AppLog().last().endsWith(QStringLiteral("] line 2999")));
}

TEST_F(EngineLogTest, HasErrorsReportsEachNewScriptErrorOnceWithinTheLastElevenLines)
{
    EXPECT_FALSE(engine().HasErrors());
    engine().Log(QStringLiteral("APP"), QStringLiteral("[ScriptError] There were one or more errors"), false);
    EXPECT_TRUE(engine().HasErrors());
    EXPECT_FALSE(engine().HasErrors());
    // The marker counts in lower case and in the middle of a message too.
    engine().Log(QStringLiteral("APP"), QStringLiteral("a [scripterror] again"), false);
    EXPECT_TRUE(engine().HasErrors());
    // Two qualifying lines are reported in turn.
    EXPECT_TRUE(engine().HasErrors());
    // Eleven later lines are enough to move both marked lines out of the part HasErrors looks at.
    for (int i = 0; i < 11; ++i)
        engine().Log(QStringLiteral("APP"), QStringLiteral("filler"), false);
    EXPECT_FALSE(engine().HasErrors());
}

TEST_F(EngineLogTest, AppNameLosesATrailingDebug)
{
    struct Case {
        const char *name;
        const char *expected;
    };
    // The suffix goes in either case, but its dot is needed: plain "debug" stays as it is.
    const Case cases[] = {{"tbDuzuzaririr.debug", "tbDuzuzaririr"}, {"tbDuzuzaririr.DEBUG", "tbDuzuzaririr"},
                          {"tbDuzuzaririr", "tbDuzuzaririr"}, {"debug", "debug"}};
    // The application name belongs to the whole process, so it is put back for the tests that
    // follow. The loop uses EXPECT, which lets a mismatch still reach that line.
    const QString saved = QCoreApplication::applicationName();
    for (const Case &c : cases) {
        QCoreApplication::setApplicationName(QString::fromUtf8(c.name));
        EXPECT_EQ(engine().getMyAppName(), QString::fromUtf8(c.expected)) << c.name;
    }
    QCoreApplication::setApplicationName(saved);
}

}  // namespace
