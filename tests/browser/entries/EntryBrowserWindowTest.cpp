#include "EntryBrowserFixture.h"
#include "core/DatabaseLockedElsewhere.h"

#include "browser/entries/EntryBrowserToolbar.h"
#include "browser/entries/tbEntryBrowserHeader.h"

#include "core/menus/MenuBars.h"
#include "platform/RuntimeException.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QKeyEvent>
#include <QDateTime>
#include <QFont>
#include <QScreen>
#include <QSignalBlocker>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace {

class EntryBrowserWindowTest : public EntryBrowserFixture {};

TEST_F(EntryBrowserWindowTest, WeekListsFollowTheWeekStartAcrossMonthAndYearEnds)
{
    const struct {
        const char *what;
        qint64 weekStart;
        QStringList entries;  // dateTime of entries with text
        const char *year;
        const char *month;
        QStringList months;
        QStringList weeks;
        const char *firstDay;  // the first week's tag as a date
    } cases[] = {
        {"Friday at a month end", 1, {"2024-05-31 10:00:00"}, "2024", "05", {"05"}, {"2024-05-26 - 2024-06-01"},
         "2024-05-26"},
        {"one week over two months, April", 1, {"2024-04-29 09:00:00", "2024-05-02 09:00:00"}, "2024", "04",
         {"04", "05"}, {"2024-04-28 - 2024-05-04"}, "2024-04-28"},
        {"one week over two months, May", 1, {"2024-04-29 09:00:00", "2024-05-02 09:00:00"}, "2024", "05",
         {"04", "05"}, {"2024-04-28 - 2024-05-04"}, "2024-04-28"},
        {"Monday weeks end on Sunday", 2, {"2024-06-02 18:00:00"}, "2024", "06", {"06"}, {"2024-05-27 - 2024-06-02"},
         "2024-05-27"},
        {"a week from the year before", 1, {"2024-01-01 09:00:00"}, "2024", "01", {"01"},
         {"2023-12-31 - 2024-01-06"}, "2023-12-31"},
        {"Monday weeks over a year end", 2, {"2024-12-31 09:00:00", "2025-01-01 09:00:00"}, "2025", "01", {"01"},
         {"2024-12-30 - 2025-01-05"}, "2024-12-30"},
        {"weeks in ascending order, each once", 2,
         {"2024-03-04 09:00:00", "2024-03-10 23:59:59", "2024-03-11 00:00:00", "2024-03-20 12:00:00"}, "2024", "03",
         {"03"},
         {"2024-03-04 - 2024-03-10", "2024-03-11 - 2024-03-17", "2024-03-18 - 2024-03-24"}, "2024-03-04"},
        {"a hand-edited week start counts as Sunday", 7, {"2024-05-29 10:00:00"}, "2024", "05", {"05"},
         {"2024-05-26 - 2024-06-01"}, "2024-05-26"},
        {"a negative week start counts as Sunday", -3, {"2024-05-29 10:00:00"}, "2024", "05", {"05"},
         {"2024-05-26 - 2024-06-01"}, "2024-05-26"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries")));
        for (const QString &at : c.entries)
            AddEntry(at, 101, QStringLiteral("work"), 0);
        E().WeekStart = c.weekStart;
        tbEntryBrowser &window = Open();
        window.RefreshDateLists();
        window.popYear->setCurrentIndex(window.popYear->findText(QString::fromLatin1(c.year)));
        EXPECT_EQ(Items(window.popMonth), c.months);
        window.popMonth->setCurrentIndex(window.popMonth->findText(QString::fromLatin1(c.month)));
        EXPECT_EQ(Items(window.popWeek), c.weeks);
        EXPECT_EQ(window.popWeek->currentIndex(), -1);
        ASSERT_GT(window.popWeek->count(), 0);
        EXPECT_EQ(Date::FromTotalSeconds(window.popWeek->itemData(0).toDouble()).SQLDateTime(),
                  QString::fromLatin1(c.firstDay) + QStringLiteral(" 00:00:00"));
        delete &window;
    }
}

TEST_F(EntryBrowserWindowTest, EntriesWithoutTextOrDurationListTheMonthButNoWeek)
{
    AddEntry(QStringLiteral("2024-07-03 09:00:00"), 101, QString(), 0);
    tbEntryBrowser &window = Open();
    EXPECT_EQ(Items(window.popYear), QStringList{"2024"});
    EXPECT_EQ(Items(window.popMonth), QStringList{"07"});
    EXPECT_EQ(window.popWeek->count(), 0);
    EXPECT_TRUE(window.lblNoSelection->isVisible());
    EXPECT_FALSE(window.Publish);
}

TEST_F(EntryBrowserWindowTest, TheMonthIsKeptByPlaceAcrossYears)
{
    for (const char *at : {"2023-02-01 09:00:00", "2023-05-01 09:00:00", "2023-09-01 09:00:00", "2024-03-01 09:00:00",
                           "2024-06-03 09:00:00"})
        AddEntry(QString::fromLatin1(at), 101, QStringLiteral("x"), 1);
    tbEntryBrowser &window = Open();
    window.popYear->setCurrentIndex(window.popYear->findText(QStringLiteral("2023")));
    window.popMonth->setCurrentIndex(1);
    EXPECT_EQ(window.popMonth->currentText(), QStringLiteral("05"));
    window.popYear->setCurrentIndex(window.popYear->findText(QStringLiteral("2024")));
    EXPECT_EQ(Items(window.popMonth), (QStringList{"03", "06"}));
    EXPECT_EQ(window.popMonth->currentText(), QStringLiteral("06"));
    window.popYear->setCurrentIndex(window.popYear->findText(QStringLiteral("2023")));
    window.popMonth->setCurrentIndex(2);
    window.popYear->setCurrentIndex(window.popYear->findText(QStringLiteral("2024")));
    EXPECT_EQ(window.popMonth->currentText(), QStringLiteral("03"));
}

TEST_F(EntryBrowserWindowTest, AFailingDateQueryBringsUpTheLogAndTheDatabasesMessage)
{
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("ALTER TABLE entries RENAME TO entries_away")));
    tbEntryBrowser &window = Open();
    EXPECT_TRUE(tbLog::Existing());
    ASSERT_EQ(Dialogs.Count(), 1);
    EXPECT_EQ(Dialogs.Last().message, QStringLiteral("no such table: entries"));
    EXPECT_EQ(window.popYear->count() + window.popWeek->count(), 0);
}

TEST_F(EntryBrowserWindowTest, AnEmptyTableGivesEmptyListsAndNoMessage)
{
    tbEntryBrowser &window = Open();
    EXPECT_EQ(window.popYear->count() + window.popMonth->count() + window.popWeek->count(), 0);
    EXPECT_EQ(Dialogs.Count(), 0);
    EXPECT_TRUE(window.lblNoSelection->isVisible());
    EXPECT_FALSE(window.ScrollBar1->isVisible());
    EXPECT_TRUE(E().WindowIsOpen(QStringLiteral("tbEntryBrowser")));
}

TEST_F(EntryBrowserWindowTest, TheWeekIsShownRowByRowUnderTheHeader)
{
    ASSERT_TRUE(E().SetActivityName(103, QStringLiteral("Hidden"), true, QStringLiteral("{}"), 0, QString()));
    AddEntry(QStringLiteral("2024-03-05 09:07:42"), 102, QStringLiteral("Stand-up"), 1.5);
    AddEntry(QStringLiteral("2024-03-05 11:00:00"), 101, QStringLiteral("Parser"), 0);
    AddEntry(QStringLiteral("2024-03-08 16:40:00"), 103, QStringLiteral("Not in the list"), 0.25);
    AddEntry(QStringLiteral("2024-03-11 00:00:00"), 101, QStringLiteral("Next week"), 1);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));

    EXPECT_FALSE(window.lblNoSelection->isVisible());
    ASSERT_EQ(window.Rows.size(), 3);
    const struct {
        const char *date, *start, *entry, *duration, *activity, *key;
    } rows[] = {
        {"2024-03-05", "09:07", "Stand-up", "1.5", "Meetings", "2024-03-05 09:07:42"},
        {"2024-03-05", "11:00", "Parser", "", "Coding", "2024-03-05 11:00:00"},
        // An activity that is not among the pop-up's rows is shown as removed.
        {"2024-03-08", "16:40", "Not in the list", "0.25", "(removed activity)", "2024-03-08 16:40:00"},
    };
    const int t = window.ToolbarBottom();
    const int w = window.Content->width();
    const int s = window.ScrollBar1->width();
    for (int i = 0; i < 3; ++i) {
        tbEntryBrowserRow *row = window.Rows[i];
        ASSERT_TRUE(row);
        EXPECT_EQ(row->txtDate->text().toStdString(), rows[i].date);
        EXPECT_EQ(row->txtStartTime->text().trimmed().toStdString(), rows[i].start);
        EXPECT_EQ(row->txtEntry->text().toStdString(), rows[i].entry);
        EXPECT_EQ(row->txtDuration->text().toStdString(), rows[i].duration);
        EXPECT_EQ(row->popActivity->currentText().toStdString(), rows[i].activity);
        EXPECT_EQ(row->EntryDateTime.SQLDateTime().toStdString(), rows[i].key);
        EXPECT_EQ(row->Top(), t + 55 + 35 * i);
        EXPECT_EQ(row->OriginalTop, row->Top());
        EXPECT_EQ(row->width(), w - 50 - s);
        EXPECT_EQ(row->height(), 25);
        EXPECT_EQ(row->mapTo(window.Content, QPoint(0, 0)).x(), 25);
    }
    EXPECT_EQ(window.Rows[1]->txtDuration->placeholderText(), QStringLiteral("Auto"));
    ASSERT_TRUE(window.Header);
    EXPECT_EQ(window.Header->geometry(), QRect(0, t, w - s, 50));
    ASSERT_TRUE(window.Publish);
    EXPECT_EQ(window.Publish->geometry(), QRect(0, window.Content->height() - 52, w, 52));
    EXPECT_EQ(window.ScrollBar1->maximum(), 0);  // the three rows fit: nothing to scroll
    EXPECT_EQ(window.Publish->PublishWeekStart.SQLDateTime(), QStringLiteral("2024-03-04 00:00:00"));
    EXPECT_EQ(window.Publish->WeekRows, window.WeekRows);

    // Choosing the week again rebuilds the view: one header, one panel.
    ChooseWeek(window, QStringLiteral("2024-03-11 - 2024-03-17"));
    ChooseWeek(window, QStringLiteral("2024-03-04 - 2024-03-10"));
    EXPECT_EQ(window.Content->findChildren<tbEntryBrowserHeader *>().size(), 1);
    EXPECT_EQ(window.Content->findChildren<tbEntryBrowserPublish *>().size(), 1);
    EXPECT_EQ(window.Content->findChildren<tbEntryBrowserRow *>().size(), 3);
}

TEST_F(EntryBrowserWindowTest, TheScrollBarRules)
{
    // Three weeks: two rows, many rows, and one whose only entry goes away
    // after the week lists were filled (another window deleted it).
    AddEntry(QStringLiteral("2024-03-04 09:00:00"), 101, QStringLiteral("a"), 0);
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("b"), 0);
    for (int i = 0; i < 30; ++i)
        AddEntry(QStringLiteral("2024-03-12 %1:%2:00").arg(8 + i / 6, 2, 10, QLatin1Char('0')).arg(i % 6 * 10, 2, 10, QLatin1Char('0')),
                 101, QStringLiteral("many %1").arg(i), 0);
    AddEntry(QStringLiteral("2024-03-19 09:00:00"), 999, QStringLiteral("no activity row"), 0);
    E().WeekStart = 2;
    tbEntryBrowser &window = Open();
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries WHERE activityId = 999")));
    window.resize(900, 600);
    QApplication::processEvents();
    const int t = window.ToolbarBottom();

    const struct {
        const char *week;
        int rows;
        bool shown;
    } cases[] = {
        {"2024-03-04 - 2024-03-10", 2, false},  // the rows fit above the panel
        {"2024-03-11 - 2024-03-17", 30, true},   // they do not
        {"2024-03-18 - 2024-03-24", 0, true},    // an empty week shows the bar
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.week);
        ChooseWeek(window, QString::fromLatin1(c.week));
        ASSERT_EQ(window.Rows.size(), c.rows);
        EXPECT_EQ(window.ScrollBar1->isVisible(), c.shown);
        EXPECT_EQ(window.ScrollBar1->geometry().bottom() + 1, window.Publish->y());
        EXPECT_EQ(window.ScrollBar1->value(), 0);
        // Scrolled to the end, the last row stands fully in sight just above
        // the panel; rows that fit do not scroll at all.
        window.ScrollBar1->setValue(window.ScrollBar1->maximum());
        if (c.rows > 0 && c.shown) {
            EXPECT_EQ(window.Rows.last()->Top() + 25, window.Publish->y() - 5);
        } else {
            EXPECT_EQ(window.ScrollBar1->maximum(), 0);
        }
        window.ScrollBar1->setValue(0);
    }

    // Scrolled down, the rows move and the header and the panel stay.
    ChooseWeek(window, QStringLiteral("2024-03-11 - 2024-03-17"));
    const QRect header = window.Header->geometry();
    const QRect panel = window.Publish->geometry();
    window.ScrollBar1->setValue(100);
    for (const auto &row : window.Rows)
        EXPECT_EQ(row->Top(), row->OriginalTop - 100);
    EXPECT_EQ(window.Header->geometry(), header);
    EXPECT_EQ(window.Publish->geometry(), panel);
    // Another week starts at the top again.
    ChooseWeek(window, QStringLiteral("2024-03-04 - 2024-03-10"));
    EXPECT_EQ(window.ScrollBar1->value(), 0);
    EXPECT_EQ(window.Rows[0]->Top(), t + 55);

    // Rows that fit cannot be scrolled under the header.
    window.ScrollBar1->show();
    window.ScrollBar1->setValue(10);
    window.UpdateScrollbar(0);
    EXPECT_EQ(window.ScrollBar1->value(), 0);
    EXPECT_EQ(window.Rows[0]->Top(), t + 55);
    EXPECT_FALSE(window.ScrollBar1->isVisible());

    // Resizing follows the height: a shorter window scrolls the many rows
    // further, a taller one less, and the bar reaches down to the panel.
    ChooseWeek(window, QStringLiteral("2024-03-11 - 2024-03-17"));
    const int maximum = window.ScrollBar1->maximum();
    const int contentHeight = window.Content->height();
    window.resize(1000, 700);
    QApplication::processEvents();
    ASSERT_GT(window.Content->height(), contentHeight);
    EXPECT_EQ(window.ScrollBar1->maximum(), maximum - (window.Content->height() - contentHeight));
    window.ScrollBar1->setValue(window.ScrollBar1->maximum());
    EXPECT_EQ(window.Rows.last()->Top() + 25, window.Publish->y() - 5);
    EXPECT_EQ(window.ScrollBar1->geometry().bottom() + 1, window.Publish->y());
    EXPECT_EQ(window.Publish->y(), window.Content->height() - 52);
    EXPECT_EQ(window.Rows[0]->width(), window.Content->width() - 50 - window.ScrollBar1->width());
}

TEST_F(EntryBrowserWindowTest, AFailedWeekQueryShowsNoWeekAtAll)
{
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("first week"), 1);
    AddEntry(QStringLiteral("2024-03-12 09:00:00"), 101, QStringLiteral("second week"), 1);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    ASSERT_EQ(window.Rows.size(), 1);

    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("ALTER TABLE activities RENAME TO activities_away")));
    {
        const QSignalBlocker blocker(window.popWeek);
        window.popWeek->setCurrentIndex(window.popWeek->findText(QStringLiteral("2024-03-11 - 2024-03-17")));
    }
    // The store either reports the failure itself (its log line and alert)
    // or the failure goes on to the unhandled-error path ...
    bool thrown = false;
    try {
        window.popWeek_Change();
    } catch (const RuntimeException &) {
        thrown = true;
    }
    if (!thrown) {
        EXPECT_EQ(Dialogs.Count(), 1);
    }
    // ... and either way nothing of the first week stays on screen or for
    // publishing.
    EXPECT_TRUE(window.Rows.isEmpty());
    EXPECT_FALSE(window.Publish);
    EXPECT_FALSE(window.Header);
    EXPECT_FALSE(window.WeekRows);
    EXPECT_FALSE(window.ScrollBar1->isVisible());
    EXPECT_FALSE(window.Updating);
}

TEST_F(EntryBrowserWindowTest, OneWindowOpensOnTheMainScreenAndClosesForGood)
{
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("x"), 1);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A quarter of the screen in, unless the window (never narrower than 825)
    // would then reach past the right edge, as on this 800-wide screen: it
    // then ends at that edge, or starts at the left one.
    const int left = std::max(0, std::min(int(screen.width() * 0.25), screen.width() - window.width()));
    EXPECT_EQ(window.pos(), QPoint(left, int(screen.height() * 0.25)));
    EXPECT_GE(window.width(), 825);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Entry Browser"));

    // A second call brings the same window, with its week.
    EXPECT_EQ(&tbEntryBrowser::Instance(), &window);
    EXPECT_EQ(window.Rows.size(), 1);

    // The toolbar: five items, the pop-ups in the first three.
    EntryBrowserToolbar *bar = window.EntryBrowserToolbar1;
    ASSERT_EQ(bar->Count(), 5);
    const QStringList names = {"tiYear", "tiMonth", "tiDay", "ToolItem4", "tiNavigation"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bar->Item(i)->objectName(), names[i]);
    EXPECT_EQ(bar->ItemControl(0), window.popYear);
    EXPECT_EQ(bar->ItemControl(1), window.popMonth);
    EXPECT_EQ(bar->ItemControl(2), window.popWeek);
    bar->Item(4)->trigger();
    EXPECT_EQ(window.Rows.size(), 1);

    // "Close Window" closes it; the engine counts it closed; a new one is empty.
    QPointer<tbEntryBrowser> closing(&window);
    window.Menu->Item(QStringLiteral("CloseWindow"))->trigger();
    EXPECT_FALSE(E().WindowIsOpen(QStringLiteral("tbEntryBrowser")));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);
    tbEntryBrowser &fresh = Open();
    EXPECT_TRUE(fresh.Rows.isEmpty());
    EXPECT_FALSE(fresh.Updating);
    EXPECT_EQ(fresh.popWeek->currentIndex(), -1);
    EXPECT_TRUE(E().WindowIsOpen(QStringLiteral("tbEntryBrowser")));
}

TEST_F(EntryBrowserWindowTest, ClosingLetsGoOfTheTablePagesTheDateListsRead)
{
    // A few years of entries, so the whole-table date queries fill the cache.
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("BEGIN")));
    const QString words(120, QLatin1Char('w'));
    for (int i = 0; i < 6000; ++i)
        AddEntry(QDateTime(QDate(2021, 1, 1), QTime(9, 0), Qt::UTC)
                     .addSecs(qint64(i) * 4 * 3600)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 101, QStringLiteral("entry %1 ").arg(i) + words, 1);
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("COMMIT")));
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("PRAGMA shrink_memory")));
    const sqlite3_int64 before = sqlite3_memory_used();

    tbEntryBrowser &window = Open();
    EXPECT_GT(window.popYear->count(), 1);
    EXPECT_GT(sqlite3_memory_used(), before + 128 * 1024);
    window.Menu->Item(QStringLiteral("CloseWindow"))->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tbEntryBrowser::Existing());
    EXPECT_LT(sqlite3_memory_used(), before + 32 * 1024);
}

TEST_F(EntryBrowserWindowTest, KeysTypedIntoTheNavigationFieldAreNotKept)
{
    tbEntryBrowser &window = Open();
    for (const QString &key : {QStringLiteral("a"), QStringLiteral("b")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, key);
        QApplication::sendEvent(window.txtNavKeys, &press);
        EXPECT_EQ(window.txtNavKeys->text(), key);
    }
    EXPECT_FALSE(window.DoKey(QStringLiteral("\x1e")));
    // The hidden segments only move the focus.
    window.tbNavButtons_Action(3);
    EXPECT_EQ(window.focusWidget(), window.txtNavKeys);
}

}  // namespace

namespace {

TEST_F(EntryBrowserWindowTest, TheWeekAsDrawn)
{
    AddEntry(QStringLiteral("2024-03-05 09:07:42"), 102, QStringLiteral("Stand-up with the whole team"), 1.5);
    AddEntry(QStringLiteral("2024-03-05 11:00:00"), 101, QStringLiteral("Parser"), 0);
    AddEntry(QStringLiteral("2024-03-07 16:40:00"), 101, QStringLiteral("Review"), 0.25);
    // More than fit, so the week can be scrolled.
    for (int i = 0; i < 10; ++i)
        AddEntry(QStringLiteral("2024-03-08 %1:00:00").arg(8 + i, 2, 10, QLatin1Char('0')), 101,
                 QStringLiteral("more %1").arg(i), 0.5);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    window.resize(1000, 420);
    QApplication::processEvents();

    // A point of the content area in the picture of the whole window.
    const auto at = [&](const QImage &shot, int x, int y) {
        const QPoint p = window.Content->mapTo(&window, QPoint(x, y));
        return shot.pixelColor(p).rgb();
    };
    const int headerY = window.ToolbarBottom() + 8;  // above the titles
    const int entryX = window.Rows[0]->mapTo(window.Content, window.Rows[0]->txtEntry->geometry().center()).x();
    QImage shot = window.grab().toImage();
    EXPECT_EQ(at(shot, entryX, headerY), window.bgHeaderColor.rgb());
    EXPECT_EQ(at(shot, 5, window.Content->height() - 5), window.bgFooterColor.rgb());
    // The entry field of the first row is drawn where the row lies.
    const int rowY = window.Rows[0]->Top() + 11;
    EXPECT_NE(at(shot, entryX, rowY), window.bgHeaderColor.rgb());

    // Scrolled up, the rows pass under the header without covering it.
    window.ScrollBar1->show();
    window.ScrollBar1->setValue(45);
    QApplication::processEvents();
    shot = window.grab().toImage();
    EXPECT_EQ(window.Rows[0]->Top(), window.ToolbarBottom() + 10);
    EXPECT_EQ(at(shot, entryX, window.ToolbarBottom() + 11), window.bgHeaderColor.rgb());
}

}  // namespace

// Qt passes a wheel turn on from the widget under the pointer to its parents
// only when it came from the window system; this marks a test's event so.
class QSpontaneKeyEvent {
public:
    static void setSpontaneous(QEvent *event) { event->setSpontaneous(); }
};

namespace {

// A wheel turn of `notches` (positive: towards the user, down the week) over
// a widget, delivered as the window system delivers it: to the widget under
// the pointer first, then on to its parents while nobody takes it.
void Wheel(QWidget *target, int notches)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Straight to notify: sendEvent would take the mark off again.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

TEST_F(EntryBrowserWindowTest, TheWheelOverTheRowsScrollsTheWeek)
{
    for (int i = 0; i < 30; ++i)
        AddEntry(QStringLiteral("2024-03-12 %1:%2:00").arg(8 + i / 6, 2, 10, QLatin1Char('0')).arg(i % 6 * 10, 2, 10, QLatin1Char('0')),
                 101, QStringLiteral("many %1").arg(i), 0);
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 102, QStringLiteral("few"), 0);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-11 - 2024-03-17"));
    window.resize(900, 600);
    QApplication::processEvents();
    ASSERT_EQ(window.Rows.size(), 30);
    ASSERT_TRUE(window.ScrollBar1->isVisible());
    const int notch = QApplication::wheelScrollLines() * 35;
    const int maximum = window.ScrollBar1->maximum();
    tbEntryBrowserRow &row = *window.Rows[1];

    const struct {
        const char *over;
        QWidget *target;
        int startValue, notches, value;
    } cases[] = {
        {"an entry field", row.txtEntry, 0, 1, notch},
        {"a duration field", row.txtDuration, 0, 2, 2 * notch},
        {"the View button", row.btnView, notch, -1, 0},
        {"the activity pop-up", row.popActivity, 0, 1, notch},
        {"the gap between rows", window.RowArea, 0, 1, notch},
        {"the scroll bar itself", window.ScrollBar1, 0, 1, notch},
        {"the top, upwards", row.txtEntry, 0, -1, 0},
        {"near the end", row.txtEntry, maximum - 10, 3, maximum},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.over);
        window.ScrollBar1->setValue(c.startValue);
        Wheel(c.target, c.notches);
        EXPECT_EQ(window.ScrollBar1->value(), c.value);
        for (const auto &each : window.Rows)
            EXPECT_EQ(each->Top(), each->OriginalTop - c.value);
    }
    // Passing over the pop-up changed neither the activity shown nor the one
    // stored.
    EXPECT_EQ(row.popActivity->currentText(), QStringLiteral("Coding"));
    EXPECT_EQ(Stored(QStringLiteral("2024-03-12 08:10:00")), QStringLiteral("101|many 1|0"));

    // Rows that fit hide the bar, and the wheel leaves them where they are.
    ChooseWeek(window, QStringLiteral("2024-03-04 - 2024-03-10"));
    ASSERT_FALSE(window.ScrollBar1->isVisible());
    Wheel(window.Rows[0]->txtEntry, 1);
    EXPECT_EQ(window.ScrollBar1->value(), 0);
    EXPECT_EQ(window.Rows[0]->Top(), window.Rows[0]->OriginalTop);
}

}  // namespace

namespace {

TEST_F(EntryBrowserWindowTest, AFocusedRowIsScrolledIntoView)
{
    for (int i = 0; i < 30; ++i)
        AddEntry(QStringLiteral("2024-03-12 %1:%2:00").arg(8 + i / 6, 2, 10, QLatin1Char('0')).arg(i % 6 * 10, 2, 10, QLatin1Char('0')),
                 101, QStringLiteral("many %1").arg(i), 0);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-11 - 2024-03-17"));
    window.resize(900, 600);
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_EQ(window.Rows.size(), 30);
    ASSERT_TRUE(window.ScrollBar1->isVisible());
    // Between the header and the panel, where the rows can be seen.
    const int bandTop = window.ToolbarBottom() + 55;
    const int bandBottom = window.Publish->y();

    const struct {
        const char *name;
        int row;
        int startValue;
        bool moves;
    } cases[] = {
        {"a row below the panel", 25, 0, true},
        {"the last row", 29, 0, true},
        {"a row under the header", 2, 600, true},
        {"the first row, scrolled away", 0, 300, true},
        {"a row in sight stays put", 3, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.ScrollBar1->setValue(c.startValue);
        window.txtNavKeys->setFocus();
        QApplication::processEvents();
        tbEntryBrowserRow &row = *window.Rows[c.row];
        row.txtEntry->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(row.txtEntry->hasFocus());
        EXPECT_EQ(window.ScrollBar1->value() != c.startValue, c.moves);
        EXPECT_GE(row.Top(), bandTop);
        EXPECT_LE(row.Top() + row.height(), bandBottom);
        for (const auto &each : window.Rows)
            EXPECT_EQ(each->Top(), each->OriginalTop - window.ScrollBar1->value());
    }
}

}  // namespace

namespace {

// The screenshot browser and the entry browser open over the same week: what
// one window writes, the other shows once it is active again, and an edit in
// the entry browser never writes back what the other window replaced.
TEST_F(EntryBrowserWindowTest, BackInFrontTheWeekIsReadAgainKeepingScrollAndFocus)
{
    for (int i = 0; i < 30; ++i)
        AddEntry(QStringLiteral("2024-03-12 %1:%2:00").arg(8 + i / 6, 2, 10, QLatin1Char('0')).arg(i % 6 * 10, 2, 10, QLatin1Char('0')),
                 101, QStringLiteral("many %1").arg(i), 0.25);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-11 - 2024-03-17"));
    window.resize(900, 600);
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_EQ(window.Rows.size(), 30);
    QPointer<tbEntryBrowserRow> first = window.Rows[0];

    // The screenshot browser changes the first entry while this window waits.
    const QString day = E().ScreenshotFolder() + QStringLiteral("/2024/3/12");
    ASSERT_TRUE(QDir().mkpath(day));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(day + QStringLiteral("/8-0-00_disp-1_pos0x0.jpg"), "JPEG"));
    tbBrowser &browser = tbBrowser::Instance();
    ASSERT_EQ(browser.ImageDateTime->SQLDateTime(), QStringLiteral("2024-03-12 08:00:00"));
    browser.txtEntry->setText(QStringLiteral("changed in the screenshot browser"));
    browser.popActivity->setCurrentIndex(1);
    browser.DoSaveEntry();
    ASSERT_EQ(Stored(QStringLiteral("2024-03-12 08:00:00")),
              QStringLiteral("102|changed in the screenshot browser|0.25"));

    // Back in front: the same entries are refreshed in their rows.
    const auto backInFront = [&] {
        QApplication::setActiveWindow(&browser);
        QApplication::processEvents();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    };
    backInFront();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->txtEntry->text(), QStringLiteral("changed in the screenshot browser"));
    EXPECT_EQ(first->popActivity->currentText(), QStringLiteral("Meetings"));
    // The user edits that row's duration: the other window's text stays.
    first->txtDuration->setText(QStringLiteral("0.5"));
    ASSERT_TRUE(first->DoSaveEntry());
    EXPECT_EQ(Stored(QStringLiteral("2024-03-12 08:00:00")),
              QStringLiteral("102|changed in the screenshot browser|0.5"));

    // An entry added elsewhere rebuilds the week where the user was: the
    // scroll position and the field being edited are kept.
    window.ScrollBar1->setValue(200);
    tbEntryBrowserRow *focusedRow = window.RowForKey(QStringLiteral("2024-03-12 09:30:00"));
    ASSERT_TRUE(focusedRow);
    focusedRow->txtEntry->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    const int scrolled = window.ScrollBar1->value();
    focusedRow->txtEntry->setText(QStringLiteral("typed here before switching"));
    AddEntry(QStringLiteral("2024-03-13 12:00:00"), 102, QStringLiteral("added elsewhere"), 1);
    backInFront();
    ASSERT_EQ(window.Rows.size(), 31);
    EXPECT_EQ(window.ScrollBar1->value(), scrolled);
    tbEntryBrowserRow *again = window.RowForKey(QStringLiteral("2024-03-12 09:30:00"));
    ASSERT_TRUE(again);
    EXPECT_EQ(QApplication::focusWidget(), again->txtEntry);
    // The pending edit was written before the week was read again.
    EXPECT_EQ(again->txtEntry->text(), QStringLiteral("typed here before switching"));
    EXPECT_EQ(Stored(QStringLiteral("2024-03-12 09:30:00")), QStringLiteral("101|typed here before switching|0.25"));

    // Choosing the same week again reads it again too.
    AddEntry(QStringLiteral("2024-03-14 12:00:00"), 102, QStringLiteral("added once more"), 1);
    emit window.popWeek->activated(window.popWeek->currentIndex());
    QApplication::processEvents();
    EXPECT_EQ(window.Rows.size(), 32);
}

// Straight from an edit in the week view into the screenshot browser: the
// focus leaves the row's field only after the browser has been activated, and
// the row writes its edit after that. The browser shows the edit all the same,
// and what the user changes there next is written over it, not over what the
// edit replaced.
TEST_F(EntryBrowserWindowTest, AnEditLeftForTheScreenshotBrowserIsWhatTheBrowserShowsAndKeeps)
{
    AddEntry(QStringLiteral("2024-03-12 08:00:00"), 101, QStringLiteral("coding"), 1.5);
    const QString day = E().ScreenshotFolder() + QStringLiteral("/2024/3/12");
    ASSERT_TRUE(QDir().mkpath(day));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(day + QStringLiteral("/8-0-00_disp-1_pos0x0.jpg"), "JPEG"));
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-11 - 2024-03-17"));
    tbBrowser &browser = tbBrowser::Instance();
    ASSERT_EQ(browser.txtEntry->text(), QStringLiteral("coding"));
    ASSERT_EQ(window.Rows.size(), 1);
    QPointer<tbEntryBrowserRow> row = window.Rows[0];

    struct Case {
        QLineEdit *tbEntryBrowserRow::*field;
        QString typed;
        QString browserEntry;
        QString browserDuration;
        QString stored;
    };
    const Case cases[] = {
        { &tbEntryBrowserRow::txtEntry, QStringLiteral("coding the parser"), QStringLiteral("coding the parser"),
            QStringLiteral("01:30"), QStringLiteral("101|coding the parser|2") },
        { &tbEntryBrowserRow::txtDuration, QStringLiteral("0.75"), QStringLiteral("coding the parser"),
            QStringLiteral("00:45"), QStringLiteral("101|coding the parser, reviewed|0.75") },
    };
    // As the window system does it: the server's focus follows, so no late
    // focus event of its own takes the activation back.
    const auto activate = [](QWidget &w) {
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        activate(window);
        ASSERT_TRUE(row);
        QLineEdit *field = (*row).*c.field;
        field->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), field);
        field->setText(c.typed);
        activate(browser);
        EXPECT_EQ(browser.txtEntry->text(), c.browserEntry);
        EXPECT_EQ(browser.txtDuration->text(), c.browserDuration);
        // The user goes on in the browser with one field; the other keeps
        // what the week view wrote.
        if (c.field == &tbEntryBrowserRow::txtEntry) {
            browser.txtDuration->setText(QStringLiteral("2"));
            browser.txtDuration_LostFocus();
        } else {
            browser.txtEntry->setText(browser.txtEntry->text() + QStringLiteral(", reviewed"));
            browser.txtEntry_LostFocus();
        }
        EXPECT_EQ(Stored(QStringLiteral("2024-03-12 08:00:00")), c.stored);
    }
}

// An edit refused in one window (another program held the file) and held
// there, then a newer edit of the same entry saved from the other window:
// the held edit, tried again, is not written over the newer one. One box
// names the entry, the edit goes to the application log, and the window
// that held it shows the entry as it is now.
TEST_F(EntryBrowserWindowTest, AnEditHeldInOneWindowIsNotWrittenOverANewerOneFromTheOther)
{
    enum class Held { OnScreenInTheBrowser, SteppedAwayFromInTheBrowser, InTheWeekView };
    const struct {
        const char *name;
        Held held;
    } cases[] = {
        { "held on the capture the browser shows", Held::OnScreenInTheBrowser },
        { "held for a capture the browser stepped away from", Held::SteppedAwayFromInTheBrowser },
        { "held in a row of the week view", Held::InTheWeekView },
    };
    const QString key = QStringLiteral("2024-03-12 08:00:00");
    const QString day = E().ScreenshotFolder() + QStringLiteral("/2024/3/12");
    ASSERT_TRUE(QDir().mkpath(day));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(day + QStringLiteral("/8-0-00_disp-1_pos0x0.jpg"), "JPEG"));
    ASSERT_TRUE(picture.save(day + QStringLiteral("/8-5-00_disp-1_pos0x0.jpg"), "JPEG"));
    E().WeekStart = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries")));
        AddEntry(key, 101, QStringLiteral("coding"), 1.5);
        tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-11 - 2024-03-17"));
        ASSERT_EQ(window.Rows.size(), 1);
        QPointer<tbEntryBrowserRow> row = window.Rows[0];
        tbBrowser &browser = tbBrowser::Instance();
        browser.GoPrev();
        ASSERT_EQ(browser.txtEntry->text(), QStringLiteral("coding"));
        const int before = Dialogs.Count();
        const qsizetype mark = LogMark();
        const QString stale = c.held == Held::InTheWeekView ? QStringLiteral("typed in the week view")
                                                            : QStringLiteral("typed in the browser");
        const QString newer = c.held == Held::InTheWeekView ? QStringLiteral("saved from the browser")
                                                            : QStringLiteral("saved from the week view");
        {
            DatabaseLockedElsewhere lock(E().TimeDB);
            if (c.held == Held::InTheWeekView) {
                row->txtEntry->setText(stale);
                row->DoSaveEntry();
                ASSERT_TRUE(row->HoldsUnsavedEdit());
            } else {
                browser.txtEntry->setText(stale);
                browser.txtEntry_LostFocus();
                if (c.held == Held::SteppedAwayFromInTheBrowser) {
                    QApplication::processEvents();
                    browser.GoNext();
                    ASSERT_EQ(browser.txtEntry->text(), QString());
                }
            }
            ASSERT_GE(Dialogs.Count(), before + 1);
            ASSERT_EQ(E().HeldEdits->AllHeld().size(), 1);
        }
        QApplication::processEvents();
        const int refused = Dialogs.Count();
        // The other window saves the same entry, once the file is free.
        if (c.held == Held::InTheWeekView) {
            browser.txtEntry->setText(newer);
            browser.txtEntry_LostFocus();
        } else {
            row->txtEntry->setText(newer);
            ASSERT_TRUE(row->DoSaveEntry());
        }
        ASSERT_EQ(Stored(key), QStringLiteral("101|") + newer + QStringLiteral("|1.5"));
        // The window that held the edit tries it again.
        switch (c.held) {
        case Held::OnScreenInTheBrowser:
            browser.txtEntry_LostFocus();
            break;
        case Held::SteppedAwayFromInTheBrowser:
            browser.GoPrev();
            break;
        case Held::InTheWeekView:
            row->DoSaveEntry();
            break;
        }
        QApplication::processEvents();
        EXPECT_EQ(Stored(key), QStringLiteral("101|") + newer + QStringLiteral("|1.5"));
        EXPECT_EQ(Dialogs.Count(), refused + 1);
        EXPECT_TRUE(Dialogs.Last().message.contains(QStringLiteral("were not written, because these entries have "
                                                                   "changed in the time database since")))
            << Dialogs.Last().message.toStdString();
        EXPECT_TRUE(Dialogs.Last().message.contains(key)) << Dialogs.Last().message.toStdString();
        const QStringList log = LogSince(mark);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString &line) {
            return line.startsWith(QStringLiteral("A held edit was not written: the entry of ") + key)
                && line.contains(stale);
        })) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(E().HeldEdits->AllHeld().isEmpty());
        if (c.held == Held::InTheWeekView) {
            ASSERT_EQ(window.Rows.size(), 1);
            EXPECT_EQ(window.Rows[0]->txtEntry->text(), newer);
            EXPECT_FALSE(window.Rows[0]->HoldsUnsavedEdit());
        } else {
            EXPECT_EQ(browser.txtEntry->text(), newer);
        }
        // Nothing more is held, and nothing more is said.
        browser.GoNext();
        delete tbBrowser::Existing();
        delete tbEntryBrowser::Existing();
        QApplication::processEvents();
        EXPECT_EQ(Stored(key), QStringLiteral("101|") + newer + QStringLiteral("|1.5"));
        EXPECT_EQ(Dialogs.Count(), refused + 1);
    }
}

TEST_F(EntryBrowserWindowTest, TabFromARowNeverStopsOnAControlOutOfSight)
{
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("first"), 1);
    AddEntry(QStringLiteral("2024-03-05 10:00:00"), 102, QStringLiteral("second"), 1);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_EQ(window.Rows.size(), 2);
    tbEntryBrowserRow &row = *window.Rows[0];
    row.txtDuration->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QRect seen = window.RowArea->rect();
    for (int presses = 0; presses < 12; ++presses) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        QApplication::processEvents();
        QWidget *now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        if (window.RowArea->isAncestorOf(now)) {
            const QRect at(now->mapTo(window.RowArea, QPoint(0, 0)), now->size());
            EXPECT_TRUE(seen.intersects(at)) << presses << " " << now->objectName().toStdString();
        }
        EXPECT_NE(now->objectName(), QStringLiteral("txtNavKeys")) << presses;
        EXPECT_NE(now->objectName(), QStringLiteral("txtNavKeys1")) << presses;
    }
}

TEST_F(EntryBrowserWindowTest, TheWeekWithAnEntryWithoutActivityAsDrawn)
{
    AddEntry(QStringLiteral("2024-03-05 09:00:00"), 101, QStringLiteral("Parser"), 1.5);
    AddEntry(QStringLiteral("2024-03-05 11:00:00"), 0, QStringLiteral("Typed without an activity"), 0.5);
    AddEntry(QStringLiteral("2024-03-06 14:00:00"), 102, QStringLiteral("Review"), 0);
    E().WeekStart = 2;
    tbEntryBrowser &window = OpenWeek(QStringLiteral("2024-03-04 - 2024-03-10"));
    window.resize(1000, 420);
    QApplication::processEvents();
    ASSERT_EQ(window.Rows.size(), 3);
    EXPECT_EQ(window.Rows[1]->popActivity->currentIndex(), -1);
    EXPECT_EQ(window.Rows[1]->txtEntry->text(), QStringLiteral("Typed without an activity"));
    const QString folder = qEnvironmentVariable("TB_SCREENSHOT_DIR", TestEnvironment::HomeFolder());
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/entry-browser-without-activity.png")));
}

// The column titles stand over the rows' columns, a few pixels right of each
// as designed, at the usual font and at one half as large again: each shows
// its whole text, none runs into the next or past the header.
TEST_F(EntryBrowserWindowTest, ColumnTitlesStandOverTheirColumnsAtALargerFont)
{
    AddEntry(QStringLiteral("2024-07-03 09:00:00"), 101, QStringLiteral("Specification review"), 1.5);
    const QFont usual = QApplication::font();
    const int designedOffsets[] = {1, 4, 4, 2, 0, -1};
    for (const double scale : {1.0, 1.5}) {
        QFont font = usual;
        if (usual.pixelSize() > 0)
            font.setPixelSize(int(std::lround(usual.pixelSize() * scale)));
        else
            font.setPointSizeF(usual.pointSizeF() * scale);
        QApplication::setFont(font);
        tbEntryBrowser &window = Open();
        window.resize(960, 540);
        for (int row = 0; row < window.popWeek->count(); ++row) {
            const QStringList ends = window.popWeek->itemText(row).split(QStringLiteral(" - "));
            if (ends.size() == 2 && ends[0] <= QStringLiteral("2024-07-03") && QStringLiteral("2024-07-03") <= ends[1])
                window.popWeek->setCurrentIndex(row);
        }
        ASSERT_TRUE(window.Header);
        ASSERT_EQ(window.Rows.size(), 1);
        tbEntryBrowserHeader &header = *window.Header;
        const tbEntryBrowserRow &row = *window.Rows.first();
        const QLabel *titles[] = {header.Label2, header.Label3, header.Label6,
                                  header.Label4, header.Label5, header.Label7};
        const QList<int> columns = row.ColumnLefts();
        const int rowLeft = row.mapTo(&window, QPoint(0, 0)).x() - header.mapTo(&window, QPoint(0, 0)).x();
        for (int i = 0; i < 6; ++i) {
            const QRect title = titles[i]->geometry();
            const int offset = title.left() - (rowLeft + columns[i]);
            SCOPED_TRACE(QStringLiteral("%1 at %2x").arg(titles[i]->text()).arg(scale).toStdString());
            if (scale == 1.0) {
                EXPECT_EQ(offset, designedOffsets[i]);
            } else if (i < 5) {
                EXPECT_LE(std::abs(offset - designedOffsets[i]), 12);
            } else {
                // The last title moves left where the header's edge is too
                // near, still standing over its column's start.
                EXPECT_LE(offset, designedOffsets[i]);
                EXPECT_GT(title.left() + title.width(), rowLeft + columns[i]);
            }
            EXPECT_GE(title.width(), titles[i]->sizeHint().width());
            EXPECT_GE(title.height(), titles[i]->sizeHint().height());
            if (i < 5)
                EXPECT_LT(title.left() + titles[i]->sizeHint().width(), titles[i + 1]->geometry().left());
            else
                EXPECT_LE(title.left() + titles[i]->sizeHint().width(), header.width());
        }
        delete &window;
        QApplication::processEvents();
    }
    QApplication::setFont(usual);
}

}  // namespace
