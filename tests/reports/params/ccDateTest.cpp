// The month calendar: the grid of each month, the marks for today and the
// picked date, navigation, presses on the days of this and the neighbouring
// months, double clicks, the shared picked date and the layout.

#include "reports/params/ccDate.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

namespace {

class ccDateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.SetNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        clock.Install();
    }

    // Opens the calendar on a date (the picker shares the object).
    DateRef open(ccDate &date, int year, int month, int day, int hour = 0, int minute = 0)
    {
        auto d = std::make_shared<Date>(year, month, day, hour, minute, 0);
        date.OpenDate = d;
        date.DidShow();
        return d;
    }

    static QStringList names(const ccDate &date)
    {
        QStringList out;
        for (int i = 0; i < 42; ++i)
            out << date.Cell(i)->Name;
        return out;
    }

    static void send(QWidget *target, QEvent::Type type)
    {
        QMouseEvent event(type, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    static void press(QWidget *target) { send(target, QEvent::MouseButtonPress); }
    static void doubleClick(QWidget *target)
    {
        // Qt delivers the second press of a double click as the double click.
        send(target, QEvent::MouseButtonPress);
        send(target, QEvent::MouseButtonRelease);
        send(target, QEvent::MouseButtonDblClick);
        send(target, QEvent::MouseButtonRelease);
    }

    // The cell whose day number is `day` within the shown month.
    static ccDate::LC *dayCell(const ccDate &date, int day)
    {
        return date.Cell(date.FirstDayCell() + day - 1);
    }

    // What colour the number in a cell picture is drawn in.
    static QString ink(const ccDate::LC *cell)
    {
        bool red = false, blue = false, black = false, grey = false;
        const QImage &picture = cell->Backdrop;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                red |= c.red() > 200 && c.green() < 80 && c.blue() < 80;
                blue |= c.blue() > 200 && c.red() < 80 && c.green() < 80;
                black |= c.red() < 60 && c.green() < 60 && c.blue() < 60;
                grey |= c.red() < 0xF0 && c.red() >= 0xC0 && c.red() == c.green() && c.green() == c.blue();
            }
        }
        if (red)
            return "red";
        if (blue)
            return "blue";
        if (black)
            return "black";
        return grey ? "grey" : "none";
    }

    FakeClock clock;
};

TEST_F(ccDateTest, EachMonthFillsSixWeeksMondayFirstWithTheNeighboursGreyed)
{
    struct Case {
        int year, month;
        int first;     // cell of day 1
        int last;      // cell of the last day
        QStringList leading;
        int trailing;  // greyed days after the month: 1, 2, ...
    };
    const Case cases[] = {
        { 2021, 2, 0, 27, {}, 14 },
        { 2023, 10, 6, 36, { "25", "26", "27", "28", "29", "30" }, 5 },
        { 2024, 3, 4, 34, { "26", "27", "28", "29" }, 7 },
        { 2025, 1, 2, 32, { "30", "31" }, 9 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.year).arg(c.month).toStdString());
        ccDate date;
        open(date, 2000, 6, 15);  // whatever was shown before
        open(date, c.year, c.month, 1);
        EXPECT_EQ(date.FirstDayCell(), c.first);
        EXPECT_EQ(date.LastDayCell(), c.last);
        const QStringList all = names(date);
        EXPECT_EQ(all.mid(0, c.first), c.leading);
        for (int day = 1; day <= c.last - c.first + 1; ++day) {
            EXPECT_EQ(all[c.first + day - 1], QString::number(day));
            EXPECT_TRUE(dayCell(date, day)->Enabled);
        }
        ASSERT_EQ(42 - c.last - 1, c.trailing);
        for (int i = c.last + 1, day = 1; i < 42; ++i, ++day) {
            EXPECT_EQ(all[i], QString::number(day));
            EXPECT_FALSE(date.Cell(i)->Enabled);
            EXPECT_EQ(ink(date.Cell(i)), "grey");
        }
        for (int i = 0; i < c.first; ++i) {
            EXPECT_FALSE(date.Cell(i)->Enabled);
            EXPECT_EQ(ink(date.Cell(i)), "grey");
        }
    }
}

TEST_F(ccDateTest, TodayIsRedThePickedDateBlueAndPickedTodayBlue)
{
    ccDate date;
    // Today (5 January 2026) and another pick in the same month.
    open(date, 2026, 1, 20);
    EXPECT_EQ(ink(dayCell(date, 5)), "red");
    EXPECT_EQ(ink(dayCell(date, 20)), "blue");
    EXPECT_EQ(ink(dayCell(date, 6)), "black");
    // Today picked: blue, not red.
    open(date, 2026, 1, 5);
    EXPECT_EQ(ink(dayCell(date, 5)), "blue");
    // Picked: the same day number as today, in another month; today stays red.
    open(date, 2026, 2, 5);
    EXPECT_EQ(ink(dayCell(date, 5)), "blue");
    date.ScrollBar1()->setValue(date.ScrollBar1()->value() - 1);
    EXPECT_EQ(ink(dayCell(date, 5)), "red");
    // The same day and month as the pick but another year is plain.
    date.ScrollBar1()->setValue(date.ScrollBar1()->value() + 13);
    EXPECT_EQ(ink(dayCell(date, 5)), "black");
    // Opened on nothing: today, picked.
    date.DidShow();
    EXPECT_EQ(date.PickedDate->SQLDate(), "2026-01-05");
    EXPECT_EQ(ink(dayCell(date, 5)), "blue");
}

TEST_F(ccDateTest, NavigationStepsWithinJanuary1980ToJanuary2030AndLeavesThePick)
{
    struct Case {
        int shown;       // month index before
        int canvas;      // 0 year back, 1 month back, 3 month forward, 4 year forward
        int expected;
    };
    const Case cases[] = {
        { 0, 0, 0 },  { 0, 1, 0 },   { 0, 3, 1 },     { 4, 0, 0 },     { 600, 3, 600 },
        { 600, 4, 600 },  { 590, 4, 600 }, { 300, 0, 288 }, { 300, 1, 299 }, { 300, 4, 312 },
    };
    for (const Case &c : cases) {
        ccDate date;
        const DateRef picked = open(date, 2000, 5, 17);
        date.ScrollBar1()->setValue(c.shown);
        ccDate::Canvas *canvases[] = { date.lblYear_Prev(), date.lblMonth_Prev(), date.lblToday(),
                                       date.lblMonth_Next(), date.lblYaer_Next() };
        press(canvases[c.canvas]);
        EXPECT_EQ(date.ScrollBar1()->value(), c.expected) << c.shown << " " << c.canvas;
        EXPECT_EQ(date.PickedDate, picked);
        EXPECT_EQ(picked->SQLDate(), "2000-05-17");
        const int m = c.expected % 12 + 1, y = c.expected / 12 + 1980;
        EXPECT_TRUE(date.lblMonth()->text().endsWith(QLatin1Char(' ') + QString::number(y)));
        EXPECT_TRUE(date.lblMonth()->text().startsWith(date.monthlangage().split(',')[m]));
    }
}

TEST_F(ccDateTest, TheTodayPictureShowsTheCurrentMonthWithoutPicking)
{
    ccDate date;
    const DateRef picked = open(date, 2010, 7, 3);
    bool told = false;
    QObject::connect(&date, &ccDate::NewDate, [&] { told = true; });
    press(date.lblToday());
    EXPECT_EQ(date.ScrollBar1()->value(), 12 * (2026 - 1980));
    EXPECT_EQ(picked->SQLDate(), "2010-07-03");
    EXPECT_FALSE(told);
    clock.SetNow(QDateTime(QDate(2031, 6, 1), QTime(8, 0)));
    press(date.lblToday());
    EXPECT_EQ(date.ScrollBar1()->value(), 600);
}

TEST_F(ccDateTest, PressesPickDaysOfTheShownAndTheNeighbouringMonths)
{
    struct Case {
        int year, month;   // shown (opened on its 15th)
        int cell;          // pressed
        const char *picked;
        int shownMonthIndex;
    };
    const Case cases[] = {
        { 2025, 1, 1, "2024-12-31", 12 * 44 + 11 },   // the grey 31 of December
        { 2025, 2, 4, "2025-01-31", 12 * 45 + 0 },    // February 2025 begins on a Saturday
        { 2024, 12, 39, "2025-01-03", 12 * 45 + 0 },  // a grey 3 of January
        { 1980, 1, 0, "1979-12-31", 0 },              // nothing before January 1980
        { 2024, 5, 9, "2024-05-08", 12 * 44 + 4 },    // a day of the shown month
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picked);
        ccDate date;
        const DateRef host = open(date, c.year, c.month, 15, 14, 30);
        const QString before = date.Cell(10)->Name;
        press(date.Cell(c.cell));
        EXPECT_EQ(host->SQLDate(), c.picked);
        EXPECT_EQ(date.PickedDate, host);  // the host's own object
        EXPECT_EQ(host->Hour(), 14);       // the time of day stays
        EXPECT_EQ(host->Minute(), 30);
        EXPECT_EQ(date.ScrollBar1()->value(), c.shownMonthIndex);
        EXPECT_FALSE(date.meclose);
        if (c.year == 1980) {
            EXPECT_EQ(date.Cell(10)->Name, before);
        }
    }
}

TEST_F(ccDateTest, KeysPickFromTheDayInTheTabOrderAndShowItsMonth)
{
    struct Case {
        const char *opened;
        int months;  // shown first, from the opened month, with the navigation pictures
        Qt::Key key;
        const char *picked;
    };
    const Case cases[] = {
        { "2024-05-15", 0, Qt::Key_Right, "2024-05-16" },
        { "2024-05-31", 0, Qt::Key_Right, "2024-06-01" },
        { "2024-05-01", 0, Qt::Key_Left, "2024-04-30" },
        { "2024-05-15", 0, Qt::Key_Up, "2024-05-08" },
        { "2024-05-29", 0, Qt::Key_Down, "2024-06-05" },
        { "2024-01-31", 0, Qt::Key_PageDown, "2024-02-29" },
        { "2024-03-31", 0, Qt::Key_PageUp, "2024-02-29" },
        { "2024-12-10", 0, Qt::Key_PageDown, "2025-01-10" },
        // From the day the date label names in the month shown.
        { "2024-05-15", 1, Qt::Key_Right, "2024-06-16" },
        { "2024-05-31", 1, Qt::Key_Left, "2024-06-29" },
        // No month beyond the calendar's ends, and other keys pick nothing.
        { "1980-01-01", 0, Qt::Key_Left, "1980-01-01" },
        { "1980-01-20", 0, Qt::Key_PageUp, "1980-01-20" },
        { "2030-01-31", 0, Qt::Key_Right, "2030-01-31" },
        { "2024-05-15", 0, Qt::Key_A, "2024-05-15" },
        { "2024-05-15", 0, Qt::Key_Return, "2024-05-15" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.opened) + " " + std::to_string(c.key) + " after " + std::to_string(c.months));
        const Date opened = *Date::FromSQLText(QString::fromLatin1(c.opened));
        ccDate date;
        const DateRef host = open(date, opened.Year(), opened.Month(), opened.Day(), 14, 30);
        for (int i = 0; i < c.months; ++i)
            press(date.lblMonth_Next());
        // One cell is in the tab order: the key comes to it.
        const auto stops = [&date] {
            QList<ccDate::LC *> cells;
            for (int i = 0; i < 42; ++i)
                if (date.Cell(i)->focusPolicy() & Qt::TabFocus)
                    cells << date.Cell(i);
            return cells;
        };
        ASSERT_EQ(stops().size(), 1);
        QTest::keyClick(stops().front(), c.key);
        ASSERT_EQ(stops().size(), 1);
        EXPECT_EQ(date.PickedDate, host);
        EXPECT_EQ(host->SQLDate(), c.picked);
        EXPECT_EQ(host->Hour(), 14);
        EXPECT_EQ(host->Minute(), 30);
        EXPECT_EQ(date.ScrollBar1()->value(), 12 * (host->Year() - 1980) + host->Month() - 1);
        EXPECT_EQ(stops().front(), dayCell(date, host->Day()));
        EXPECT_EQ(date.focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(ccDateTest, AThirtyFirstPickedInAMonthAfterFebruary)
{
    ccDate date;
    const DateRef host = open(date, 2024, 2, 10);
    date.ScrollBar1()->setValue(date.ScrollBar1()->value() + 1);
    press(dayCell(date, 31));
    EXPECT_EQ(host->SQLDate(), "2024-03-31");
    EXPECT_EQ(ink(dayCell(date, 31)), "blue");
    EXPECT_EQ(date.lblDate()->text(), Date(2024, 3, 31).ShortDate());
    // Stepping on leaves the pick alone.
    press(date.lblYaer_Next());
    EXPECT_EQ(host->SQLDate(), "2024-03-31");
}

TEST_F(ccDateTest, OnlyADoubleClickTellsTheHostAndClosesForGood)
{
    ccDate date;
    open(date, 2024, 6, 1);
    QList<QString> told;
    QObject::connect(&date, &ccDate::NewDate, [&](const DateRef &d) { told << d->SQLDate(); });
    press(dayCell(date, 12));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_FALSE(date.meclose);
    doubleClick(dayCell(date, 20));
    EXPECT_EQ(told, QList<QString> { "2024-06-20" });
    EXPECT_TRUE(date.meclose);
    press(dayCell(date, 3));
    press(date.lblMonth_Next());
    EXPECT_TRUE(date.meclose);
    EXPECT_EQ(told.size(), 1);
}

TEST_F(ccDateTest, ADateOutsideTheCalendarsRangeIsNotMarked)
{
    ccDate date;
    open(date, 1975, 3, 9);
    EXPECT_EQ(date.ScrollBar1()->value(), 0);
    EXPECT_EQ(date.PickedDate->SQLDate(), "1975-03-09");
    for (int day = 1; day <= 31; ++day)
        EXPECT_NE(ink(dayCell(date, day)), "blue");
    open(date, 2031, 3, 9);
    EXPECT_EQ(date.ScrollBar1()->value(), 600);
}

TEST_F(ccDateTest, LayoutNamesAndCaptions)
{
    ccDate date;
    EXPECT_EQ(date.size(), QSize(222, 201));
    struct Place {
        int index, x, y;
    };
    for (const Place &p : { Place { 0, 8, 44 }, Place { 6, 182, 44 }, Place { 35, 8, 149 },
                            Place { 41, 182, 149 }, Place { 7, 8, 65 }, Place { 1, 37, 44 } }) {
        EXPECT_EQ(date.Cell(p.index)->geometry(), QRect(p.x, p.y, 30, 22)) << p.index;
        EXPECT_EQ(date.Cell(p.index)->Index(), p.index);
    }
    EXPECT_EQ(date.Cell(41)->geometry().right() + 1, 212);
    EXPECT_EQ(date.lblday(4)->x(), 96);
    QStringList heads;
    for (int n = 1; n <= 7; ++n)
        heads << date.lblday(n)->text();
    EXPECT_EQ(heads, (QStringList { "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam", "Dim" }));
    EXPECT_EQ(date.lblday(7)->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    EXPECT_EQ(date.lblday(6)->palette().color(QPalette::WindowText), QColor(0xFF, 0x66, 0));
    EXPECT_EQ(date.lblday(1)->palette().color(QPalette::WindowText), QColor(0, 0xCC, 0x33));
    EXPECT_TRUE(date.ScrollBar1()->isHidden());
    EXPECT_EQ(date.ScrollBar1()->maximum(), 600);
    EXPECT_EQ(date.lblDate()->text(), "Sans_titre");
    EXPECT_EQ(date.lblYear_Prev()->Backdrop.size(), QSize(20, 18));
    EXPECT_EQ(date.lblMonth_Prev()->Backdrop.size(), QSize(15, 18));
    // The default month names keep their quotation marks.
    open(date, 2024, 3, 2);
    EXPECT_EQ(date.lblMonth()->text(), "\"Mars\" 2024");
    EXPECT_EQ(ccDate::monthlangage().toUtf8().size(), 114);
    // Only the date caption follows the width.
    const QRect cell = date.Cell(3)->geometry();
    date.show();
    date.resize(300, 250);
    EXPECT_EQ(date.lblDate()->geometry(), QRect(0, 177, 300, 24));
    EXPECT_EQ(date.Cell(3)->geometry(), cell);
}

}  // namespace
