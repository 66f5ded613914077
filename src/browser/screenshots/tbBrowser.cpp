#include "browser/screenshots/tbBrowser.h"

#include "core/services/CoreServices.h"

#include "browser/entries/tbEntryBrowser.h"
#include "browser/screenshots/BrowserLog.h"
#include "browser/screenshots/BrowserToolbar.h"
#include "browser/screenshots/CaptureList.h"
#include "browser/screenshots/CaptureTime.h"
#include "browser/screenshots/CaptureView.h"
#include "browser/screenshots/ImageComposer.h"
#include "browser/shared/DurationText.h"
#include "browser/shared/NavIcons.h"
#include "browser/shared/NavSegments.h"
#include "browser/timeline/tbTimelineSlider.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/data/HeldEditsJournal.h"
#include "core/data/TimeEntries.h"
#include "core/data/modDuzuzaririr.h"
#include "core/engine/Engine.h"
#include "core/helpers/ControlHelpers.h"
#include "core/menus/MenuBars.h"
#include "core/services/AnalyticsService.h"
#include "core/windows/CoreDialogs.h"
#include "platform/FreedMemory.h"
#include "platform/MessageBox.h"
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "platform/TextFit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <utility>

namespace {

QPointer<tbBrowser> g_browser;
// One refresh of the date lists at a time, for every browser window.
bool g_refreshRunning = false;
// Whether a slider change is being handled.
bool g_sliderUpdating = false;

// In a narrow window the timeline gives up width before the toolbar hides the
// display choice and the navigation behind its overflow button.
constexpr int kNarrowestSlider = 80;

const char *const kSegmentIcons[] = {"back_14_fastest", "back_14_faster", "back_14",  "play_14",
                                     "next_14",         "next_14_faster", "next_14_fastest"};

Engine *TheEngine()
{
    return App().Engine.get();
}

QString ManageActivitiesRow()
{
    return QStringLiteral("Manage Activities...");
}

}  // namespace

// ---------------------------------------------------------------- instance

tbBrowser &tbBrowser::Instance()
{
    if (!g_browser) {
        g_browser = new tbBrowser();
        g_browser->show();
        g_browser->Open();
    }
    return *g_browser;
}

void tbBrowser::AddMenuHandlers()
{
    for (const char *name : {"CloseWindow", "FileClose"})
        if (QAction *item = Menu->Item(QString::fromLatin1(name)))
            connect(item, &QAction::triggered, this, [this] { close(); });
}

void tbBrowser::Show()
{
    // Asked for again while open: what was captured since comes in.
    TakeNewCaptures();
    show();
    raise();
    activateWindow();
}

void tbBrowser::ShowWindow()
{
    // A window made here has just read its day in Open: only one that was
    // already open looks for the captures that came since, so a day of
    // thousands of captures is not read twice on the way to its first picture.
    if (tbBrowser *open = Existing()) {
        open->Show();
        return;
    }
    tbBrowser &made = Instance();
    made.raise();
    made.activateWindow();
}

tbBrowser *tbBrowser::Existing()
{
    return g_browser.data();
}

tbBrowser::tbBrowser() : QMainWindow(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The tool windows' bar first, then the window's own settings.
    Menu = new ToolWindowMenu(this);
    setMenuBar(Menu);
    AddMenuHandlers();
    setObjectName(QStringLiteral("tbBrowser"));
    setWindowTitle(QStringLiteral("Tarrowby Zizazoduvud - Browser"));
    resize(986, 594);
    setMinimumSize(800, 400);
    setMaximumSize(32000, 32000);
    Images = std::make_shared<ImageSetList>();
    CreateControls();
    // Quitting does not close the window: what was typed and not yet saved
    // is written before the application ends. A refusal is logged, not told
    // in a box: the quit has asked about the held edits already, and a
    // session that ends has nobody to answer one.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        modDuzuzaririr::TimeEntries::WithoutRefusalBox([this] { SaveBeforeTheFieldsGo(true); });
    });
    if (Engine *engine = TheEngine(); engine && engine->HeldEdits)
        engine->HeldEdits->Watch(
            QStringLiteral("tbBrowser"), this, [this] { return HeldEditsToKeep(); },
            [this] { return HeldEditsToKeep(true); });
}

tbBrowser::~tbBrowser()
{
    if (g_browser == this)
        g_browser = nullptr;
    // What it held stays on disk: only the user's choice drops it.
    if (Engine *engine = TheEngine(); engine && engine->HeldEdits)
        engine->HeldEdits->Unwatch(QStringLiteral("tbBrowser"), this);
    // The style's cached pieces of this window's controls go too (a window
    // still open only draws its own again), then, once the decoded pictures
    // have gone with the members after this body, the heap's freed pages.
    QPixmapCache::clear();
    FreedMemory::ReturnToSystemSoon();
}

QString tbBrowser::StoreFolder()
{
    Engine *engine = TheEngine();
    return engine ? engine->ScreenshotFolder() : QString();
}

void tbBrowser::Event(const QString &action, const QString &value, const QString &label)
{
    Engine *engine = TheEngine();
    if (engine && engine->GA)
        engine->GA->AddEvent(action, QStringLiteral("App"), value, label);
}

void tbBrowser::CreateControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    ImageView = new CaptureView(central);
    ImageView->setObjectName(QStringLiteral("ImageView"));
    ImageView->setAlignment(Qt::AlignCenter);
    ImageView->setMinimumSize(100, 100);
    ImageView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ImageView->installEventFilter(this);
    column->addWidget(ImageView, 1);

    lblNoDuzuzaririr = new QLabel(
        QStringLiteral("No screenshots yet. They appear here as soon as they are taken."), ImageView);
    lblNoDuzuzaririr->setAlignment(Qt::AlignCenter);
    lblNoDuzuzaririr->setWordWrap(true);
    lblNoDuzuzaririr->setStyleSheet(QStringLiteral("color: #202020"));
    lblNoDuzuzaririr->setGeometry(209, 264, 568, 57);
    lblNoDuzuzaririr->hide();

    // Controls the user never sees keep no size instead of being hidden, so
    // that they still take the focus, keep text and can be pushed.
    auto unseen = [central](QWidget *w) {
        w->setParent(central);
        w->setGeometry(0, 0, 0, 0);
        w->setFixedSize(0, 0);
        return w;
    };
    popYear = new QComboBox();
    popYear->setObjectName(QStringLiteral("popYear"));
    TextFit::SetSample(popYear, QStringLiteral("8888"));
    popYear->setFixedWidth(std::max(84, TextFit::Needed(popYear).width()));
    btnPrevious = new QPushButton(QStringLiteral("< Previous"));
    unseen(btnPrevious);
    btnNext = new QPushButton(QStringLiteral("Next >"));
    unseen(btnNext);
    popMonth = new QComboBox();
    popMonth->setObjectName(QStringLiteral("popMonth"));
    TextFit::SetSample(popMonth, QStringLiteral("88"));
    popMonth->setFixedWidth(std::max(57, TextFit::Needed(popMonth).width()));
    popDay = new QComboBox();
    popDay->setObjectName(QStringLiteral("popDay"));
    TextFit::SetSample(popDay, QStringLiteral("88"));
    popDay->setFixedWidth(std::max(57, TextFit::Needed(popDay).width()));
    btnNextFaster = new QPushButton(QStringLiteral(">>"));
    unseen(btnNextFaster);
    btnNextVeryFast = new QPushButton(QStringLiteral(">>>"));
    unseen(btnNextVeryFast);
    btnPreviousVeryFast = new QPushButton(QStringLiteral("<<<"));
    unseen(btnPreviousVeryFast);
    btnPreviousFaster = new QPushButton(QStringLiteral("<<"));
    unseen(btnPreviousFaster);
    popDisplay = new QComboBox();
    popDisplay->setObjectName(QStringLiteral("popDisplay"));
    popDisplay->addItem(QStringLiteral("All"));
    TextFit::SetSample(popDisplay, QStringLiteral("88"));
    popDisplay->setFixedWidth(std::max(61, TextFit::Needed(popDisplay).width()));
    popDisplay->setCurrentIndex(0);
    btnPlay = new QToolButton();
    btnPlay->setCheckable(true);
    btnPlay->setChecked(false);
    btnPlay->setIcon(NavIcons::Icon(QStringLiteral("play_14")));
    unseen(btnPlay);
    tPlay = new QTimer(this);
    tPlay->setInterval(1000);
    tPlay->setSingleShot(false);
    lblDisplay = new QLabel(QStringLiteral("Display:"));
    lblDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The designed widths hold the texts at the usual font; a larger one
    // widens the controls.
    lblDisplay->setFixedWidth(std::max(51, lblDisplay->sizeHint().width()));
    lblFilename = new QLabel(QStringLiteral("No images."));
    lblFilename->setAlignment(Qt::AlignCenter);
    unseen(lblFilename);
    BrowserToolbar1 = new BrowserToolbar(this);
    addToolBar(Qt::TopToolBarArea, BrowserToolbar1);
    tbNavButtons = new NavSegments();
    for (const char *icon : kSegmentIcons) {
        tbNavButtons->AppendSegment(NavIcons::Icon(QString::fromLatin1(icon)), 51);
        tbNavButtons->SetIconNamed(tbNavButtons->SegmentCount() - 1, QString::fromLatin1(icon));
    }
    tbNavButtons->SizeToFit();
    // The icons alone do not say how far a segment steps.
    const QStringList tips = {QStringLiteral("Back 50 captures (to the first of the day)"),
                              QStringLiteral("Back 10 captures"),
                              QStringLiteral("Previous capture"),
                              QStringLiteral("Play or pause the day"),
                              QStringLiteral("Next capture"),
                              QStringLiteral("Forward 10 captures"),
                              QStringLiteral("Forward 50 captures (to the last of the day)")};
    for (int i = 0; i < tips.size(); ++i)
        tbNavButtons->SetToolTip(i, tips[i]);
    txtFocus = new QLineEdit();
    txtFocus->setReadOnly(true);
    unseen(txtFocus);
    txtFocus->installEventFilter(this);
    txtNavKeys = new QLineEdit();
    unseen(txtNavKeys);
    txtNavKeys->installEventFilter(this);

    auto *entryRow = new QHBoxLayout();
    entryRow->setContentsMargins(20, 0, 20, 0);
    entryRow->setSpacing(12);
    Label1 = new QLabel(QStringLiteral("Activity"), central);
    popActivity = new QComboBox(central);
    popActivity->setObjectName(QStringLiteral("popActivity"));
    popActivity->setFixedWidth(230);
    Label2 = new QLabel(QStringLiteral("Entry"), central);
    txtEntry = new QLineEdit(central);
    txtEntry->setObjectName(QStringLiteral("txtEntry"));
    // A field cuts its text at 32,767 characters unless told otherwise, and
    // every save writes the whole entry: a longer one would be saved cut.
    txtEntry->setMaxLength(std::numeric_limits<int>::max());
    txtEntry->installEventFilter(this);
    Label3 = new QLabel(QStringLiteral("Duration"), central);
    txtDuration = new QLineEdit(central);
    txtDuration->setObjectName(QStringLiteral("txtDuration"));
    txtDuration->setPlaceholderText(QStringLiteral("Blank for auto"));
    // Wide enough for its cue at any font size (a large font clipped it).
    txtDuration->setFixedWidth(std::max(97, txtDuration->fontMetrics().horizontalAdvance(txtDuration->placeholderText())
                                                + 2 * txtDuration->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12));
    // No input mask: a mask puts the caret where the mouse fell and types
    // over the digits there ("0130" clicked at the left gave "0:13"). Keys
    // that cannot be part of a duration are refused as typed; the whole is
    // read, and shown as hh:mm, when the field is left.
    txtDuration->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^(") + DurationText::TypingPattern() + QStringLiteral(")$")), txtDuration));
    txtDuration->installEventFilter(this);
    entryRow->addWidget(Label1);
    entryRow->addWidget(popActivity);
    entryRow->addWidget(Label2);
    entryRow->addWidget(txtEntry, 1);
    entryRow->addWidget(Label3);
    entryRow->addWidget(txtDuration);
    column->addLayout(entryRow);

    // The slider's layout values go through its setters before the window
    // listens to its changes.
    TimelineSlider = new tbTimelineSlider();
    TimelineSlider->setObjectName(QStringLiteral("TimelineSlider"));
    TimelineSlider->resize(246, 22);
    TimelineSlider->setFixedHeight(22);
    TimelineSlider->GraphicsWidth = 0;
    TimelineSlider->SetLargeChange(50);
    TimelineSlider->SetMaximum(100);
    TimelineSlider->SetMinimum(0);
    TimelineSlider->ShowValueInTooltip = false;
    TimelineSlider->SetSliderBGColor(QColor(0x66, 0xFF, 0xFE));
    TimelineSlider->SetSliderBorderColor(QColor(0xFF, 0xFE, 0x0A));
    TimelineSlider->SetSmallChange(1);
    TimelineSlider->SetStyle(tbTimelineSlider::IndieDark);
    TimelineSlider->SetTrackBGColor(QColor(0xFB, 0x02, 0x7F));
    TimelineSlider->SetTrackBorderColor(QColor(0x66, 0xFF, 0x66));
    TimelineSlider->SetType(tbTimelineSlider::Single);
    TimelineSlider->SetUseDefaultColors(true);
    TimelineSlider->SetValue(50);
    TimelineSlider->SetValueColor(QColor(0x66, 0x66, 0xFE));
    TimelineSlider->SetValueHigh(75);
    TimelineSlider->SetValueLow(25);
    TimelineSlider->SetVisualTracking(false);

    // Events, as the controls are created.
    connect(popYear, &QComboBox::activated, this, [this] { popYear_Change(); });
    connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPrevious_Action(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNext_Action(); });
    connect(popMonth, &QComboBox::activated, this, [this] { popMonth_Change(); });
    connect(popDay, &QComboBox::activated, this, [this] { popDay_Change(); });
    connect(btnNextFaster, &QPushButton::clicked, this, [this] { btnNextFaster_Action(); });
    connect(btnNextVeryFast, &QPushButton::clicked, this, [this] { btnNextVeryFast_Action(); });
    connect(btnPreviousVeryFast, &QPushButton::clicked, this, [this] { btnPreviousVeryFast_Action(); });
    connect(btnPreviousFaster, &QPushButton::clicked, this, [this] { btnPreviousFaster_Action(); });
    connect(popDisplay, &QComboBox::activated, this, [this] { popDisplay_Change(); });
    connect(btnPlay, &QToolButton::clicked, this, [this] { btnPlay_Action(); });
    connect(tPlay, &QTimer::timeout, this, [this] { tPlay_Action(); });
    connect(tbNavButtons, &NavSegments::Action, this, [this](int index) { tbNavButtons_Action(index); });
    connect(TimelineSlider, &tbTimelineSlider::ValueChange, this, [this] { TimelineSlider_ValueChange(); });
    connect(popActivity, &QComboBox::activated, this, [this] { popActivity_Change(); });

    // The toolbar's open: the controls go into its items by position.
    const QScreen *screen = QGuiApplication::primaryScreen();
    BrowserToolbar1->SetItemControl(0, popYear);
    BrowserToolbar1->SetItemControl(1, popMonth);
    BrowserToolbar1->SetItemControl(2, popDay);
    BrowserToolbar1->SetItemControl(4, TimelineSlider, screen ? screen->geometry().width() : 1920);
    BrowserToolbar1->SetItemControl(6, lblDisplay);
    BrowserToolbar1->SetItemControl(7, popDisplay);
    BrowserToolbar1->SetItemControl(9, tbNavButtons);
    TimelineSlider->setMinimumWidth(kNarrowestSlider);
    TimelineSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Where on the timeline the shown capture lies, in words: its time of day.
    lblTime = new QLabel(BrowserToolbar1->Items()[4].Holder);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblTime->setFixedWidth(lblTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 8);
    // Fixed both ways, a new time at each step lays out nothing: a label
    // free to change height has the whole window laid out again.
    lblTime->setFixedHeight(lblTime->sizeHint().height());
    BrowserToolbar1->Items()[4].Holder->layout()->addWidget(lblTime);
    BrowserToolbar1->Items()[4].Holder->layout()->setAlignment(lblTime, Qt::AlignVCenter);

    // The tab order of the layout, with the unseen key field first: the arrow
    // and page keys step through the captures as soon as the window opens.
    // The unseen buttons are pushed by the segments, which Tab reaches, and
    // the read-only focus holder is set only by code, so Tab never stops on
    // something the user cannot see.
    for (QWidget *pushedOnly : std::initializer_list<QWidget *>{btnPreviousVeryFast, btnPreviousFaster, btnPrevious,
                                                              btnPlay, btnNext, btnNextFaster, btnNextVeryFast})
        pushedOnly->setFocusPolicy(Qt::NoFocus);
    txtFocus->setFocusPolicy(Qt::ClickFocus);
    // The key field has no size: the window and Escape give it the focus,
    // Tab never does (Tab from Duration went there and stayed).
    txtNavKeys->setFocusPolicy(Qt::ClickFocus);
    // Play and the steps of ten have no key of their own: the keyboard
    // reaches them as buttons.
    tbNavButtons->TakeTabFocus();
    for (int i = 0; i < tbNavButtons->SegmentCount(); ++i)
        tbNavButtons->Segment(i)->installEventFilter(this);
    QList<QWidget *> tabOrder{txtNavKeys, popYear, popMonth, popDay, popDisplay};
    for (int i = 0; i < tbNavButtons->SegmentCount(); ++i)
        tabOrder.append(tbNavButtons->Segment(i));
    tabOrder.append({popActivity, txtEntry, txtDuration});
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder.at(i), tabOrder.at(i + 1));

    // The activity pop-up's open.
    modDuzuzaririr::ListJobs(popActivity);
    m_loadedEntry = CurrentFields();
}

void tbBrowser::Open()
{
    Engine *engine = TheEngine();
    if (engine && engine->GA)
        engine->GA->AddPageView(QStringLiteral("Screenshot Browser"));
    AppearanceChanged();
    tPlay->stop();
    if (engine)
        engine->MakeForeground(true, QStringLiteral("tbBrowser"));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(CheckedToInt32(area.width() * 0.1), CheckedToInt32(area.height() * 0.1));
        resize(CheckedToInt32(area.width() * 0.8), CheckedToInt32(area.height() * 0.75));
    }
    Event(QStringLiteral("Width"), QString::number(width()), QStringLiteral("ScreenshotBrowser"));
    Event(QStringLiteral("Height"), QString::number(height()), QStringLiteral("ScreenshotBrowser"));
    // Registered again (closing the window let it go), so activities changed
    // while it was closed, and from now on, reach it.
    modDuzuzaririr::ListJobs(popActivity);
    // The refresh shows the capture it selects, with its entry: on opening,
    // the latest, the one the user has just lived.
    {
        FlagGuard latest(m_openOnLatest);
        RefreshDateLists();
    }
    txtNavKeys->setFocus();
}

// ---------------------------------------------------------------- window events

void tbBrowser::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Activate();
    } else if (event->type() == QEvent::ActivationChange) {
        m_fieldClickedSinceInactive = false;
    } else if (event->type() == QEvent::PaletteChange) {
        AppearanceChanged();
    } else if (event->type() == QEvent::WindowStateChange) {
        // Back from the dock: no control keeps the keyboard focus.
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
            if (QWidget *focused = focusWidget())
                focused->clearFocus();
    }
}

void tbBrowser::Activate()
{
    const QDir store(StoreFolder());
    // A capture on screen counts as enough whatever the store holds: a store
    // of one year is a single folder, and its entry must still be read again,
    // or typing on would write over what the week view changed meanwhile.
    const bool enough = !StoreFolder().isEmpty() && store.exists()
        && (ImageDateTime
            || store.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size()
                >= 2);
    if (!enough) {
        CentreNoImagesLabel();
        BrowserLog::Write(QStringLiteral("Browser.Activate:: folder doesn't exist or doesn't contain enough images"));
        return;
    }
    // An edit whose save the database refused stays in the fields as typed,
    // neither written again nor read over: the box that said so is what took
    // the window's activation, and the file is most likely still locked.
    // An edit the user has just left in the week view is written once the
    // focus has gone from its field, after this activation: the entry is
    // read after that, or the fields would show, and their next save write
    // back, what the edit replaced.
    if (const tbEntryBrowser *week = tbEntryBrowser::Existing(); week && week->EditOnItsWay()) {
        RefreshImage(false);
        QTimer::singleShot(0, this, [this] {
            if (tbEntryBrowser *week = tbEntryBrowser::Existing())
                week->FlushPendingSaves();
            RefreshImage(!(m_saveFailed && EntryChanged()));
        });
    } else {
        RefreshImage(!(m_saveFailed && EntryChanged()));
    }
    // A click into the entry or the duration that brought the window back
    // came before its activation: what the user types next belongs there.
    // So does what the user was typing in when the question about held
    // edits took the activation.
    if (QWidget *before = std::exchange(m_focusBeforeTheQuestion, nullptr)) {
        m_fieldClickedSinceInactive = false;
        before->setFocus(Qt::ActiveWindowFocusReason);
    } else if (!std::exchange(m_fieldClickedSinceInactive, false)) {
        txtFocus->setFocus();
    }
}

void tbBrowser::CentreNoImagesLabel()
{
    const QPoint inWell = ImageView->mapFrom(this, QPoint(CheckedToInt32(width() / 2.0 - lblNoDuzuzaririr->width() / 2.0),
                                                          CheckedToInt32(height() / 2.0 - lblNoDuzuzaririr->height() / 2.0)));
    lblNoDuzuzaririr->move(inWell);
}

void tbBrowser::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (lblNoDuzuzaririr->isVisible())
        CentreNoImagesLabel();
    RefreshImage(false);
    // Half the window's width, as far as the toolbar's other items leave
    // room for it (a narrow window would push the navigation out of sight).
    int others = 0;
    const auto &items = BrowserToolbar1->Items();
    for (int i = 0; i < items.size(); ++i)
        if (i != 3 && i != 4 && i != 5)
            others += std::max(items[i].Holder->sizeHint().width(), items[i].Holder->minimumWidth()) + 10;
    // The time beside the slider gives way first when the window is narrow.
    const int spare = width() - others - 40;
    const bool timeFits = spare - (lblTime->width() + 6) >= kNarrowestSlider;
    lblTime->setVisible(timeFits);
    const int timeWidth = timeFits ? lblTime->width() + 6 : 0;
    const int room = spare - timeWidth;
    const int sliderWidth = std::max(kNarrowestSlider, std::min(width() / 2, room));
    TimelineSlider->setFixedWidth(sliderWidth);
    items[4].Holder->setMinimumWidth(sliderWidth + timeWidth);
    // The window's layout placed the toolbar's items before this handler ran,
    // with the slider's previous width: lay them out again now.
    if (QLayout *bar = BrowserToolbar1->layout()) {
        bar->invalidate();
        bar->activate();
    }
    TimelineSlider->repaint();
}

void tbBrowser::closeEvent(QCloseEvent *event)
{
    // A quit has had the user's answer to the question already.
    if (std::exchange(m_quitAgreed, false)) {
        modDuzuzaririr::TimeEntries::WithoutRefusalBox([&] { SaveBeforeTheFieldsGo(true); });
    } else if (HeldEditsKeepTheWindow(QStringLiteral("Close Without Saving"))) {
        event->ignore();
        return;
    }
    tPlay->stop();
    modDuzuzaririr::JobListClosed(popActivity);
    if (Engine *engine = TheEngine())
        engine->MakeForeground(false, QStringLiteral("tbBrowser"));
    QMainWindow::closeEvent(event);
}

QString tbBrowser::KeyText(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageUp: return QString(QChar(11));
    case Qt::Key_PageDown: return QString(QChar(12));
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar(13));
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Left: return QString(QChar(28));
    case Qt::Key_Right: return QString(QChar(29));
    case Qt::Key_Up: return QString(QChar(30));
    case Qt::Key_Down: return QString(QChar(31));
    default: return event->text();
    }
}

void tbBrowser::keyPressEvent(QKeyEvent *event)
{
    const QString key = KeyText(event);
    if (!key.isEmpty() && KeyDown(key))
        return;
    QMainWindow::keyPressEvent(event);
}

bool tbBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtNavKeys && event->type() == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        // Tab and Shift-Tab move the focus on, as anywhere else.
        if (press->key() == Qt::Key_Tab || press->key() == Qt::Key_Backtab)
            return QMainWindow::eventFilter(watched, event);
        const QString key = KeyText(press);
        if (!key.isEmpty()) {
            txtNavKeys_KeyDown(key);
            return true;  // the field only collects key presses
        }
    } else if (event->type() == QEvent::KeyPress
        && (watched == txtFocus
            || (tbNavButtons && tbNavButtons->isAncestorOf(qobject_cast<QWidget *>(watched))))) {
        // The read-only field only keeps the focus away from the entry row
        // (activation gives it the focus): the arrow and page keys step
        // through the captures from it as from the window itself, instead of
        // moving a cursor nobody sees. So they do from a segment, instead of
        // moving the focus to its neighbour.
        const QString key = KeyText(static_cast<QKeyEvent *>(event));
        const int code = key.isEmpty() ? 0 : key.at(0).unicode();
        if (code == 11 || code == 12 || (code >= 28 && code <= 31)) {
            KeyDown(key);
            return true;
        }
    } else if ((watched == txtEntry || watched == txtDuration) && event->type() == QEvent::MouseButtonPress) {
        m_fieldClickedSinceInactive = !isActiveWindow();
    } else if ((watched == txtEntry || watched == txtDuration) && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            txtNavKeys->setFocus();
    } else if (watched == txtEntry && event->type() == QEvent::FocusOut) {
        txtEntry_LostFocus();
    } else if (watched == txtDuration && event->type() == QEvent::FocusIn) {
        // However the field is entered, the whole value is selected, so what
        // is typed replaces it; after the mouse press has placed its caret.
        QTimer::singleShot(0, txtDuration, [this] {
            if (txtDuration->hasFocus())
                txtDuration->selectAll();
        });
    } else if (watched == txtDuration && event->type() == QEvent::FocusOut) {
        txtDuration_LostFocus();
    } else if (watched == ImageView && event->type() == QEvent::MouseButtonPress) {
        txtNavKeys->setFocus();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool tbBrowser::KeyDown(const QString &key)
{
    static QSet<QString> logged;
    if (!logged.contains(key)) {
        logged.insert(key);
        Event(QStringLiteral("KeyDown"), QString::number(key.at(0).unicode()), QStringLiteral("ScreenshotBrowser"));
    }
    return DoKey(key);
}

bool tbBrowser::txtNavKeys_KeyDown(const QString &key)
{
    txtNavKeys->clear();
    static QSet<QString> logged;
    if (!logged.contains(key)) {
        logged.insert(key);
        Event(QStringLiteral("KeyDown"), QString::number(key.at(0).unicode()),
              QStringLiteral("ScreenshotBrowser-NavKeys"));
    }
    return DoKey(key);
}

bool tbBrowser::DoKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    const int code = key.at(0).unicode();
    switch (code) {
    case 11: return GoPrevVeryFast();
    case 12: return GoNextVeryFast();
    case 28:
    case 30: return GoPrev();
    case 29:
    case 31: return GoNext();
    case 9:   // Tab and Escape belong to the focus, not to stepping
    case 25:
    case 27:
        return false;
    default:
        BrowserLog::Write(QStringLiteral("Unknown key: ") + QString::number(code));
        return false;
    }
}

void tbBrowser::AppearanceChanged()
{
    const bool dark = NavIcons::IsDarkMode();
    for (int i = 0; i < tbNavButtons->SegmentCount() && i < 7; ++i) {
        QString name = QString::fromLatin1(kSegmentIcons[i]);
        // Segment 3 shows pause while playing.
        if (i == 3 && tPlay->isActive())
            name = QStringLiteral("pause_14");
        tbNavButtons->SetIconNamed(i, dark ? name + QStringLiteral("_white") : name);
    }
}

// ---------------------------------------------------------------- date lists

void tbBrowser::FillFolderList(QComboBox *popup, const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return;
    const QList<QFileInfo> items = modDuzuzaririr::SortChildren(info, QStringLiteral("NameInt"), QStringLiteral("ASC"));
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        if (it->isDir())
            popup->addItem(it->fileName());
}

void tbBrowser::RefreshDateLists()
{
    if (g_refreshRunning) {
        BrowserLog::Write(QStringLiteral("RefreshDateLists:: already running"));
        return;
    }
    {
        FlagGuard running(g_refreshRunning);
        FlagGuard updating(UpdatingEntry);
        const QString store = StoreFolder();
        const int year = popYear->currentIndex();
        popYear->clear();
        const QFileInfo storeInfo(store);
        if (store.isEmpty() || !storeInfo.exists() || !storeInfo.isDir()) {
            BrowserLog::Write(QStringLiteral("RefreshDateLists:: folder doesn't exist"));
            ClearShownCapture();
            return;
        }
        auto restore = [](QComboBox *popup, int index) {
            if (index >= 0 && index < popup->count())
                popup->setCurrentIndex(index);
            else if (popup->count() > 0)
                popup->setCurrentIndex(0);
        };
        FillFolderList(popYear, store);
        restore(popYear, year);
        const int month = popMonth->currentIndex();
        popMonth->clear();
        FillFolderList(popMonth, store + QLatin1Char('/') + popYear->currentText());
        restore(popMonth, month);
        const int day = popDay->currentIndex();
        popDay->clear();
        FillFolderList(popDay, store + QLatin1Char('/') + popYear->currentText() + QLatin1Char('/')
                                   + popMonth->currentText());
        restore(popDay, day);
        RefreshImageList();
    }
    // Whatever the refresh selected is shown, so that the entry fields always
    // belong to the capture on screen.
    FlagGuard running(g_refreshRunning);
    GetImage();
    RefreshImage(true);
}

bool tbBrowser::RefillDateLists()
{
    const QString year = popYear->currentText();
    const QString month = popMonth->currentText();
    const QString day = popDay->currentText();
    const QString store = StoreFolder();
    {
        FlagGuard running(g_refreshRunning);
        FlagGuard updating(UpdatingEntry);
        // By name, not by place: a new day or month comes first in its list.
        const auto refill = [this](QComboBox *popup, const QString &folder, const QString &keep) {
            popup->clear();
            FillFolderList(popup, folder);
            popup->setCurrentIndex(popup->findText(keep));
        };
        refill(popYear, store, year);
        refill(popMonth, store + QLatin1Char('/') + year, month);
        refill(popDay, store + QLatin1Char('/') + year + QLatin1Char('/') + month, day);
    }
    return popYear->currentIndex() >= 0 && popMonth->currentIndex() >= 0 && popDay->currentIndex() >= 0;
}

QString tbBrowser::ShownDayFolder() const
{
    return StoreFolder() + QLatin1Char('/') + popYear->currentText() + QLatin1Char('/') + popMonth->currentText()
        + QLatin1Char('/') + popDay->currentText();
}

void tbBrowser::TakeNewCaptures()
{
    if (g_refreshRunning || UpdatingEntry)
        return;
    const qint64 last = qint64(Images->size()) - 1;
    if (!ImageDateTime || ImageIndex < 1 || ImageIndex > last) {
        // Nothing on screen: the first captures are shown as they come.
        RefreshDateLists();
        return;
    }
    const std::optional<Date> shownTime = (*Images)[size_t(ImageIndex)].Time();
    const QString shownName = Images->Name(size_t(ImageIndex), 0);
    if (!RefillDateLists()) {
        // The day shown has gone (a cleanup): start again from what is there.
        RefreshDateLists();
        return;
    }

    ImageSetList list = CaptureList::ListDay(
        ShownDayFolder(), CaptureList::LeadingInt(popYear->currentText()),
        CaptureList::LeadingInt(popMonth->currentText()), CaptureList::LeadingInt(popDay->currentText()),
        [](const QString &line) { BrowserLog::Write(line); });
    qint64 index = 0;
    for (size_t i = 1; i < list.size(); ++i) {
        if (list[i].Time() == shownTime && list.Name(i, 0) == shownName) {
            index = qint64(i);
            break;
        }
    }
    if (index == 0) {
        // The capture on screen is gone from its folder.
        RefreshDateLists();
        return;
    }
    // The capture on screen stays; only the list around it grows. The list
    // object stays the same: the slider shares it.
    // The pictures decoded so far are still those files: a capture never
    // replaces a file.
    *Images = std::move(list);
    ImageIndex = index;
    ShowGrownList();
}

void tbBrowser::TakeNewCaptures(const QString &dayFolder, const QStringList &fileNames)
{
    if (g_refreshRunning || UpdatingEntry)
        return;
    const qint64 last = qint64(Images->size()) - 1;
    if (!ImageDateTime || ImageIndex < 1 || ImageIndex > last) {
        TakeNewCaptures();
        return;
    }
    const QString shownFolder = QDir::cleanPath(ShownDayFolder());
    const QString writtenFolder = QDir::cleanPath(dayFolder);
    if (writtenFolder != shownFolder) {
        const auto dayOf = [](const QString &folder) { return folder.section(QLatin1Char('/'), -3); };
        if (dayOf(writtenFolder) == dayOf(shownFolder)) {
            // The same day by another path: only a full read is sure.
            TakeNewCaptures();
            return;
        }
        // Another day: its year, month or day may be new to the lists, the
        // day shown has not changed.
        if (!RefillDateLists())
            RefreshDateLists();
        return;
    }
    QVector<CaptureList::File> files;
    for (const QString &name : fileNames) {
        CaptureList::File file;
        if (CaptureList::ParseName(name, file, [](const QString &line) { BrowserLog::Write(line); }))
            files.append(std::move(file));
    }
    if (files.isEmpty())
        return;
    CaptureList::SortByMoment(files);
    ImageSetList added = CaptureList::Group(files, CaptureList::LeadingInt(popYear->currentText()),
                                            CaptureList::LeadingInt(popMonth->currentText()),
                                            CaptureList::LeadingInt(popDay->currentText()));
    // A day of thousands of captures is not read again for each one that
    // comes: a capture later than all listed goes at the end, where a read of
    // the folder would put it. One that is not (the clock was set back) takes
    // the full read, which orders the day as always.
    if (added.size() < 2 || added[1].Seconds <= Images->back().Seconds) {
        TakeNewCaptures();
        return;
    }
    Images->AppendCaptures(added);
    ShowGrownList();
}

void tbBrowser::ShowGrownList()
{
    const ImageSet &shown = (*Images)[size_t(ImageIndex)];
    const qint64 count = qint64(Images->size()) - 1;
    const qint64 first = (*Images)[1].Minute();
    const qint64 lastMinute = Images->back().Minute();
    TimelineSlider->Images = Images;
    TimelineSlider->SetLargeChange(CheckedToInt64(double(lastMinute - first) / 100.0));
    // Most captures fall in a minute the timeline already reaches: then it
    // looks the same, and is not drawn again for every capture that comes.
    if (TimelineSlider->Maximum() != lastMinute || TimelineSlider->Minimum() != first
        || TimelineSlider->Value() != shown.Minute()) {
        TimelineSlider->setEnabled(false);
        ScopeGuard enable([this] { TimelineSlider->setEnabled(true); });
        for (int attempts = 10;
             (TimelineSlider->Maximum() != lastMinute || TimelineSlider->Minimum() != first) && attempts > 0;
             --attempts) {
            TimelineSlider->SetMaximum(lastMinute);
            TimelineSlider->SetMinimum(first);
        }
        if (TimelineSlider->Value() != shown.Minute())
            TimelineSlider->SetValue(shown.Minute());
    }
    QString position = QString::number(ImageIndex) + QLatin1Char('/') + QString::number(count);
    if (shown.FileCount > 1)
        position += QStringLiteral(": ") + QString::number(shown.FileCount) + QStringLiteral(" displays");
    lblFilename->setText(position);
}

// ---------------------------------------------------------------- capture list

void tbBrowser::RefreshImageList()
{
    const QString dayFolder = StoreFolder() + QLatin1Char('/') + popYear->currentText() + QLatin1Char('/')
        + popMonth->currentText() + QLatin1Char('/') + popDay->currentText();
    const QFileInfo info(dayFolder);
    ImageSetList list = ImageSetList::WithPlaceholder();
    if (!popDay->currentText().isEmpty() && info.exists() && info.isDir())
        list = CaptureList::ListDay(dayFolder, CaptureList::LeadingInt(popYear->currentText()),
                                    CaptureList::LeadingInt(popMonth->currentText()),
                                    CaptureList::LeadingInt(popDay->currentText()),
                                    [](const QString &line) { BrowserLog::Write(line); });
    // The list object stays the same: the slider shares it.
    *Images = std::move(list);
    m_pictures.Clear();
    const qint64 count = qint64(Images->size()) - 1;
    ImageIndex = m_openOnLatest && count > 1 ? count : 1;
    // The range is set while the slider is disabled: the capture shown next
    // moves it, so its own change handling has nothing to do here.
    TimelineSlider->setEnabled(false);
    ScopeGuard enable([this] { TimelineSlider->setEnabled(true); });
    if (count >= 1) {
        TimelineSlider->Images = Images;
        const qint64 last = Images->back().Minute();
        const qint64 first = (*Images)[1].Minute();
        for (int attempts = 10;
             (TimelineSlider->Maximum() != last || TimelineSlider->Minimum() != first) && attempts > 0;
             --attempts) {
            TimelineSlider->SetMaximum(last);
            TimelineSlider->SetMinimum(first);
            TimelineSlider->SetValue(first);
        }
        TimelineSlider->SetLargeChange(CheckedToInt64(double(last - first) / 100.0));
        if (ImageIndex != 1)
            TimelineSlider->SetValue((*Images)[size_t(ImageIndex)].Minute());
        lblFilename->setText(QString::number(ImageIndex) + QLatin1Char('/') + QString::number(count));
    } else {
        TimelineSlider->SetMaximum(1);
        TimelineSlider->SetMinimum(1);
        TimelineSlider->SetValue(1);
        lblFilename->setText(QStringLiteral("No images"));
    }
}

// ---------------------------------------------------------------- capture view

QString tbBrowser::GetCurrentImage(qint64 display)
{
    const qint64 last = qint64(Images->size()) - 1;
    if (ImageIndex >= 1 && ImageIndex <= last) {
        const ImageSet &set = (*Images)[size_t(ImageIndex)];
        lblNoDuzuzaririr->hide();
        if (display < 1 || display > set.FileCount)
            return QString();
        return StoreFolder() + QLatin1Char('/') + popYear->currentText() + QLatin1Char('/') + popMonth->currentText()
            + QLatin1Char('/') + popDay->currentText() + QLatin1Char('/')
            + Images->Name(size_t(ImageIndex), display - 1);
    }
    lblNoDuzuzaririr->show();
    return QString();
}

void tbBrowser::ClearShownCapture()
{
    // With nothing shown there is no key: an edit then writes nothing.
    ImageDateTime.reset();
    lblTime->clear();
    OriginalImages.clear();
    FlagGuard updating(UpdatingEntry);
    ImageView->ShowNothing();
    txtEntry->clear();
    SetDurationText(QString());
    modDuzuzaririr::ShowActivity(popActivity, 0);
    m_loadedEntry = CurrentFields();
    m_loadedKey.clear();
    OpenEntryFields(true);
    // An empty capture view says why it is empty.
    lblNoDuzuzaririr->show();
    CentreNoImagesLabel();
}

void tbBrowser::GetImage()
{
    // What was typed for the capture on screen is kept before another one
    // replaces it: the slider and playback take no focus from the fields.
    SaveBeforeTheFieldsGo(false);
    m_loadedEntry = CurrentFields();
    m_saveFailed = false;
    OriginalImages.clear();
    const qint64 last = qint64(Images->size()) - 1;
    if (last < 1) {
        BrowserLog::Write(QStringLiteral("GetImage:: no image sets"));
        ClearShownCapture();
        return;
    }
    // A file of the capture to show lies in the store, which is then there
    // and not empty: the store is listed to see so only when none is found.
    bool storeHoldsFiles = false;
    QVector<QString> found;
    if (ImageIndex >= 1 && ImageIndex <= last && !StoreFolder().isEmpty()) {
        const QString folder = ShownDayFolder() + QLatin1Char('/');
        for (qsizetype i = 0; i < (*Images)[size_t(ImageIndex)].FileCount; ++i) {
            const QString path = folder + Images->Name(size_t(ImageIndex), i);
            const bool exists = QFileInfo::exists(path);
            found.append(exists ? path : QString());
            storeHoldsFiles = storeHoldsFiles || exists;
        }
    }
    const QDir store(StoreFolder());
    if (!storeHoldsFiles
        && (StoreFolder().isEmpty() || !store.exists()
            || store.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))) {
        BrowserLog::Write(QStringLiteral("No screenshots yet"));
        ClearShownCapture();
        return;
    }
    FlagGuard updating(UpdatingEntry);
    const int remembered = popDisplay->currentIndex();
    const bool shown = ImageIndex >= 1 && ImageIndex <= last;
    const qsizetype displays = shown ? (*Images)[size_t(ImageIndex)].FileCount : 0;
    // A step to a capture of as many displays keeps the pop-up as it is: it
    // would be filled with the same rows, and a refill repaints the toolbar.
    const bool sameRows = shown && popDisplay->count() == displays + 1
        && popDisplay->itemText(0) == QStringLiteral("All")
        && popDisplay->itemText(int(displays)) == QString::number(displays);
    if (!sameRows) {
        popDisplay->clear();
        popDisplay->addItem(QStringLiteral("All"));
    }
    if (!shown) {
        ClearShownCapture();
        return;
    }
    const ImageSet &set = (*Images)[size_t(ImageIndex)];
    for (qsizetype i = 1; !sameRows && i <= set.FileCount; ++i)
        popDisplay->addItem(QString::number(i));
    if (remembered < popDisplay->count()) {
        popDisplay->setCurrentIndex(remembered);
    } else {
        popDisplay->setCurrentIndex(0);
        ShowDisplay = 0;
    }
    ImageDateTime = set.Time();
    lblTime->setText(set.Time() ? set.Time()->SQLDateTime().mid(11, 8) : QString());
    for (qsizetype i = 0; i < set.FileCount; ++i) {
        const QString path = GetCurrentImage(i + 1);
        LoadedPicture picture{path, QSize()};
        if (!path.isEmpty() && found.value(i) == path)
            picture.Size = m_pictures.FullSize(path);
        else
            BrowserLog::Write(QStringLiteral("Image file not found: ") + path);
        OriginalImages.append(picture);
    }
    if (TimelineSlider->Value() != set.Minute()) {
        TimelineSlider->setEnabled(false);
        ScopeGuard enable([this] { TimelineSlider->setEnabled(true); });
        TimelineSlider->SetValue(set.Minute());
    }
    QString position = QString::number(ImageIndex) + QLatin1Char('/') + QString::number(last);
    if (set.FileCount > 1)
        position += QStringLiteral(": ") + QString::number(set.FileCount) + QStringLiteral(" displays");
    lblFilename->setText(position);
}

QImage tbBrowser::DrawImageSet(int width, int height)
{
    const qint64 last = qint64(Images->size()) - 1;
    if (ImageIndex < 1 || ImageIndex > last)
        return ImageComposer::Compose(ImageComposer::Layout(), {}, width, height);
    QVector<QSize> sizes;
    for (const LoadedPicture &p : OriginalImages)
        sizes.append(p.Size);
    const auto layout
        = ImageComposer::Compute(Images->Positions(size_t(ImageIndex)), sizes, int(ShowDisplay), width, height);
    return ImageComposer::Compose(
        layout,
        [this](int index, const QSize &size) {
            return m_pictures.Picture(OriginalImages.value(index).Path, size);
        },
        width, height);
}

void tbBrowser::ShowCapture(int width, int height)
{
    const qint64 last = qint64(Images->size()) - 1;
    ImageComposer::Layout layout;
    QVector<QImage> pictures;
    if (ImageIndex >= 1 && ImageIndex <= last) {
        QVector<QSize> sizes;
        for (const LoadedPicture &p : OriginalImages)
            sizes.append(p.Size);
        layout = ImageComposer::Compute(Images->Positions(size_t(ImageIndex)), sizes, int(ShowDisplay), width, height);
        for (const ImageComposer::Placement &p : layout.Placements)
            pictures.append(p.W > 0 && p.H > 0
                                ? m_pictures.Picture(OriginalImages.value(p.Index).Path, QSize(p.W, p.H))
                                : QImage());
    }
    // With nothing to place the well is grey, as the composite would be.
    if (layout.Width <= 0 || layout.Height <= 0) {
        layout = ImageComposer::Layout();
        layout.Width = width;
        layout.Height = height;
    }
    ImageView->ShowCapture(layout, pictures);
}

QImage tbBrowser::ScaleImage(const QImage &picture, int width, int height)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return QImage();
    const double factor = std::min(double(width) / picture.width(), double(height) / picture.height());
    const int w = CheckedToInt32(picture.width() * factor);
    const int h = CheckedToInt32(picture.height() * factor);
    if (w <= 0 || h <= 0)
        return QImage();
    return picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

tbBrowser::EntryFields tbBrowser::CurrentFields() const
{
    EntryFields fields;
    const int index = popActivity->currentIndex();
    if (index >= 0)
        fields.ActivityId = ControlHelpers::TagOf(popActivity->itemData(index)).Int64Value();
    fields.Entry = txtEntry->text();
    // Text that is no duration changes nothing: it is never saved as another
    // value. Text as it was shown stands for the hours it was shown for.
    const QString typed = txtDuration->text();
    fields.Duration = typed == m_shownDurationText ? m_shownDurationHours
                                                   : DurationText::Parse(typed).value_or(m_loadedEntry.Duration);
    return fields;
}

void tbBrowser::RefreshImage(bool loadEntry)
{
    if (OriginalImages.isEmpty())
        return;
    const int w = ImageView->width() - 20;
    const int h = ImageView->height() - 20;
    if (w > 0 && h > 0)
        ShowCapture(w, h);
    // While a save waits behind its box, the fields are what it writes: an
    // activation meanwhile does not read them over.
    if (!loadEntry || !ImageDateTime || m_saving)
        return;
    // An edit made since the last load is kept before the fields are filled.
    SaveIfChanged();
    Engine *engine = TheEngine();
    // A usable file put back in place of one that was none is read from.
    if (engine && engine->TimeDB && engine->UnusableTimeDatabaseMetWhileRunning())
        engine->KeepTimeDatabaseInPlace();
    if (engine && engine->TimeDB && !engine->TimeDatabaseUsable()
        && engine->UnusableTimeDatabaseMetWhileRunning()) {
        EntryUnread(QStringLiteral("Error: the time database is not usable"),
            QStringLiteral("the file in place of the time database is not one this program can use"),
            QStringLiteral("a usable time database is in place"));
        return;
    }
    // A time database found unusable at start-up is left alone for the run.
    if (!engine || !engine->TimeDB || !engine->TimeDatabaseUsable())
        return;
    // The query is prepared once for the database it was prepared on: each
    // step asks it again. One whose connection has gone (the database was
    // opened again) is prepared anew.
    RecordSetRef rows;
    for (int attempt = 0; attempt < 2 && !rows; ++attempt) {
        if (!m_entryQuery || m_entryQueryDatabase.lock() != engine->TimeDB || attempt > 0) {
            m_entryQuery = engine->TimeDB->Prepare(QStringLiteral("SELECT * FROM entries WHERE dateTime = ? "));
            m_entryQueryDatabase = engine->TimeDB;
        }
        if (!m_entryQuery)
            break;
        m_entryQuery->Bind(0, Variant(ImageDateTime->SQLDateTime()), 3);
        rows = m_entryQuery->SQLSelect();
    }
    if (!rows) {
        m_entryQuery.reset();
        const int code = engine->TimeDB->ErrorCode();
        const QString line = QStringLiteral("Error: ") + QString::number(code) + QStringLiteral(" - ")
            + engine->TimeDB->ErrorMessage();
        // SQLITE_BUSY and SQLITE_LOCKED: another program holds the file.
        if (code != 5 && code != 6)
            throw RuntimeException(line);
        EntryUnread(line);
        return;
    }
    QList<modDuzuzaririr::HeldEditsJournal::Edit> superseded;
    {
        FlagGuard updating(UpdatingEntry);
        if (rows->RecordCount() == 0) {
            ShowText(txtEntry, QString());
            SetDurationText(QString());
            modDuzuzaririr::ShowActivity(popActivity, 0);
        } else {
            rows->MoveFirst();
            ShowText(txtEntry, rows->Field(QStringLiteral("entry")).StringValue());
            ShowDuration(rows->Field(QStringLiteral("duration")).DoubleValue());
            modDuzuzaririr::ShowActivity(popActivity, rows->Field(QStringLiteral("activityId")).Int64Value());
        }
        m_loadedEntry = CurrentFields();
        m_loadedKey = ImageDateTime->SQLDateTime();
        m_unreadTold = false;
        OpenEntryFields(true);
        m_saveFailed = false;
        // Back on a capture whose edit the database refused: the edit is
        // shown again, still to be written over what the file held when it
        // was made. One whose entry has changed since (saved from the week
        // view meanwhile) goes, and the entry shows as it is now.
        const QString key = ImageDateTime->SQLDateTime();
        const auto held = m_unsaved.find(key);
        if (held != m_unsaved.end()) {
            const EntryFields over = m_unsavedOver.value(key);
            const auto edit = HeldEdit(key, over, *held);
            const auto check = modDuzuzaririr::HeldEditsJournal::CheckHeld(*engine, edit);
            if (check.Read && check.Superseded) {
                superseded.append(edit);
            } else {
                ShowText(txtEntry, held->Entry);
                ShowDuration(held->Duration);
                modDuzuzaririr::ShowActivity(popActivity, held->ActivityId);
                m_loadedEntry = over;
                m_saveFailed = true;
            }
            m_unsaved.erase(held);
            m_unsavedOver.remove(key);
        }
    }
    JournalHeldEdits();
    modDuzuzaririr::HeldEditsJournal::TellSuperseded(*engine, superseded, false);
    PrefetchNeighbours();
}

void tbBrowser::ShowStoredEntry(const EntryFields &stored)
{
    FlagGuard updating(UpdatingEntry);
    ShowText(txtEntry, stored.Entry);
    ShowDuration(stored.Duration);
    modDuzuzaririr::ShowActivity(popActivity, stored.ActivityId);
    m_loadedEntry = CurrentFields();
}

void tbBrowser::EntryUnread(const QString &line, const QString &why, const QString &until)
{
    // Nothing has gone wrong in here: the log window with its call for a bug
    // report stays shut.
    if (Engine *engine = TheEngine())
        engine->Log(QStringLiteral("APP"), line, false);
    // Back in the window on the capture whose entry the fields show: they
    // keep it, as it was read.
    if (ImageDateTime && m_loadedKey == ImageDateTime->SQLDateTime())
        return;
    // Another capture's entry is not shown as this one's, and nothing is
    // typed over an entry that was not seen.
    {
        FlagGuard updating(UpdatingEntry);
        ShowText(txtEntry, QString());
        SetDurationText(QString());
        modDuzuzaririr::ShowActivity(popActivity, 0);
        m_loadedEntry = CurrentFields();
        m_loadedKey.clear();
        OpenEntryFields(false);
    }
    // One box until an entry can be read again: the activation its closing
    // brings reads once more, and must not bring it back.
    if (!std::exchange(m_unreadTold, true))
        CoreDialogs::Alert(
            QStringLiteral("The entry of this capture could not be read: %1 (%2).\n\nIts fields stay empty and "
                           "closed until %3; then come back to the window or to the capture.")
                .arg(why, line, until));
}

void tbBrowser::OpenEntryFields(bool open)
{
    const std::initializer_list<QWidget *> fields { popActivity, txtEntry, txtDuration };
    // A closed field hands the keys to the unseen holder, as Escape does,
    // not to whatever control the focus chain would reach next.
    if (!open && std::find(fields.begin(), fields.end(), focusWidget()) != fields.end())
        txtFocus->setFocus();
    for (QWidget *field : fields)
        field->setEnabled(open);
}

void tbBrowser::PrefetchNeighbours()
{
    if (m_prefetchQueued)
        return;
    m_prefetchQueued = true;
    // The next and previous captures are decoded at the same size, so a step
    // finds them ready.
    QTimer::singleShot(0, this, [this] {
        m_prefetchQueued = false;
        const qint64 last = qint64(Images->size()) - 1;
        if (ImageIndex < 1 || ImageIndex > last || OriginalImages.isEmpty())
            return;
        const int w = ImageView->width() - 20;
        const int h = ImageView->height() - 20;
        // Only the shown capture and its neighbours stay decoded: playing a
        // day would otherwise pile up pictures the window never goes back to.
        QSet<QString> kept;
        for (const LoadedPicture &p : OriginalImages)
            kept.insert(p.Path);
        QVector<PictureCache::Wanted> wanted;
        for (qint64 neighbour : {ImageIndex + 1, ImageIndex - 1}) {
            if (neighbour < 1 || neighbour > last)
                continue;
            const QString folder = ShownDayFolder() + QLatin1Char('/');
            QVector<QSize> neighbourSizes;
            QStringList paths;
            for (qsizetype k = 0; k < (*Images)[size_t(neighbour)].FileCount; ++k) {
                paths.append(folder + Images->Name(size_t(neighbour), k));
                neighbourSizes.append(m_pictures.FullSize(paths.back()));
                kept.insert(paths.back());
            }
            const auto layout = ImageComposer::Compute(Images->Positions(size_t(neighbour)), neighbourSizes,
                                                       int(ShowDisplay), w, h);
            for (const auto &p : layout.Placements)
                if (p.W > 0 && p.H > 0)
                    wanted.append({paths.value(p.Index), QSize(p.W, p.H)});
        }
        m_pictures.KeepOnly(kept);
        // Decoded off this thread: a key held down is not kept waiting behind
        // pictures it may step past.
        m_pictures.Prefetch(wanted);
    });
}

// ---------------------------------------------------------------- entry editing

void tbBrowser::ShowText(QLineEdit *field, const QString &text)
{
    // A step between captures of the same entry leaves the field alone (a
    // new text repaints it); one with an edit to undo gets the text anew, so
    // an undo never brings back what was typed for another capture.
    if (field->text() == text && !field->isUndoAvailable() && !field->isRedoAvailable())
        return;
    field->setText(text);
}

void tbBrowser::SetDurationText(const QString &text)
{
    // A blank field shows its cue "Blank for auto".
    const QSignalBlocker quiet(txtDuration);
    ShowText(txtDuration, text);
    m_shownDurationText = text;
    m_shownDurationHours = DurationText::Parse(text).value_or(0);
}

void tbBrowser::ShowDuration(double hours)
{
    SetDurationText(DurationText::FromHours(hours));
    m_shownDurationHours = hours > 0 ? hours : 0;
}

void tbBrowser::SaveIfChanged()
{
    // A box of the save under way takes the focus from the fields: that is
    // no new edit, and the same write is not tried again behind the box.
    if (m_saving || !ImageDateTime || !EntryChanged())
        return;
    DoSaveEntry();
}

void tbBrowser::DoSaveEntry()
{
    // Before any capture is shown there is no moment to save under.
    if (!ImageDateTime)
        return;
    Engine *engine = TheEngine();
    if (!engine || !engine->TimeEntries)
        return;
    const FlagGuard saving(m_saving);
    const EntryFields fields = CurrentFields();
    const QString key = ImageDateTime->SQLDateTime();
    // An edit held since its save was refused is written only over the
    // entry as it stood when it was made: one saved meanwhile from another
    // window is newer, and stays.
    bool written = false;
    if (m_saveFailed) {
        const auto edit = HeldEdit(key, m_loadedEntry, fields);
        const auto check = modDuzuzaririr::HeldEditsJournal::WriteHeld(
            *engine, edit, [&] { return WriteEntry(*engine, key, fields); });
        if (check.Superseded) {
            m_saveFailed = false;
            ShowStoredEntry({ check.Stored.ActivityId, check.Stored.Entry, check.Stored.Duration });
            JournalHeldEdits();
            modDuzuzaririr::HeldEditsJournal::TellSuperseded(*engine, { edit }, false);
            return;
        }
        written = check.Written;
    } else {
        written = WriteEntry(*engine, key, fields);
    }
    // A write the database refused (another program holds it locked) leaves
    // the edit as the fields show it, still to be saved: the next step away
    // from the entry tries it again.
    m_saveFailed = !written;
    const ScopeGuard journal([this] { JournalHeldEdits(); });
    if (written) {
        m_loadedEntry = fields;
        return;
    }
    // Until the event that led here is over: a button that steps on a press
    // first takes the focus from the field, and that save has just been
    // refused.
    m_refusedJustNow = true;
    QTimer::singleShot(0, this, [this] { m_refusedJustNow = false; });
}

bool tbBrowser::WriteEntry(Engine &engine, const QString &key, const EntryFields &fields)
{
    const bool written = engine.TimeEntries->SetEntry(
        key, fields.ActivityId, fields.Entry, DurationText::Currency(fields.Duration));
    // A transaction begun around the write is ended by whoever began it.
    if (engine.TimeDB && !engine.TimeDB->InTransaction())
        engine.TimeDB->SQLExecute(QStringLiteral("COMMIT"));
    return written;
}

void tbBrowser::SaveBeforeTheFieldsGo(bool lastChance)
{
    if (m_saving)
        return;
    // Taken now: the playback timer may step on behind a box.
    const QString key = ImageDateTime ? ImageDateTime->SQLDateTime() : QString();
    const bool changed = ImageDateTime && EntryChanged();
    const EntryFields fields = CurrentFields();
    const EntryFields over = m_loadedEntry;
    Engine *engine = TheEngine();
    bool tried = false;
    if (engine && engine->TimeEntries && !m_unsaved.isEmpty()) {
        const FlagGuard saving(m_saving);
        tried = true;
        // Each only over the entry as it stood when it was made.
        QList<modDuzuzaririr::HeldEditsJournal::Edit> superseded;
        while (!m_unsaved.isEmpty()) {
            const QString heldKey = m_unsaved.firstKey();
            const auto edit = HeldEdit(heldKey, m_unsavedOver.value(heldKey), m_unsaved.first());
            const auto check = modDuzuzaririr::HeldEditsJournal::WriteHeld(
                *engine, edit, [&] { return WriteEntry(*engine, heldKey, m_unsaved.first()); });
            if (check.Superseded)
                superseded.append(edit);
            else if (!check.Written)
                break;
            m_unsavedOver.remove(heldKey);
            m_unsaved.erase(m_unsaved.begin());
        }
        if (!superseded.isEmpty()) {
            JournalHeldEdits();
            modDuzuzaririr::HeldEditsJournal::TellSuperseded(*engine, superseded, false);
        }
    }
    // Those a run before this one could not write, when this window has
    // none of its own still refused.
    if (engine && engine->HeldEdits && m_unsaved.isEmpty() && engine->HeldEdits->HasRecovered()) {
        const FlagGuard saving(m_saving);
        engine->HeldEdits->WriteRecovered(*engine, false);
    }
    // One try, and one box, a step: an edit still refused keeps the one on
    // screen from being tried, and so does the refusal that has just come
    // of leaving the field for the button of this very step. The window
    // going is the last chance and tries it all the same.
    if (m_unsaved.isEmpty() && (lastChance || tried || !m_refusedJustNow))
        SaveIfChanged();
    if (changed && (m_saveFailed || !m_unsaved.isEmpty())) {
        m_unsaved.insert(key, fields);
        m_unsavedOver.insert(key, over);
    }
    JournalHeldEdits();
}

bool tbBrowser::HeldEditsKeepTheWindow(const QString &goOnCaption, bool quitting)
{
    // One box at most: a refusal here is told by the question below.
    modDuzuzaririr::TimeEntries::WithoutRefusalBox([&] { SaveBeforeTheFieldsGo(true); });
    if (m_unsaved.isEmpty())
        return false;
    Engine *engine = TheEngine();
    // The session is ending: nobody is there to answer.
    if (engine && engine->SystemShuttingDown.load())
        return false;
    const auto refusal = modDuzuzaririr::TimeEntries::LastRefusal();
    // Only the next start can write them: the quit that leads there keeps
    // them on disk for it, as a logout does, and asks nothing.
    if (quitting && refusal.AtNextStart)
        return false;
    const QPointer<QWidget> focused = focusWidget();
    {
        const FlagGuard asking(m_askingAboutHeldEdits);
        if (CoreDialogs::AskLoseHeldEdits(
                refusal.Why, refusal.WhenSaved, QStringLiteral("Keep Window Open"), goOnCaption)) {
            m_heldGivenUp = true;
            JournalHeldEdits();
            return false;
        }
    }
    if (focused) {
        focused->setFocus(Qt::ActiveWindowFocusReason);
        if (!isActiveWindow())
            m_focusBeforeTheQuestion = focused;
    }
    // The edit on screen stays in its fields, refused, as before the close.
    if (ImageDateTime && EntryChanged()) {
        m_unsaved.remove(ImageDateTime->SQLDateTime());
        m_unsavedOver.remove(ImageDateTime->SQLDateTime());
        m_saveFailed = true;
    }
    JournalHeldEdits();
    return true;
}

void tbBrowser::JournalHeldEdits()
{
    if (Engine *engine = TheEngine(); engine && engine->HeldEdits)
        engine->HeldEdits->SetHeld(QStringLiteral("tbBrowser"), HeldEditsToKeep());
}

QList<modDuzuzaririr::HeldEditsJournal::Edit> tbBrowser::HeldEditsToKeep(bool typedToo) const
{
    QList<modDuzuzaririr::HeldEditsJournal::Edit> edits;
    if (m_heldGivenUp)
        return edits;
    for (auto held = m_unsaved.cbegin(); held != m_unsaved.cend(); ++held)
        edits.append(HeldEdit(held.key(), m_unsavedOver.value(held.key()), *held));
    // A save under way counts: its refusal box may wait for the user.
    if (ImageDateTime && (typedToo || m_saveFailed || m_saving) && EntryChanged()
        && !m_unsaved.contains(ImageDateTime->SQLDateTime()))
        edits.append(HeldEdit(ImageDateTime->SQLDateTime(), m_loadedEntry, CurrentFields()));
    return edits;
}

modDuzuzaririr::HeldEditsJournal::Edit tbBrowser::HeldEdit(
    const QString &key, const EntryFields &over, const EntryFields &now)
{
    const auto fieldsOf = [](const EntryFields &fields) {
        return modDuzuzaririr::HeldEditsJournal::Fields { fields.ActivityId, fields.Entry,
            DurationText::Currency(fields.Duration) };
    };
    return { key, key, fieldsOf(over), fieldsOf(now) };
}

bool tbBrowser::QuitCancelClose()
{
    m_quitAgreed = !HeldEditsKeepTheWindow(QStringLiteral("Quit Without Saving"), true);
    return !m_quitAgreed;
}

void tbBrowser::QuitCancelled()
{
    m_quitAgreed = false;
    // The window stays, and so do the edits it holds.
    m_heldGivenUp = false;
    JournalHeldEdits();
}

void tbBrowser::txtEntry_LostFocus()
{
    if (UpdatingEntry || m_askingAboutHeldEdits)
        return;
    Event(QStringLiteral("Entry"), QString::number(txtEntry->text().size()), QStringLiteral("ScreenshotBrowser-TextBox"));
    SaveIfChanged();
}

void tbBrowser::txtDuration_LostFocus()
{
    if (UpdatingEntry || m_askingAboutHeldEdits)
        return;
    Event(QStringLiteral("Duration"), txtDuration->text(), QStringLiteral("ScreenshotBrowser-TextBox"));
    const DurationText::Reading reading = DurationText::Read(txtDuration->text());
    if (txtDuration->text() != m_shownDurationText && !reading.Hours) {
        // Refused where it can be seen: the stored value comes back, and the
        // box says why once the focus change is over.
        ShowDuration(m_loadedEntry.Duration);
        QTimer::singleShot(0, this, [why = reading.Why] { MessageBox(DurationText::RefusalMessage(why)); });
        return;
    }
    SaveIfChanged();
    // What was typed ("130", "1:5") shows as it is kept, saved or still to be.
    if (ImageDateTime)
        ShowDuration(CurrentFields().Duration);
}

void tbBrowser::popActivity_Change()
{
    if (UpdatingEntry || modDuzuzaririr::RefreshingJobs)
        return;
    if (popActivity->currentText() == ManageActivitiesRow()) {
        {
            // Putting the old row back is not the user's choice: no save.
            FlagGuard updating(UpdatingEntry);
            // By id: a refill since the last pick may have moved its row.
            modDuzuzaririr::ShowActivity(popActivity, m_loadedEntry.ActivityId);
        }
        Event(QStringLiteral("Manage Activities"), QStringLiteral("0"), QStringLiteral("ScreenshotBrowser-ListBox"));
        // The Preferences window, on its "Activities" tab.
        CoreServices::Instance().Windows.ShowPreferences(2);
        return;
    }
    SaveIfChanged();
    OldActivityIdx = popActivity->currentIndex();
    Event(QStringLiteral("Activity Select"), QString::number(OldActivityIdx), QStringLiteral("ScreenshotBrowser-ListBox"));
}

// ---------------------------------------------------------------- navigation

void tbBrowser::popYear_Change()
{
    if (UpdatingEntry)
        return;
    Event(QStringLiteral("Year Select"), QString::number(popYear->currentIndex()), QStringLiteral("ScreenshotBrowser-ListBox"));
    RefreshDateLists();
}

void tbBrowser::popMonth_Change()
{
    if (UpdatingEntry)
        return;
    Event(QStringLiteral("Month Select"), QString::number(popMonth->currentIndex()), QStringLiteral("ScreenshotBrowser-ListBox"));
    RefreshDateLists();
    if (popDay->count() > 0) {
        popDay->setCurrentIndex(0);
        popDay_Change();
    }
}

void tbBrowser::popDay_Change()
{
    if (UpdatingEntry)
        return;
    Event(QStringLiteral("Day Select"), QString::number(popDay->currentIndex()), QStringLiteral("ScreenshotBrowser-ListBox"));
    SaveIfChanged();
    RefreshImageList();
    GetImage();
    RefreshImage(true);
}

void tbBrowser::popDisplay_Change()
{
    if (UpdatingEntry)
        return;
    Event(QStringLiteral("Display Select"), QString::number(popDisplay->currentIndex()), QStringLiteral("ScreenshotBrowser-ListBox"));
    ShowDisplay = popDisplay->currentIndex() < 0 ? 0 : popDisplay->currentIndex();
    GetImage();
    RefreshImage(true);
}

void tbBrowser::ShowStep()
{
    GetImage();
    RefreshImage(true);
}

bool tbBrowser::GoNext()
{
    const qint64 last = qint64(Images->size()) - 1;
    if (ImageIndex >= last)
        return false;
    ImageIndex += 1;
    ShowStep();
    return true;
}

bool tbBrowser::GoNextVeryFast()
{
    const qint64 last = qint64(Images->size()) - 1;
    if (ImageIndex >= last)
        return false;
    ImageIndex = std::min(ImageIndex + 50, last);
    ShowStep();
    return true;
}

bool tbBrowser::GoPrev()
{
    if (ImageIndex <= 1)
        return false;
    ImageIndex -= 1;
    ShowStep();
    return true;
}

bool tbBrowser::GoPrevVeryFast()
{
    if (ImageIndex <= 1)
        return false;
    ImageIndex = std::max<qint64>(ImageIndex - 50, 1);
    ShowStep();
    return true;
}

void tbBrowser::btnPrevious_Action()
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        Event(QStringLiteral("Previous"), QStringLiteral("0"), QStringLiteral("ScreenshotBrowser-Button"));
    }
    GoPrev();
}

void tbBrowser::btnNext_Action()
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        Event(QStringLiteral("Next"), QStringLiteral("0"), QStringLiteral("ScreenshotBrowser-Button"));
    }
    GoNext();
}

void tbBrowser::btnPreviousVeryFast_Action()
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        Event(QStringLiteral("Previous Very Fast"), QStringLiteral("0"), QStringLiteral("ScreenshotBrowser-Button"));
    }
    GoPrevVeryFast();
}

void tbBrowser::btnNextVeryFast_Action()
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        Event(QStringLiteral("Next Very Fast"), QStringLiteral("0"), QStringLiteral("ScreenshotBrowser-Button"));
    }
    GoNextVeryFast();
}

void tbBrowser::btnPreviousFaster_Action()
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        Event(QStringLiteral("Previous Faster"), QStringLiteral("0"), QStringLiteral("ScreenshotBrowser-Button"));
    }
    if (ImageIndex <= 1)
        return;
    ImageIndex = std::max<qint64>(ImageIndex - 10, 1);
    ShowStep();
}

void tbBrowser::btnNextFaster_Action()
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        Event(QStringLiteral("Next Faster"), QStringLiteral("0"), QStringLiteral("ScreenshotBrowser-Button"));
    }
    const qint64 last = qint64(Images->size()) - 1;
    if (ImageIndex >= last)
        return;
    ImageIndex = std::min(ImageIndex + 10, last);
    ShowStep();
}

void tbBrowser::btnPlay_Action()
{
    const bool on = btnPlay->isChecked();
    Event(QStringLiteral("Play"), on ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("ScreenshotBrowser-Button"));
    if (on)
        tPlay->start();
    else
        tPlay->stop();
}

void tbBrowser::tPlay_Action()
{
    if (!GoNext()) {
        btnPlay->setChecked(false);
        tPlay->stop();
        // The play segment shows play again once playback has stopped.
        const bool dark = NavIcons::IsDarkMode();
        tbNavButtons->SetIconNamed(3, dark ? QStringLiteral("play_14_white") : QStringLiteral("play_14"));
    }
}

void tbBrowser::tbNavButtons_Action(int itemIndex)
{
    // An entry field being edited loses the focus, and saves, first. A
    // segment pushed from the keyboard keeps it, for the next push.
    if (!tbNavButtons->isAncestorOf(QApplication::focusWidget()))
        txtFocus->setFocus();
    switch (itemIndex) {
    case 0: btnPreviousVeryFast->click(); break;
    case 1: btnPreviousFaster->click(); break;
    case 2: btnPrevious->click(); break;
    case 3: {
        if (tPlay->isActive())
            tPlay->stop();
        else
            tPlay->start();
        const QString name = tPlay->isActive() ? QStringLiteral("pause_14") : QStringLiteral("play_14");
        tbNavButtons->SetIconNamed(3, NavIcons::IsDarkMode() ? name + QStringLiteral("_white") : name);
        break;
    }
    case 4: btnNext->click(); break;
    case 5: btnNextFaster->click(); break;
    case 6: btnNextVeryFast->click(); break;
    default: break;
    }
}

void tbBrowser::TimelineSlider_ValueChange()
{
    if (g_sliderUpdating || !TimelineSlider->isEnabled())
        return;
    FlagGuard updating(g_sliderUpdating);
    const double value = double(TimelineSlider->Value());
    qint64 found = 0;
    for (size_t i = 1; i < Images->size(); ++i) {
        if (CaptureTime::FractionalMinute((*Images)[i].Seconds) <= value)
            found = qint64(i);
        else
            break;
    }
    // A click or drag at an end of the track means that end of the day: the
    // first capture lies after second 0 of the slider's first minute, and
    // the last one after the capture the last minute alone would give.
    if (Images->size() > 1) {
        if (TimelineSlider->ChosenEnd() == tbTimelineSlider::Ends::First)
            found = 1;
        else if (TimelineSlider->ChosenEnd() == tbTimelineSlider::Ends::Last)
            found = qint64(Images->size()) - 1;
    }
    if (found >= 1) {
        ImageIndex = found;
        GetImage();
        RefreshImage(true);
    }
}

// ---------------------------------------------------------------- jump-to

bool tbBrowser::DoJumpTo(const Date &date, const QString &entry)
{
    RefreshDateLists();
    BrowserLog::Write(QStringLiteral("DoJumpTo(") + date.SQLDateTime() + QStringLiteral("; ") + entry + QLatin1Char(')'));
    const qint64 yearRow = ControlHelpers::ListFind(popYear, QString::number(date.Year()), true);
    if (yearRow < 0)
        return false;
    popYear->setCurrentIndex(int(yearRow));
    popYear_Change();
    const qint64 monthRow = ControlHelpers::ListFind(popMonth, QString::number(date.Month()), true);
    if (monthRow < 0)
        return false;
    popMonth->setCurrentIndex(int(monthRow));
    popMonth_Change();
    const qint64 dayRow = ControlHelpers::ListFind(popDay, QString::number(date.Day()), true);
    if (dayRow < 0)
        return false;
    popDay->setCurrentIndex(int(dayRow));
    popDay_Change();
    // The capture taken at that very second, when there is one; else the
    // last capture of the minute.
    qint64 exact = 0;
    for (size_t i = 1; i < Images->size(); ++i)
        if ((*Images)[i].Seconds == date.TotalSecondsInteger()) {
            exact = qint64(i);
            break;
        }
    if (exact >= 1) {
        ImageIndex = exact;
        GetImage();
        RefreshImage(true);
    } else {
        TimelineSlider->SetValue(CaptureTime::Minute(date));
    }
    if (entry.isEmpty() || TextEquals(txtEntry->text(), entry)) {
        BrowserLog::Write(QStringLiteral("Found entry"));
        return true;
    }
    BrowserLog::Write(QStringLiteral("Check next entry"));
    TimelineSlider->SetValue(TimelineSlider->Value() + 1);
    if (TextEquals(txtEntry->text(), entry)) {
        BrowserLog::Write(QStringLiteral("Found entry"));
        return true;
    }
    BrowserLog::Write(QStringLiteral("Entry not found"));
    return false;
}
