#pragma once

#include "core/data/HeldEditsJournal.h"
#include "core/services/WindowCloseQuestion.h"
#include "platform/Date.h"
#include "platform/RecordSet.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <optional>

class EntryBrowserToolbar;
class NavSegments;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QWheelEvent;
class ToolWindowMenu;
class tbEntryBrowserHeader;
class tbEntryBrowserPublish;
class tbEntryBrowserRow;

// The week view of time entries: year, month and week pop-ups in the
// toolbar, a column header, one editable row per entry of the chosen week in
// a scrolling area, and the publish panel along the bottom. One window at a
// time, reached through Instance().
//
// Geometry is that of the window's content area (below the menu bar and the
// toolbar): the header at the toolbar's bottom T, rows from T + 55 on, 25
// high with 10 between them, the publish panel 52 high along the bottom and
// the scroll bar at the right between the top and the panel. Rows lie in a
// clipping area under the header, so a row scrolled up never covers it.
class tbEntryBrowser : public QMainWindow, public WindowCloseQuestion {
    Q_OBJECT
public:
    // The open window, or a new one, built and opened.
    static tbEntryBrowser &Instance();
    // The open window, or null; creates nothing.
    static tbEntryBrowser *Existing();
    ~tbEntryBrowser() override;

    // Shows the window and brings it to the front.
    void Show();

    QColor bgFooterColor;
    QColor bgHeaderColor;
    QPointer<tbEntryBrowserHeader> Header;
    QPointer<tbEntryBrowserPublish> Publish;
    // The rows of the week shown, in display order.
    QList<QPointer<tbEntryBrowserRow>> Rows;
    bool Updating = false;
    // The entries of the week shown; null before a week was read and after a
    // read that failed.
    RecordSetRef WeekRows;

    // ---- controls ----
    ToolWindowMenu *Menu = nullptr;
    QWidget *Content = nullptr;
    QWidget *RowArea = nullptr;
    QLineEdit *txtNavKeys = nullptr;
    QComboBox *popYear = nullptr;
    QComboBox *popMonth = nullptr;
    QComboBox *popWeek = nullptr;
    NavSegments *tbNavButtons = nullptr;
    EntryBrowserToolbar *EntryBrowserToolbar1 = nullptr;
    QScrollBar *ScrollBar1 = nullptr;
    QLabel *lblNoSelection = nullptr;

    // ---- methods ----
    void AppearanceChanged();
    void RefreshDateLists();
    // Completes the missing date of a week, appends its row unless it repeats
    // the last one appended, then sets both to none; both none resets.
    void RefreshDateLists_AddWeek(std::optional<Date> &first, std::optional<Date> &last);
    // Reads the chosen week; false (and no week held) when the read failed.
    bool QueryWeek();
    void DisplayWeek();
    // Reads the shown week again (after this window's pending edits are
    // saved): the same entries are refreshed in their rows, otherwise the week
    // is rebuilt keeping the scroll position and the focused field.
    void RereadWeek();
    void DoScroll();
    bool DoKey(const QString &key);
    // bottom: the content's bottom in unscrolled coordinates, 0 to keep the
    // last one; the maximum is how far the last row is below the band the
    // rows show in (0 when they all fit).
    void UpdateScrollbar(int bottom);

    // ---- handlers ----
    void popYear_Change();
    void popMonth_Change();
    void popWeek_Change();
    void tbNavButtons_Action(int index);
    bool txtNavKeys_KeyDown(const QString &key);
    void EntryBrowserToolbar1_Open();
    void ScrollBar1_ValueChanged();
    bool ScrollBar1_MouseWheel();
    // A wheel turn over the rows (or the bar) moves the week through
    // ScrollBar1, one row and its gap per wheel line; nothing while the bar is
    // hidden (the rows fit) or the week is being rebuilt. True when the wheel
    // was taken.
    bool RowArea_MouseWheel(const QWheelEvent &wheel);
    // A row whose control takes the keyboard focus (Tab walks the whole
    // week) is scrolled into the band between the header and the panel,
    // through ScrollBar1; nothing while the bar is hidden.
    void ScrollRowIntoView(const tbEntryBrowserRow &row);
    void Activate();
    void Resized();

    // The toolbar's bottom in content coordinates (T).
    int ToolbarBottom() const;
    // Above this a first row counts as scrolled away under the bars, and the
    // scroll bar stays so the user can always scroll back.
    int toolbarHeight() const;
    // The first day of the week, 1 (Sunday) or 2 (Monday); a stored value
    // other than 2 counts as 1.
    static int WeekStartDay();
    // The week start of the chosen week row as total seconds, if one is chosen.
    std::optional<qint64> ChosenWeekStart() const;

    // Runs the saves that rows have queued on losing the focus, now; false
    // when one of them was not written.
    bool FlushPendingSaves();
    // A row holds an edit this window is still to write: a save queued on
    // a focus loss, or a change in the row its focus is in (the focus
    // leaves a field only after another window has been activated).
    bool EditOnItsWay() const;
    // A row shows an edit whose save failed.
    bool HoldsUnsavedEdits() const;
    // Before the rows go (the window closes, another week is chosen): runs
    // the queued saves, and writes the row holding the focused widget and
    // every row that still shows an edit whose save failed.
    void SaveRowsBeforeTheyGo(const QWidget *focused);
    // The rows are about to go: their edits are written as above, and when
    // the database still refuses some the user is asked whether to lose
    // them (not at a quit when only the next start can write them: they
    // are kept for it). True keeps the rows (and their edits) where they are.
    bool HeldEditsKeepTheRows(const QWidget *focused, const QString &goOnCaption, bool quitting = false);
    // The question of HeldEditsKeepTheRows is up: the focus it takes from a
    // row's field is no step of the user's away from the row.
    bool AskingAboutHeldEdits() const { return m_askingAboutHeldEdits; }
    // The edits the rows hold go to the engine's journal of held edits,
    // which keeps them on disk; nothing once the user chose to go on
    // without them.
    void JournalHeldEdits();
    // typedToo: the rows' edits also where their save was not yet tried.
    QList<modDuzuzaririr::HeldEditsJournal::Edit> HeldEditsToKeep(bool typedToo = false) const;

    bool QuitCancelClose() override;
    void QuitCancelled() override;
    // The row showing the entry of this key (SQL date-time), or null.
    tbEntryBrowserRow *RowForKey(const QString &key) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    tbEntryBrowser();
    void CreateControls();
    void Open();
    void LayoutContent();
    // The column titles over the first row's columns.
    void AlignHeader();
    void RefreshColors();
    void CloseView();
    void DateListsFailed();
    // Shows the record's entry in the row, as stored, without saving.
    void FillRow(tbEntryBrowserRow &row, const Date &start, RecordSet &record);

    bool m_closed = false;
    // The quit under way has had the user's answer: the close asks nothing.
    bool m_quitAgreed = false;
    // The user chose to go on without the rows' held edits.
    bool m_heldGivenUp = false;
    bool m_askingAboutHeldEdits = false;
    bool m_rereadQueued = false;
    // Another window was in front since: the week is read again on return.
    bool m_wasInactive = false;
    // Where the rows end (10 points below the last one), unscrolled.
    int m_contentBottom = 0;
    bool m_weekJustChanged = false;
    QMetaObject::Connection m_focusWatch;
    static bool s_running;
    static QString s_lastAddedWeek;
    static QPointer<tbEntryBrowser> s_instance;
};
