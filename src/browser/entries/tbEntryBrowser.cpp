#include "browser/entries/tbEntryBrowser.h"

#include "browser/entries/EntryBrowserToolbar.h"
#include "browser/entries/EntryDurationCalculation.h"
#include "browser/entries/tbEntryBrowserHeader.h"
#include "browser/entries/tbEntryBrowserPublish.h"
#include "browser/entries/tbEntryBrowserRow.h"
#include "browser/shared/NavIcons.h"
#include "browser/shared/NavSegments.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/data/HeldEditsJournal.h"
#include "core/data/TimeEntries.h"
#include "core/data/modDuzuzaririr.h"
#include "core/engine/Engine.h"
#include "core/menus/MenuBars.h"
#include "core/services/AnalyticsService.h"
#include "core/windows/CoreDialogs.h"
#include "core/windows/tbLog.h"
#include "platform/FreedMemory.h"
#include "platform/MessageBox.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScopeGuard.h"
#include "platform/ScreenFit.h"
#include "platform/Text.h"
#include "platform/TextFit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

bool tbEntryBrowser::s_running = false;
QString tbEntryBrowser::s_lastAddedWeek;
QPointer<tbEntryBrowser> tbEntryBrowser::s_instance;

namespace {
constexpr int kHeaderHeight = 50;
constexpr int kRowHeight = 25;
constexpr int kRowGap = 10;
constexpr int kPanelHeight = 52;
// The laid-out content size, from which the locked controls keep their
// distances.
constexpr int kLayoutWidth = 881;
constexpr int kLayoutHeight = 434;

qint64 LeadingInteger(const QString &text)
{
    return TryToInt64(Val(text)).value_or(0);
}
}  // namespace

tbEntryBrowser &tbEntryBrowser::Instance()
{
    if (!s_instance)
        s_instance = new tbEntryBrowser();
    return *s_instance;
}

tbEntryBrowser *tbEntryBrowser::Existing()
{
    return s_instance.data();
}

tbEntryBrowser::tbEntryBrowser() : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("tbEntryBrowser"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tarrowby Zizazoduvud - Entry Browser"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setMinimumSize(825, 400);
    setMaximumSize(32000, 32000);
    resize(kLayoutWidth, kLayoutHeight);
    s_instance = this;
    if (App().Engine && App().Engine->HeldEdits)
        App().Engine->HeldEdits->Watch(
            QStringLiteral("tbEntryBrowser"), this, [this] { return HeldEditsToKeep(); },
            [this] { return HeldEditsToKeep(true); });
    CreateControls();
    Open();
}

tbEntryBrowser::~tbEntryBrowser()
{
    // The widgets go after this destructor, and the focus moves as they go.
    disconnect(m_focusWatch);
    // What the rows held stays on disk: only the user's choice drops it.
    if (App().Engine && App().Engine->HeldEdits)
        App().Engine->HeldEdits->Unwatch(QStringLiteral("tbEntryBrowser"), this);
    for (const auto &row : Rows) {
        if (row)
            row->UpdatingEntry = true;
    }
    if (!m_closed && App().Engine)
        App().Engine->MakeForeground(false, QStringLiteral("tbEntryBrowser"));
    // The date lists read the whole table: its pages stay in the connection's
    // cache for the rest of the run unless they are let go with the window,
    // and so do the heap pages the rows were read into.
    if (App().Engine && App().Engine->TimeDB && App().Engine->TimeDB->IsConnected())
        App().Engine->TimeDB->SQLExecute(QStringLiteral("PRAGMA shrink_memory"));
    FreedMemory::ReturnToSystemSoon();
}

void tbEntryBrowser::CreateControls()
{
    Menu = new ToolWindowMenu(this);
    setMenuBar(Menu);
    if (QAction *closeWindow = Menu->Item(QStringLiteral("CloseWindow")))
        connect(closeWindow, &QAction::triggered, this, [this] { close(); });

    Content = new QWidget(this);
    Content->setObjectName(QStringLiteral("Content"));
    Content->setAutoFillBackground(true);
    Content->installEventFilter(this);
    setCentralWidget(Content);
    Content->resize(kLayoutWidth, kLayoutHeight);

    RowArea = new QWidget(Content);
    RowArea->setObjectName(QStringLiteral("RowArea"));
    // Wheel turns over the rows and their fields arrive here (the fields pass
    // them on), so the week scrolls wherever the pointer is over it.
    RowArea->installEventFilter(this);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Coming back to the window (no focus before) leaves the week where
        // the user scrolled it.
        if (Updating || !old || !now || !RowArea->isAncestorOf(now))
            return;
        for (QWidget *w = now; w && w != RowArea; w = w->parentWidget()) {
            if (auto *row = qobject_cast<tbEntryBrowserRow *>(w)) {
                ScrollRowIntoView(*row);
                return;
            }
        }
    });

    txtNavKeys = new QLineEdit(Content);
    txtNavKeys->setObjectName(QStringLiteral("txtNavKeys"));
    txtNavKeys->setGeometry(444, -174, 80, 22);
    txtNavKeys->setFocusPolicy(Qt::ClickFocus);  // out of sight: never a Tab stop
    txtNavKeys->installEventFilter(this);

    popYear = new QComboBox(Content);
    popYear->setObjectName(QStringLiteral("popYear"));
    // The designed sizes hold the texts at the usual desktop font; a larger
    // font widens and heightens the pop-ups.
    TextFit::SetSample(popYear, QStringLiteral("8888"));
    popYear->resize(std::max(84, TextFit::Needed(popYear).width()), std::max(20, TextFit::Needed(popYear).height()));
    popMonth = new QComboBox(Content);
    popMonth->setObjectName(QStringLiteral("popMonth"));
    TextFit::SetSample(popMonth, QStringLiteral("88"));
    popMonth->resize(std::max(57, TextFit::Needed(popMonth).width()), std::max(20, TextFit::Needed(popMonth).height()));
    popWeek = new QComboBox(Content);
    popWeek->setObjectName(QStringLiteral("popWeek"));
    TextFit::SetSample(popWeek, QStringLiteral("8888-88-88 - 8888-88-88"));
    popWeek->resize(std::max(211, TextFit::Needed(popWeek).width()), std::max(20, TextFit::Needed(popWeek).height()));
    connect(popYear, &QComboBox::currentIndexChanged, this, [this] { popYear_Change(); });
    connect(popMonth, &QComboBox::currentIndexChanged, this, [this] { popMonth_Change(); });
    connect(popWeek, &QComboBox::currentIndexChanged, this, [this] {
        m_weekJustChanged = true;
        QTimer::singleShot(0, this, [this] { m_weekJustChanged = false; });
        popWeek_Change();
    });
    // The same week chosen again is read again (a changed choice has just
    // been read by the handler above).
    connect(popWeek, &QComboBox::activated, this, [this] {
        if (!m_weekJustChanged)
            RereadWeek();
        m_weekJustChanged = false;
    });

    tbNavButtons = new NavSegments(Content);
    tbNavButtons->setObjectName(QStringLiteral("tbNavButtons"));
    const QStringList icons = {QStringLiteral("back_14_fastest"), QStringLiteral("back_14_faster"),
                               QStringLiteral("back_14"),         QStringLiteral("play_14"),
                               QStringLiteral("next_14"),         QStringLiteral("next_14_faster"),
                               QStringLiteral("next_14_fastest")};
    for (int i = 0; i < icons.size(); ++i) {
        tbNavButtons->AppendSegment(QIcon(), 51);
        tbNavButtons->SetIconNamed(i, icons.at(i));
    }
    tbNavButtons->SizeToFit();
    // Above the content area, never seen: it only moves the focus.
    tbNavButtons->move(536, -138);
    connect(tbNavButtons, &NavSegments::Action, this, [this](int index) { tbNavButtons_Action(index); });

    EntryBrowserToolbar1 = new EntryBrowserToolbar(this);
    addToolBar(Qt::TopToolBarArea, EntryBrowserToolbar1);
    EntryBrowserToolbar1_Open();

    ScrollBar1 = new QScrollBar(Qt::Vertical, Content);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setGeometry(866, 0, 15, 393);
    ScrollBar1->setRange(0, 100);
    ScrollBar1->setValue(0);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(20);
    ScrollBar1->setTracking(true);
    ScrollBar1->hide();
    ScrollBar1->installEventFilter(this);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1_ValueChanged(); });

    lblNoSelection = new QLabel(Content);
    lblNoSelection->setObjectName(QStringLiteral("lblNoSelection"));
    lblNoSelection->setAlignment(Qt::AlignCenter);
    lblNoSelection->setWordWrap(true);
    lblNoSelection->setText(
        QStringLiteral("After you've added entries to a few screenshots, you can use this window to view your "
                       "entries.\n\nSelect a year, month, and week to view entries.\n"));
    lblNoSelection->setGeometry(221, 153, 438, 107);
}

void tbEntryBrowser::Open()
{
    Engine &engine = *App().Engine;
    if (engine.GA)
        engine.GA->AddPageView(QStringLiteral("Entry Browser"));
    engine.MakeForeground(true, QStringLiteral("tbEntryBrowser"));

    // A quarter of the main screen in from its left and top, at half its size.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + int(area.width() * 0.25), area.y() + int(area.height() * 0.25));
        resize(int(area.width() * 0.5), int(area.height() * 0.5));
    }
    // Half a small screen is less than the window's minimum, which would
    // then reach past the screen's right edge.
    ScreenFit::KeepOnScreen(this);
    RefreshColors();
    show();
    LayoutContent();
    RefreshDateLists();
}

void tbEntryBrowser::Show()
{
    show();
    raise();
    activateWindow();
}

// ------------------------------------------------------------- window events

void tbEntryBrowser::closeEvent(QCloseEvent *event)
{
    // The field being edited loses the focus as the window closes, so its
    // edit is written as any focus loss writes it (only when the row differs
    // from what was loaded); a save that a focus loss queued runs now. After
    // that, closing saves nothing: every row is marked before it goes.
    // A quit has had the user's answer to the question already.
    if (std::exchange(m_quitAgreed, false)) {
        modDuzuzaririr::TimeEntries::WithoutRefusalBox([&] { SaveRowsBeforeTheyGo(focusWidget()); });
    } else if (HeldEditsKeepTheRows(focusWidget(), QStringLiteral("Close Without Saving"))) {
        event->ignore();
        return;
    }
    for (const auto &row : Rows) {
        if (row)
            row->UpdatingEntry = true;
    }
    if (!m_closed) {
        m_closed = true;
        App().Engine->MakeForeground(false, QStringLiteral("tbEntryBrowser"));
    }
    QMainWindow::closeEvent(event);
}

void tbEntryBrowser::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Activate();
    else if (event->type() == QEvent::ActivationChange)
        m_wasInactive = true;  // another window may change the week meanwhile
    else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        Content->update();
}

void tbEntryBrowser::Activate()
{
    if (Publish)
        Publish->RefreshPublishTargets();
    // The screenshot browser may have changed an entry of the week meanwhile:
    // the week is read again once the activation is over (never inside a
    // handler that may be in the middle of a row's save).
    if (m_wasInactive && !m_rereadQueued) {
        m_wasInactive = false;
        m_rereadQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rereadQueued = false;
            RereadWeek();
        });
    }
}

void tbEntryBrowser::RefreshColors()
{
    const QColor fill = QApplication::palette().color(QPalette::Window);
    bgHeaderColor = NavIcons::IsDarkMode() ? fill : QColor(255, 255, 255);
    bgFooterColor = fill;
    QPalette palette = Content->palette();
    if (palette.color(QPalette::Window) != bgHeaderColor) {
        palette.setColor(QPalette::Window, bgHeaderColor);
        Content->setPalette(palette);
    }
    AppearanceChanged();
}

void tbEntryBrowser::AppearanceChanged()
{
    if (Header)
        Header->SetFillColor(bgHeaderColor);
    if (Publish)
        Publish->SetFillColor(bgFooterColor);
}

void tbEntryBrowser::Resized()
{
    LayoutContent();
    if (Header && Publish)
        UpdateScrollbar(0);
}

void tbEntryBrowser::LayoutContent()
{
    const int w = Content->width();
    const int h = Content->height();
    const int s = ScrollBar1->width();
    const int t = ToolbarBottom();
    const int dw = w - kLayoutWidth;
    const int dh = h - kLayoutHeight;
    // Locked top, right and bottom; UpdateScrollbar fits it to the panel.
    ScrollBar1->setGeometry(w - s, ScrollBar1->y(), s, std::max(0, 393 + dh));
    // The content area is shorter than the designed one by the tool bar: at
    // the least heights the label would lose all but a sliver of its text.
    const int labelWidth = std::max(0, 438 + dw);
    lblNoSelection->setGeometry(221, 153, labelWidth,
                                std::max({0, 107 + dh, lblNoSelection->heightForWidth(labelWidth)}));
    RowArea->setGeometry(0, t + kHeaderHeight, std::max(0, w - s), std::max(0, h - kPanelHeight - t - kHeaderHeight));
    if (Header)
        Header->setGeometry(0, t, w - s, kHeaderHeight);
    for (const auto &row : Rows) {
        if (row)
            row->resize(std::max(0, w - 50 - s), row->height());
    }
    if (Publish)
        Publish->setGeometry(0, h - kPanelHeight, w, kPanelHeight);
    AlignHeader();
}

void tbEntryBrowser::AlignHeader()
{
    if (!Header || Rows.isEmpty() || !Rows.first())
        return;
    const tbEntryBrowserRow &row = *Rows.first();
    QList<int> lefts = row.ColumnLefts();
    for (int &left : lefts)
        left += row.x() + RowArea->x() - Header->x();
    Header->AlignTo(lefts);
}

bool tbEntryBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Content) {
        if (event->type() == QEvent::Paint)
            RefreshColors();
        else if (event->type() == QEvent::Resize)
            Resized();
    } else if (watched == txtNavKeys && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (txtNavKeys_KeyDown(key->text()))
            return true;
    } else if (watched == ScrollBar1 && event->type() == QEvent::Wheel) {
        if (ScrollBar1_MouseWheel())
            return true;
        // The bar then applies the wheel, by the same distance as over the
        // rows: at its line step of one point a notch would move three points.
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (RowArea_MouseWheel(*wheel)) {
            wheel->accept();
            return true;
        }
    } else if (watched == RowArea && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (RowArea_MouseWheel(*wheel)) {
            wheel->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void tbEntryBrowser::EntryBrowserToolbar1_Open()
{
    EntryBrowserToolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    EntryBrowserToolbar1->SetItemControl(0, popYear);
    EntryBrowserToolbar1->SetItemControl(1, popMonth);
    EntryBrowserToolbar1->SetItemControl(2, popWeek);
}

bool tbEntryBrowser::txtNavKeys_KeyDown(const QString &key)
{
    txtNavKeys->clear();
    return DoKey(key);
}

void tbEntryBrowser::ScrollBar1_ValueChanged()
{
    DoScroll();
}

bool tbEntryBrowser::ScrollBar1_MouseWheel()
{
    DoScroll();
    return false;
}

bool tbEntryBrowser::RowArea_MouseWheel(const QWheelEvent &wheel)
{
    if (Updating || ScrollBar1->isHidden())
        return false;
    // A touchpad reports points; a wheel reports eighths of a degree, 120 to a
    // notch, which moves the system's number of lines, a row each.
    qint64 points = wheel.pixelDelta().y();
    if (points == 0)
        points = qint64(wheel.angleDelta().y()) * QApplication::wheelScrollLines() * (kRowHeight + kRowGap) / 120;
    if (points == 0)
        return false;
    // Within the bar's range, worked out wide so that no turn overflows; the
    // bar's value change moves the rows.
    const qint64 value = std::clamp<qint64>(ScrollBar1->value() - points, ScrollBar1->minimum(), ScrollBar1->maximum());
    ScrollBar1->setValue(int(value));
    return true;
}

void tbEntryBrowser::ScrollRowIntoView(const tbEntryBrowserRow &row)
{
    if (Updating || ScrollBar1->isHidden())
        return;
    // The band the rows show in: from where the first row stands unscrolled
    // down to 5 points above the panel.
    const int bandTop = ToolbarBottom() + kHeaderHeight + 5;
    const int bandBottom = RowArea->y() + RowArea->height() - 5;
    int value = ScrollBar1->value();
    if (row.Top() < bandTop)
        value = row.OriginalTop - bandTop;
    else if (row.Top() + row.height() > bandBottom)
        value = row.OriginalTop + row.height() - bandBottom;
    ScrollBar1->setValue(value);
}

int tbEntryBrowser::ToolbarBottom() const
{
    // The toolbar sits above the content area, whose top is its bottom.
    return 0;
}

int tbEntryBrowser::toolbarHeight() const
{
    return ToolbarBottom() + kHeaderHeight;
}

int tbEntryBrowser::WeekStartDay()
{
    // Only 1 and 2 are offered; anything else from a hand-edited file is 1.
    return App().Engine && App().Engine->WeekStart.load() == 2 ? 2 : 1;
}

// ------------------------------------------------------------- date lists

void tbEntryBrowser::popYear_Change()
{
    RefreshDateLists();
}

void tbEntryBrowser::popMonth_Change()
{
    RefreshDateLists();
}

void tbEntryBrowser::popWeek_Change()
{
    if (popWeek->currentIndex() < 0)
        return;
    // Edits still queued, or not yet written, go in before the week is read
    // again.
    if (HeldEditsKeepTheRows(nullptr, QStringLiteral("Change Week Without Saving"))) {
        // The pop-up goes back to the week whose rows stay.
        const qint64 shown = Publish ? Publish->PublishWeekStart.TotalSecondsInteger() : -1;
        int index = -1;
        for (int i = 0; i < popWeek->count(); ++i) {
            if (TryToInt64(popWeek->itemData(i).toDouble()) == shown)
                index = i;
        }
        const QSignalBlocker blocker(popWeek);
        popWeek->setCurrentIndex(index);
        return;
    }
    lblNoSelection->hide();
    ScrollBar1->show();
    try {
        QueryWeek();
    } catch (...) {
        // The failure goes on to the unhandled-error path, but nothing of the
        // week shown before stays under the new week's dates.
        WeekRows.reset();
        DisplayWeek();
        throw;
    }
    DisplayWeek();
}

void tbEntryBrowser::tbNavButtons_Action(int)
{
    txtNavKeys->setFocus(Qt::OtherFocusReason);
}

void tbEntryBrowser::DateListsFailed()
{
    const QString message = App().Engine->TimeDB->ErrorMessage();
    tbLog::Instance().ShowAndScrollToBottom();
    MessageBox(message);
}

void tbEntryBrowser::RefreshDateLists()
{
    if (s_running)
        return;
    FlagGuard running(s_running);

    const int yearIndex = popYear->currentIndex();
    popYear->clear();
    const int monthIndex = popMonth->currentIndex();
    popMonth->clear();
    {
        const QSignalBlocker blocker(popWeek);
        popWeek->clear();
    }

    const std::shared_ptr<SQLiteDatabase> db = App().Engine->TimeDB;
    const RecordSetRef years = db->SQLSelect(QStringLiteral("SELECT DISTINCT strftime('%Y', dateTime) AS y FROM entries"));
    if (!years) {
        DateListsFailed();
        return;
    }
    for (years->MoveFirst(); !years->IsEOF(); years->MoveNext())
        popYear->addItem(years->Field(QStringLiteral("y")).StringValue());
    if (popYear->count() == 0)
        return;
    popYear->setCurrentIndex(yearIndex >= 0 && yearIndex < popYear->count() ? yearIndex : 0);
    const qint64 year = LeadingInteger(popYear->currentText());

    const RecordSetRef months = db->SQLSelect(
        QStringLiteral("SELECT DISTINCT strftime('%m', dateTime) AS m, strftime('%Y', dateTime) AS y FROM entries"));
    if (!months) {
        DateListsFailed();
        return;
    }
    for (months->MoveFirst(); !months->IsEOF(); months->MoveNext()) {
        if (LeadingInteger(months->Field(QStringLiteral("y")).StringValue()) == year)
            popMonth->addItem(months->Field(QStringLiteral("m")).StringValue());
    }
    if (popMonth->count() == 0)
        return;
    // By position, not by month: after a change of year the month at the same
    // place of the new year's list is chosen.
    popMonth->setCurrentIndex(monthIndex >= 0 && monthIndex < popMonth->count() ? monthIndex : 0);
    const qint64 month = LeadingInteger(popMonth->currentText());

    // From the range's first day up to the day after its last; the dates of
    // the table carry a time of day, so the whole last day is in.
    const int y = int(std::clamp<qint64>(year, 1, 9999));
    Date first(y, 1, 1);
    Date afterLast(y + 1, 1, 1);
    if (month >= 1 && month <= 12) {
        first = Date(y, int(month), 1);
        afterLast = first;
        afterLast.SetMonth(int(month) + 1);
    }
    const RecordSetRef days = db->SQLSelect(
        QStringLiteral("SELECT DISTINCT(date(dateTime)) FROM entries WHERE (entry != '' OR duration != 0) AND "
                       "dateTime >= ? AND dateTime <= ? ORDER BY dateTime"),
        {first.SQLDate(), afterLast.SQLDate()});
    if (!days) {
        DateListsFailed();
        return;
    }

    std::optional<Date> weekFirst;
    std::optional<Date> weekLast;
    RefreshDateLists_AddWeek(weekFirst, weekLast);
    const int weekStart = WeekStartDay();
    const int weekEnd = weekStart == 1 ? 7 : 1;
    const QSignalBlocker blocker(popWeek);
    for (days->MoveFirst(); !days->IsEOF(); days->MoveNext()) {
        const std::optional<Date> day = Date::FromSQLText(days->ColumnAt(0).StringValue());
        if (!day)
            continue;
        const int dayOfWeek = day->DayOfWeek();
        if (dayOfWeek == weekStart) {
            weekFirst = day;
        } else if (dayOfWeek == weekEnd) {
            weekLast = day;
        } else {
            Date back = *day;
            for (int steps = 0; steps < 6 && weekStart < back.DayOfWeek(); ++steps)
                back.SetDay(back.Day() - 1);
            weekFirst = back;
        }
        RefreshDateLists_AddWeek(weekFirst, weekLast);
    }
    popWeek->setCurrentIndex(-1);
}

void tbEntryBrowser::RefreshDateLists_AddWeek(std::optional<Date> &first, std::optional<Date> &last)
{
    if (!first && !last) {
        s_lastAddedWeek.clear();
        return;
    }
    if (!first) {
        first = *last;
        first->SetDay(first->Day() - 6);
    }
    if (!last) {
        last = *first;
        last->SetDay(last->Day() + 6);
    }
    const QString label = first->SQLDate() + QStringLiteral(" - ") + last->SQLDate();
    if (label != s_lastAddedWeek) {
        s_lastAddedWeek = label;
        popWeek->addItem(label, first->TotalSeconds());
    }
    first.reset();
    last.reset();
}

// ------------------------------------------------------------- the week

std::optional<qint64> tbEntryBrowser::ChosenWeekStart() const
{
    if (popWeek->currentIndex() < 0)
        return std::nullopt;
    return TryToInt64(popWeek->currentData().toDouble());
}

bool tbEntryBrowser::QueryWeek()
{
    const std::optional<qint64> start = ChosenWeekStart();
    // A failed read holds no week: the previous week's entries would be shown
    // and published under the new week's dates.
    WeekRows.reset();
    if (start)
        // Entries without an activity are listed too, with the pop-up blank,
        // so the user can see and mend them.
        WeekRows = App().Engine->TimeEntries->GetAllEntries(*start);
    return bool(WeekRows);
}

void tbEntryBrowser::CloseView()
{
    for (const auto &row : Rows) {
        if (row) {
            row->UpdatingEntry = true;
            delete row.data();
        }
    }
    Rows.clear();
    delete Header.data();
    delete Publish.data();
}

void tbEntryBrowser::DisplayWeek()
{
    if (Updating)
        return;
    FlagGuard updating(Updating);

    // Edits whose save is still queued are written before their rows go.
    FlushPendingSaves();
    CloseView();
    // The rows that went held nothing, or the user chose to lose it.
    m_heldGivenUp = false;
    JournalHeldEdits();
    ScrollBar1->setMaximum(0);
    if (!WeekRows) {
        // The store has told the user why; nothing of any week is shown.
        ScrollBar1->hide();
        return;
    }

    const int w = Content->width();
    const int h = Content->height();
    const int s = ScrollBar1->width();
    const int t = ToolbarBottom();

    Header = new tbEntryBrowserHeader(Content);
    Header->setGeometry(0, t, w - s, kHeaderHeight);
    Header->SetFillColor(bgHeaderColor);
    Header->show();

    int y = Header->y() + Header->height() + 5;
    for (WeekRows->MoveFirst(); !WeekRows->IsEOF(); WeekRows->MoveNext()) {
        const std::optional<Date> start =
            Date::FromSQLText(WeekRows->Field(QStringLiteral("dateTime")).StringValue());
        if (!start)
            continue;  // no key a row could save under
        auto *row = new tbEntryBrowserRow(RowArea);
        row->setGeometry(25, y - RowArea->y(), std::max(0, w - 50 - s), kRowHeight + row->ExtraHeight());
        row->OriginalTop = row->Top();
        Rows.append(row);
        FillRow(*row, *start, *WeekRows);
        row->show();
        y += row->height() + kRowGap;
    }

    AlignHeader();

    Publish = new tbEntryBrowserPublish(Content);
    Publish->setGeometry(0, h - kPanelHeight, w, kPanelHeight);
    Publish->SetFillColor(bgFooterColor);
    Publish->PublishWeekStart = Date::FromTotalSeconds(double(ChosenWeekStart().value_or(0)));
    Publish->WeekRows = WeekRows;
    Publish->RefreshPublishTargets();
    Publish->show();
    // Publishing waits for the durations it needs: every change of one, or of
    // a row's activity, decides again.
    for (const auto &row : Rows) {
        connect(row->txtDuration, &QLineEdit::textChanged, Publish, &tbEntryBrowserPublish::ApplyDurationRule);
        connect(row->popActivity, &QComboBox::currentIndexChanged, Publish, &tbEntryBrowserPublish::ApplyDurationRule);
    }
    Publish->ApplyDurationRule();

    UpdateScrollbar(y);
}

void tbEntryBrowser::FillRow(tbEntryBrowserRow &row, const Date &start, RecordSet &record)
{
    FlagGuard filling(row.UpdatingEntry);
    row.EntryDateTime = start;
    const QString key = start.SQLDateTime();
    // Only what differs is set: a field the user stands in keeps its caret.
    const auto set = [](QLineEdit *field, const QString &text) {
        if (field->text() != text)
            field->setText(text);
    };
    set(row.txtDate, key.left(10));
    if (row.txtStartTime->text().trimmed() != key.mid(11, 5))
        row.txtStartTime->setText(key.mid(11, 5));
    const QString entry = record.Field(QStringLiteral("entry")).StringValue();
    if (row.txtEntry->text() != entry) {
        row.txtEntry->setText(entry);
        row.txtEntry->setCursorPosition(0);
    }
    row.StoredDuration = record.Field(QStringLiteral("duration")).DoubleValue();
    set(row.txtDuration, EntryDurationCalculation::FieldText(row.StoredDuration));
    const qint64 activityId = record.Field(QStringLiteral("activityId")).Int64Value();
    row.StoredActivityId = activityId;
    // An entry without an activity shows a blank pop-up, not the first
    // activity it does not have; one whose activity was removed shows that.
    if (modDuzuzaririr::ShownActivity(row.popActivity) != activityId || row.popActivity->currentIndex() < 0)
        modDuzuzaririr::ShowActivity(row.popActivity, activityId);
    row.MarkLoaded();
}

void tbEntryBrowser::RereadWeek()
{
    const std::optional<qint64> start = ChosenWeekStart();
    if (Updating || !Publish || !start || QApplication::activeModalWidget())
        return;
    // A week on its way to a bundle stays as it was sent until the run reports.
    if (Publish->ActiveRun())
        return;
    // This window's own edits are written first, so the read gives them back.
    FlushPendingSaves();
    QWidget *focused = QApplication::focusWidget();
    QString focusedKey;
    QString focusedField;
    const QList<QPointer<tbEntryBrowserRow>> rows = Rows;
    for (const auto &row : rows) {
        if (row && focused && row->isAncestorOf(focused)) {
            // Not a row whose save has just failed: the box that said so is
            // what made the window inactive, and the file is most likely
            // still locked. Its edit stays in the row.
            if (!row->UpdatingEntry && !row->HoldsUnsavedEdit())
                row->SaveIfChanged();
            if (!row)
                return;
            focusedKey = row->EntryDateTime.SQLDateTime();
            focusedField = focused->objectName();
        }
    }
    if (Updating || !Publish)
        return;  // a message box of the save rebuilt the week meanwhile

    const RecordSetRef fresh = App().Engine->TimeEntries->GetAllEntries(*start);
    if (!fresh)
        return;  // the store has said why; the week shown stays
    QStringList keys;
    QList<Date> starts;
    for (fresh->MoveFirst(); !fresh->IsEOF(); fresh->MoveNext()) {
        const std::optional<Date> when = Date::FromSQLText(fresh->Field(QStringLiteral("dateTime")).StringValue());
        if (!when)
            continue;
        keys << when->SQLDateTime();
        starts << *when;
    }
    QStringList shownKeys;
    for (const auto &row : Rows)
        shownKeys << (row ? row->EntryDateTime.SQLDateTime() : QString());

    if (keys == shownKeys) {
        // The same entries: each row takes what is stored now, in place.
        FlagGuard updating(Updating);
        int i = 0;
        for (fresh->MoveFirst(); !fresh->IsEOF(); fresh->MoveNext()) {
            if (!Date::FromSQLText(fresh->Field(QStringLiteral("dateTime")).StringValue()))
                continue;
            if (tbEntryBrowserRow *row = Rows.value(i).data(); row && !row->Changed())
                FillRow(*row, starts.at(i), *fresh);
            ++i;
        }
        WeekRows = fresh;
        Publish->WeekRows = fresh;
        return;
    }

    // A row that still holds an edit the database refused would go with the
    // rows it is built from: the week stays as shown until that edit is
    // written (leaving the row, another week or closing write it).
    for (const auto &row : Rows) {
        if (row && row->HoldsUnsavedEdit())
            return;
    }
    // Entries came, went or moved: the week is built again where the user was.
    const int scrolled = ScrollBar1->value();
    WeekRows = fresh;
    DisplayWeek();
    if (ScrollBar1->isVisible())
        ScrollBar1->setValue(std::min(scrolled, ScrollBar1->maximum()));
    if (tbEntryBrowserRow *row = RowForKey(focusedKey)) {
        QWidget *field = focusedField.isEmpty() ? nullptr : row->findChild<QWidget *>(focusedField);
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    }
}

void tbEntryBrowser::UpdateScrollbar(int bottom)
{
    if (!Publish)
        return;
    ScrollBar1->setGeometry(ScrollBar1->x(), ScrollBar1->y(), ScrollBar1->width(),
                            std::max(0, Publish->y() - ScrollBar1->y()));
    if (bottom > 0)
        m_contentBottom = bottom;
    // The range ends where the last row stands fully in sight, 5 points above
    // the panel: scrolled further, the rows would only leave empty space. It
    // follows the window's height; the value stays within it.
    const int lastRowBottom = m_contentBottom - kRowGap;
    const int bandBottom = RowArea->y() + RowArea->height() - 5;
    ScrollBar1->setMaximum(Rows.isEmpty() ? 0 : std::max(0, lastRowBottom - bandBottom));
    const bool show = ScrollBar1->maximum() > 0 || Rows.isEmpty() || !Rows.first()
                      || Rows.first()->Top() < toolbarHeight();
    ScrollBar1->setVisible(show);
}

void tbEntryBrowser::DoScroll()
{
    if (Updating)
        return;
    const int value = ScrollBar1->value();
    for (const auto &row : Rows) {
        if (!row)
            break;
        row->SetTop(row->OriginalTop - value);
    }
}

bool tbEntryBrowser::DoKey(const QString &)
{
    return false;
}

bool tbEntryBrowser::FlushPendingSaves()
{
    bool written = true;
    const QList<QPointer<tbEntryBrowserRow>> rows = Rows;
    for (const auto &row : rows) {
        if (row && row->SavePending()) {
            row->FlushPendingSave();
            if (row && row->HoldsUnsavedEdit())
                written = false;
        }
    }
    return written;
}

bool tbEntryBrowser::EditOnItsWay() const
{
    const QWidget *focused = focusWidget();
    return std::any_of(Rows.begin(), Rows.end(), [focused](const auto &row) {
        return row && (row->SavePending() || (focused && row->isAncestorOf(focused) && row->Changed()));
    });
}

bool tbEntryBrowser::HoldsUnsavedEdits() const
{
    return std::any_of(
        Rows.begin(), Rows.end(), [](const auto &row) { return row && row->HoldsUnsavedEdit(); });
}

void tbEntryBrowser::SaveRowsBeforeTheyGo(const QWidget *focused)
{
    // An edit whose save failed (a locked or full database) is tried again
    // here, on the user's own step away from the rows, and not on every return
    // to the window: a database still locked would bring its message back
    // each time. Each row is written at most once.
    const QList<QPointer<tbEntryBrowserRow>> rows = Rows;
    for (const auto &row : rows) {
        if (!row || row->UpdatingEntry)
            continue;
        if (row->SavePending())
            row->FlushPendingSave();
        else if (row->HoldsUnsavedEdit() || (focused && row->isAncestorOf(focused)))
            row->SaveIfChanged();
    }
    // Those a run before this one could not write, when no row still holds
    // a refused edit of its own.
    Engine *engine = App().Engine.get();
    if (engine && engine->HeldEdits && engine->HeldEdits->HasRecovered() && !HoldsUnsavedEdits())
        engine->HeldEdits->WriteRecovered(*engine, false);
}

void tbEntryBrowser::JournalHeldEdits()
{
    if (App().Engine && App().Engine->HeldEdits)
        App().Engine->HeldEdits->SetHeld(QStringLiteral("tbEntryBrowser"), HeldEditsToKeep());
}

QList<modDuzuzaririr::HeldEditsJournal::Edit> tbEntryBrowser::HeldEditsToKeep(bool typedToo) const
{
    QList<modDuzuzaririr::HeldEditsJournal::Edit> edits;
    if (m_heldGivenUp)
        return edits;
    for (const auto &row : Rows) {
        if (!row)
            continue;
        if (const auto edit = row->HeldEdit(typedToo))
            edits.append(*edit);
    }
    return edits;
}

bool tbEntryBrowser::HeldEditsKeepTheRows(const QWidget *focused, const QString &goOnCaption, bool quitting)
{
    // One box at most: a refusal here is told by the question below.
    modDuzuzaririr::TimeEntries::WithoutRefusalBox([&] { SaveRowsBeforeTheyGo(focused); });
    if (!HoldsUnsavedEdits())
        return false;
    // The session is ending: nobody is there to answer.
    if (App().Engine && App().Engine->SystemShuttingDown.load())
        return false;
    const auto refusal = modDuzuzaririr::TimeEntries::LastRefusal();
    // Only the next start can write them: the quit that leads there keeps
    // them on disk for it, as a logout does, and asks nothing.
    if (quitting && refusal.AtNextStart)
        return false;
    const FlagGuard asking(m_askingAboutHeldEdits);
    if (!CoreDialogs::AskLoseHeldEdits(
            refusal.Why, refusal.WhenSaved, QStringLiteral("Keep Window Open"), goOnCaption))
        return true;
    m_heldGivenUp = true;
    JournalHeldEdits();
    return false;
}

bool tbEntryBrowser::QuitCancelClose()
{
    // The window's own focus, not the application's: a box that closed
    // where no window manager activates the window again leaves no window
    // active, while the keys still reach the field the window had focused.
    m_quitAgreed = !HeldEditsKeepTheRows(focusWidget(), QStringLiteral("Quit Without Saving"), true);
    return !m_quitAgreed;
}

void tbEntryBrowser::QuitCancelled()
{
    m_quitAgreed = false;
    // The rows stay, and so do the edits they hold.
    m_heldGivenUp = false;
    JournalHeldEdits();
}

tbEntryBrowserRow *tbEntryBrowser::RowForKey(const QString &key) const
{
    for (const auto &row : Rows) {
        if (row && row->EntryDateTime.SQLDateTime() == key)
            return row.data();
    }
    return nullptr;
}
