// Escape on the real boxes and windows of the core, on the X server: the quit
// question is answered with its safe button, About closes.
#include "core/windows/CoreDialogs.h"
#include "core/EngineTestHelper.h"
#include "core/windows/tbAbout.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Presses Escape on the modal box as soon as it is up (bounded).
void PressEscapeOnTheBoxWhenItShows()
{
    auto *poll = new QTimer();
    auto *waited = new QElapsedTimer();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [poll, waited] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box && waited->elapsed() < 10000)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!box)
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &escape);
    });
    poll->start(20);
}

class EscapeKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.Install();
        EngineTestHelper::Start();
    }
    void TearDown() override
    {
        if (tbAbout *about = tbAbout::Existing())
            about->close();
        QApplication::processEvents();
        EngineTestHelper::Stop();
    }
    FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(9, 30, 0))};
};

TEST_F(EscapeKeyTest, EscapeAnswersTheQuitQuestionWithDontQuit)
{
    PressEscapeOnTheBoxWhenItShows();
    EXPECT_EQ(CoreDialogs::AskQuit(), CoreDialogs::QuitAnswer::DontQuit);
}

// Escape never loses work: the question about edits the time database still
// refuses keeps the window open.
TEST_F(EscapeKeyTest, EscapeAnswersTheHeldEditsQuestionWithKeep)
{
    PressEscapeOnTheBoxWhenItShows();
    EXPECT_FALSE(
        CoreDialogs::AskLoseHeldEdits(QStringLiteral("the disk that holds the time database is full"),
            QStringLiteral("once there is room on the disk again"), QStringLiteral("Keep Window Open"),
            QStringLiteral("Close Without Saving")));
}

TEST_F(EscapeKeyTest, EscapeClosesAbout)
{
    QPointer<tbAbout> about = &tbAbout::Instance();
    about->show();
    about->activateWindow();
    QApplication::setActiveWindow(about);
    QElapsedTimer waited;
    waited.start();
    while (!(about->windowHandle() && about->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QWidget *target = about->focusWidget() ? about->focusWidget() : about.data();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &escape);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!about || !about->isVisible());
}

}  // namespace
