#pragma once

#include "platform/Date.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QScrollBar;

using DateRef = std::shared_ptr<Date>;

// A month calendar for picking one date: five navigation pictures (year
// back, month back, current month, month forward, year forward) and the
// month's name, weekday headings Monday first, six weeks of day cells with
// the neighbouring months' days greyed, and the picked date below. A hidden
// scroll bar holds the shown month as a count of months since January 1980
// (0 to 600, January 2030); every change of it redraws the grid.
//
// A single press on a day picks it; a double click also raises NewDate.
// Navigation changes only the shown month. The picked date is one object
// shared with the host: DidShow takes the host's OpenDate itself, and a pick
// changes that object's day, month and year in place.
//
// From the keyboard the grid is one stop of the tab order, the cell of the
// picked day number in the shown month (its last day when the month is
// shorter); the calendar itself takes no focus. There the arrow keys pick
// the day before or after that cell's or a week away, and Page Up and Page
// Down the same day a month away, showing the picked day's month; other keys
// (Return among them) go on to the window.
class ccDate : public QWidget {
    Q_OBJECT
public:
    // A picture the calendar shows as it is, with mouse presses and double
    // clicks handed to the calendar's handlers.
    class Canvas : public QWidget {
    public:
        explicit Canvas(QWidget *parent);
        QImage Backdrop;
        std::function<bool(Canvas *, int, int)> MouseDown;
        std::function<void(Canvas *, int, int)> DoubleClick;
        // A key pressed while the canvas has the focus; false passes it on.
        std::function<bool(Canvas *, int)> KeyDown;

    protected:
        void paintEvent(QPaintEvent *event) override;
        void mousePressEvent(QMouseEvent *event) override;
        void mouseDoubleClickEvent(QMouseEvent *event) override;
        void keyPressEvent(QKeyEvent *event) override;
        void focusInEvent(QFocusEvent *event) override;
        void focusOutEvent(QFocusEvent *event) override;
    };

    // One day cell. Its day number is kept as its Name text (the cell is
    // still found by its index). A greyed day of another month is marked
    // not Enabled but still takes presses, which pick that day.
    class LC : public Canvas {
    public:
        LC(QWidget *parent, int index);
        int Index() const { return m_index; }
        QString Name;
        bool Enabled = false;

        static QString daylangage(const QString &language = QString());
        static QString monthlangage(const QString &language = QString());

    private:
        int m_index;
    };

    explicit ccDate(QWidget *parent = nullptr);

    // Opens the calendar on OpenDate (or today when none) with that date
    // picked, and clears OpenDate.
    void DidShow();

    DateRef OpenDate;
    DateRef PickedDate;
    bool meclose = false;

    static QString daylangage(const QString &language = QString());
    static QString monthlangage(const QString &language = QString());

    QLabel *lblMonth() const { return m_lblMonth; }
    QLabel *lblday(int n) const { return m_lblday[n - 1]; }
    Canvas *lblYear_Prev() const { return m_nav[0]; }
    Canvas *lblMonth_Prev() const { return m_nav[1]; }
    Canvas *lblToday() const { return m_nav[2]; }
    Canvas *lblMonth_Next() const { return m_nav[3]; }
    Canvas *lblYaer_Next() const { return m_nav[4]; }
    LC *Cell(int index) const { return m_cells[index]; }
    QScrollBar *ScrollBar1() const { return m_scroll; }
    QLabel *lblDate() const { return m_lblDate; }

    // The first and last cells of the shown month's days (tests).
    int FirstDayCell() const { return PreviousMonth; }
    int LastDayCell() const { return NextMonth; }

signals:
    void NewDate(const DateRef &date);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateControls();
    void Event_Open();
    bool Navigate(int months, bool toToday);
    bool LC_MouseDown(LC *cell);
    bool LC_KeyDown(LC *cell, int key);
    // Puts the cell of the picked day number in the tab order, in place of
    // the one before, taking the focus along.
    void PlaceFocusCell(int firstDayCell, int lastDayCell);
    void LC_DoubleClick(LC *cell);
    void ScrollBar1_ValueChanged();
    void CalendarPicker_draw_Select_Canvas();
    void RenderCell(LC *cell, const QColor &color, bool bold);
    static QImage getPicture(const char *base64);

    DateRef DateDuJour;
    QStringList Days;
    QStringList months;
    int NextMonth = 0;
    DateRef now;
    int PickedDay = 0;
    int PickedMonth = 0;
    int PickedYear = 0;
    int PreviousMonth = 0;

    QImage m_backdrop;
    QLabel *m_lblMonth;
    QLabel *m_lblday[7];
    Canvas *m_nav[5];
    LC *m_cells[42];
    LC *m_focusCell = nullptr;
    QScrollBar *m_scroll;
    QLabel *m_lblDate;
};
