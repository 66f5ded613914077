// The window itself: its controls, opening, tabs and closing, and the
// handlers of the "Application Settings" tab and of the week start and
// rounding.
#include "settings/tbPreferences.h"

#include "bundles/wBundle.h"
#include "core/services/AnalyticsService.h"
#include "core/app/BuildSettings.h"
#include "core/helpers/ControlHelpers.h"
#include "platform/FreedMemory.h"
#include "core/services/CoreServices.h"
#include "core/engine/Engine.h"
#include "core/services/UpdaterService.h"
#include "core/helpers/modVisualBasic.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/menus/MenuBars.h"
#include "platform/AutostartEntry.h"
#include "platform/DesktopServices.h"
#include "platform/MessageBox.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "platform/TextFit.h"
#include "settings/tbPublishTranslation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

// Set by the constructor and cleared in Event_Close, so a closed window that still waits for its
// deletion is not handed out again.
QPointer<tbPreferences> tbPreferences::s_instance;

namespace {

// The designed size. The tab panel is 518 wide and starts at 20, which leaves 20 on the right (558
// - 20 - 518); GrowToHold keeps that margin.
constexpr int kWidth = 558;
constexpr int kHeight = 515;
// MakeForeground gets this name on opening and again on closing, so both calls have to use the
// same text.
const QString kWindowName = QStringLiteral("tbPreferences");
const QString kApp = QStringLiteral("APP");
const QString kSet = QStringLiteral("Preferences-Set");
const QString kButton = QStringLiteral("Preferences-Button");
const QString kDisplayName = QStringLiteral("Tarrowby Zizazoduvud");

// Serves as the tab's title and as the page name sent to the statistics, so a changed caption
// changes both. An index out of range gives an empty text.
QString TabCaption(int tab)
{
    static const QStringList captions = {QStringLiteral("Application Settings"), QStringLiteral("Entry Publishing"),
                                         QStringLiteral("Activities")};
    return captions.value(tab);
}

// The platform's integer parse: an optional sign and the leading digits;
// anything else reads as 0.
qint64 LeadingInteger(const QString &text)
{
    // Text without a number, or with one too large, gives 0; CheckNumberField then raises it to
    // the field's minimum.
    return TryToInt64(Val(text)).value_or(0);
}

QLabel *MakeLabel(QWidget *parent, const QString &text, bool rightAligned)
{
    auto *label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return label;
}

// The validator limits what can be typed but not the range: an empty field or "0" is accepted here
// and corrected by CheckNumberField when the field loses the focus.
QLineEdit *MakeNumberField(QWidget *parent, const QString &name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(QStringLiteral("##"));
    // Digits only, at most three.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), field));
    return field;
}

QString AddingMessage()
{
    return QStringLiteral(
        "We could not automatically register the app to start on login.\n\n"
        "To do this manually:\n"
        "  1. Open the Startup Applications of your desktop's settings\n"
        "  2. Click Add\n"
        "  3. Enter Tarrowby Zizazoduvud as the name and tbDuzuzaririr as the command\n"
        "  4. Click Save");
}

QString RemovingMessage()
{
    return QStringLiteral(
        "We could not automatically remove the app from the login items list.\n\n"
        "To do this manually:\n"
        "  1. Open the Startup Applications of your desktop's settings\n"
        "  2. Find 'tbDuzuzaririr' or 'Tarrowby Zizazoduvud' in the list and select it\n"
        "  3. Click Remove");
}

// Ctrl+Tab, Ctrl+Shift+Tab and Ctrl+Page Down/Up turn the pages. The tabs'
// controls lie on layers beside the tab panel, not inside it, so the panel
// never sees these keys, and a pop-up or list would take them for a search of
// its rows before they reached the window: they are caught on their way to
// any control of the window.
class PageKeys : public QObject {
public:
    // The window is the parent, so the filter goes away with it. Being installed on the
    // application, it sees the events of every window, which is why eventFilter has to check where
    // the key was going.
    PageKeys(QWidget *window, QTabWidget *tabs) : QObject(window), m_window(window), m_tabs(tabs)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter also receives events for objects that are not widgets; this test is what
        // makes the cast to QWidget further down valid. m_tabs reads null once the tab panel is
        // destroyed.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !m_tabs)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->modifiers().testFlag(Qt::ControlModifier))
            return false;
        int step = 0;
        // Qt reports Shift+Tab as Key_Backtab, so the backward step needs no test for Shift.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_PageDown)
            step = 1;
        else if (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp)
            step = -1;
        auto *receiver = static_cast<QWidget *>(watched);
        // isAncestorOf is true only within the same window, so Ctrl+Tab in a dialog opened from
        // here is left to the dialog.
        if (step == 0 || (receiver != m_window && !m_window->isAncestorOf(receiver)))
            return false;
        const int count = m_tabs->count();
        // Adding count keeps the sum from going negative: with three tabs, a step back from the
        // first gives (0 - 1 + 3) % 3 = 2, and a step on from the last gives (2 + 1 + 3) % 3 = 0.
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
        // Consumes the key, so the control that has the focus does not act on it as well.
        return true;
    }

private:
    QWidget *m_window;
    // A guarded pointer, because the panel and this filter are both destroyed with the window and
    // the panel may go first.
    QPointer<QTabWidget> m_tabs;
};

}  // namespace

// ---------------------------------------------------------------- accessors

tbPreferences &tbPreferences::Instance()
{
    if (!s_instance) {
        // The constructor stores itself in s_instance, so the result is not assigned here, and the
        // window deletes itself when it is closed. Callers must not keep the reference beyond
        // that.
        auto *window = new tbPreferences();
        window->show();
    }
    return *s_instance;
}

// Null while no window is open. Unlike Instance it never creates one, so callbacks can use it
// without making the window appear.
tbPreferences *tbPreferences::Existing()
{
    return s_instance.data();
}

void tbPreferences::Show()
{
    show();
    // show() leaves a minimized window minimized, so it is restored separately before it is
    // raised.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void tbPreferences::ShowTab(int tab)
{
    Show();
    // A tab number outside 0 to 2 still brings the window up and leaves its current tab alone.
    if (tab < 0 || tab > 2)
        return;
    // Qt reports no change for the tab already shown; the window's own
    // change still has to run (page view, cleared display).
    if (TabPanel1->currentIndex() == tab)
        TabPanel1_Change(tab);
    else
        TabPanel1->setCurrentIndex(tab);
}

// Returns the stored function by reference, so a caller can put another one in its place. It may
// also be left empty, which btnWebSite_Action tests for.
std::function<void(const QString &)> &tbPreferences::WebSiteOpener()
{
    static std::function<void(const QString &)> opener = [](const QString &address) {
        DesktopServices::OpenWebAddress(QUrl(address));
    };
    return opener;
}

// ---------------------------------------------------------------- construction

tbPreferences::tbPreferences() : QWidget(nullptr)
{
    // Set first, so that code reached while the window is being built finds it through Existing()
    // and does not make a second one through Instance().
    s_instance = this;
    setObjectName(kWindowName);
    // Closing destroys the window, so the next opening builds it anew and reads the settings from
    // the engine again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tarrowby Zizazoduvud - Preferences"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // The application's bar above the content; the content keeps the
    // designed size and the window grows by the bar's height.
    m_menu = new MainMenuBar(this);
    // The controls and layers go into Content, not into the window itself; their coordinates
    // therefore start below the menu bar.
    Content = m_menu->StandAboveContent();
    // Ties the window's size to that of its content: the user cannot resize it, and SetContentSize
    // is the way to change it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Close Window (Ctrl+W) closes this window as its close box does.
    connect(m_menu->Item(QStringLiteral("FileClose")), &QAction::triggered, this, &QWidget::close);
    SetContentSize(kWidth, kHeight);
    CreateControls();
    // The bundle progress window keeps the activity list disabled while a
    // job list is fetched.
    wBundle::ActivityListEnabler() = [](bool enabled) {
        // Looks the window up at each call instead of capturing this one, so a call that arrives
        // after the window has closed does nothing.
        if (tbPreferences *window = Existing())
            window->lstActivities->setEnabled(enabled);
    };
    // Stands before Event_Open and not inside it: it ends by clearing Loading, which Event_Open
    // needs set for the whole of its fill.
    chkLaunchAtLogin_Open();
    Event_Open();
}

tbPreferences::~tbPreferences()
{
    // The same mark that closeEvent sets, for a window that is destroyed without having been
    // closed. Entries can be null.
    for (const auto &row : PublishTranslations) {
        if (row)
            row->Loading = true;
    }
    // After a close, a new window may be open before this one is deleted. Without the comparison
    // the old window would take away the new one's pointer and its activity list callback.
    if (s_instance == this) {
        wBundle::ActivityListEnabler() = nullptr;
        s_instance = nullptr;
    }
    // Gives the call that balances MakeForeground(true) in Event_Open, unless closing the window
    // has made it already.
    if (!m_closed)
        Event_Close();
    // The heap pages of what the window built go back to the system.
    FreedMemory::ReturnToSystemSoon();
}

// The order matters: panel and layers first, then the controls of the three tabs, then FitToTexts,
// which measures what lies on the layers. The tab signal is connected only after that, because
// TabPanel1_Change touches lists that have to exist by then.
void tbPreferences::CreateControls()
{
    TabPanel1 = new QTabWidget(Content);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    // The pages stay empty; the panel supplies only the tab bar and the frame. ShowLayerOf does
    // the switching that the pages would otherwise do.
    for (int tab = 0; tab < 3; ++tab)
        TabPanel1->addTab(new QWidget(), TabCaption(tab));
    TabPanel1->setGeometry(20, 0, 518, 495);
    TabPanel1->setCurrentIndex(0);

    // The tab's controls lie on a layer of their own above the panel, below
    // its tab bar, so that they keep their window coordinates.
    const int top = std::min(TabPanel1->tabBar()->sizeHint().height(), 34);
    // top is the tab bar's height but at most 34, just above the highest designed controls at 38.
    // A taller bar is dealt with in FitToTexts, which moves the layers down by the rest.
    for (int tab = 0; tab < 3; ++tab) {
        TabLayers[tab] = new QWidget(Content);
        TabLayers[tab]->setObjectName(QStringLiteral("TabLayer%1").arg(tab));
        TabLayers[tab]->setGeometry(0, top, kWidth, kHeight - top);
    }
    CreateSettingsTab();
    CreatePublishingTab();
    CreateActivitiesTab();
    FitToTexts(top);

    txtFocus = new QLineEdit(Content);
    txtFocus->setObjectName(QStringLiteral("txtFocus"));
    txtFocus->setGeometry(44, -101, 80, 22);
    // It lies outside the window: a Tab that landed on it left the user
    // typing into nothing they could see.
    txtFocus->setFocusPolicy(Qt::NoFocus);

    connect(TabPanel1, &QTabWidget::currentChanged, this, [this](int value) { TabPanel1_Change(value); });
    // Called directly, because the first tab was already current before the signal was connected
    // and no change will be reported for it.
    ShowLayerOf(0);

    // Not kept in a variable: the object belongs to the window through its parent and works
    // through the event filter it installs.
    new PageKeys(this, TabPanel1);
    // The focus order of the number fields and the buttons of the first tab.
    setTabOrder(txtInterval, txtQuality);
    setTabOrder(txtQuality, txtCleanupDays);
    setTabOrder(txtCleanupDays, chkLaunchAtLogin);
    setTabOrder(chkLaunchAtLogin, btnWebSite);
    setTabOrder(btnWebSite, chkCheckForUpdates);
    setTabOrder(chkCheckForUpdates, btnCheckNow);
    setTabOrder(btnCheckNow, chkAppAnalyticsEnabled);
}

void tbPreferences::FitToTexts(int layerTop)
{
    // The designed places hold the texts at the usual desktop font; a larger
    // font grows the controls, moves what follows them and grows the window
    // around them (never below its designed size).
    for (QLineEdit *field : {txtInterval, txtQuality, txtCleanupDays})
        TextFit::SetSample(field, QStringLiteral("999"));
    // The estimate that replaces the note is longer than the note.
    TextFit::SetSample(lblSpaceNeeded,
                       QStringLiteral("Note: 999 days of screenshots every 999 seconds will take approximately 999 to "
                                      "9999 GB of storage space on your hard drive, depending on how much you use "
                                      "your computer per day."));
    // Collects the largest growth any layer needs, width and height separately: layers that ask
    // for 10x0, 0x6 and 4x2 make it 10x6. The three share one window, so it has to suit the most
    // demanding of them.
    QSize grown(0, 0);
    for (QWidget *layer : TabLayers) {
        // Nothing passes left of the tab panel's frame.
        const QSize layerGrown = TextFit::FitInPlace(layer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly),
                                                     TabPanel1->x() + 8 - layer->x());
        grown = grown.expandedTo(layerGrown);
    }
    // The tab bar shows its three tabs whole, and the controls start below it.
    const int tabsWidth = TabPanel1->tabBar()->sizeHint().width() + 8;
    // The tab bar may need more room than the controls do. With a bar of 560 the panel needs 568,
    // which is 50 more than its 518; the larger of the two growths is used.
    grown.setWidth(std::max(grown.width(), tabsWidth - TabPanel1->width()));
    const int barHeight = TabPanel1->tabBar()->sizeHint().height();
    // What the bar takes beyond the space reserved for it: a height of 40 with layerTop 34 gives
    // 6. The layers move down by 6 and the window grows by the same 6, so the controls lose no
    // room.
    const int lower = std::max(0, barHeight - layerTop);
    grown.rheight() += lower;
    // No growth in either direction: the designed geometry set by CreateControls stays as it is.
    if (grown.isNull())
        return;
    // Content is resized first, because the layers below are measured from its new size. If the
    // controls need 20 more and the bar 6, Content becomes 541 high and the layers 541 - 34 - 6 =
    // 501, which is the designed 481 plus 20.
    SetContentSize(kWidth + grown.width(), kHeight + grown.height());
    TabPanel1->resize(TabPanel1->width() + grown.width(), TabPanel1->height() + grown.height());
    for (QWidget *layer : TabLayers)
        layer->setGeometry(0, layerTop + lower, Content->width(), Content->height() - layerTop - lower);
}

// The size is fixed rather than merely set, since the window's layout takes its own size from it.
void tbPreferences::SetContentSize(int width, int height)
{
    Content->setFixedSize(width, height);
    // At once, not when the window is next shown: the opening places the
    // window by its size.
    layout()->activate();
}

// Widens the window until the control fits with the usual margin at its right; it never narrows it
// and leaves the height alone. The control must lie inside Content, as mapTo requires.
void tbPreferences::GrowToHold(const QWidget *control)
{
    const QRect inWindow(control->mapTo(Content, QPoint(0, 0)), control->size());
    // right() is the last pixel inside the control, hence the + 1. A control that ends at 550 in a
    // content of 558 needs 550 + 20 - 558 = 12 more.
    const int wider = std::max(0, inWindow.right() + 1 + (kWidth - TabPanel1->x() - 518) - Content->width());
    if (wider == 0)
        return;
    SetContentSize(Content->width() + wider, Content->height());
    TabPanel1->resize(TabPanel1->width() + wider, TabPanel1->height());
    for (QWidget *layer : TabLayers)
        layer->resize(Content->width(), layer->height());
}

// Takes the coordinates of the whole content and converts them to those of the layer: a top of 39
// on a layer that starts at 30 becomes 9. The parent must therefore be a layer lying directly in
// Content, or the offset is wrong.
void tbPreferences::Place(QWidget *control, int left, int top, int width, int height)
{
    const QWidget *layer = control->parentWidget();
    control->setGeometry(left - layer->x(), top - layer->y(), width, height);
}

void tbPreferences::CreateSettingsTab()
{
    QWidget *tab = TabLayers[ApplicationSettings];
    Place(MakeLabel(tab, QStringLiteral("Screenshot interval:"), true), 76, 39, 138, 20);
    Place(MakeLabel(tab, QStringLiteral("Every"), false), 226, 39, 45, 20);
    txtInterval = MakeNumberField(tab, QStringLiteral("txtInterval"));
    Place(txtInterval, 267, 38, 36, 22);
    Place(MakeLabel(tab, QStringLiteral("seconds."), false), 310, 39, 100, 20);

    Place(MakeLabel(tab, QStringLiteral("Screenshot quality:"), true), 76, 72, 138, 20);
    txtQuality = MakeNumberField(tab, QStringLiteral("txtQuality"));
    Place(txtQuality, 226, 71, 36, 22);
    Place(MakeLabel(tab, QStringLiteral("%.    Available range: 25-100%"), false), 267, 72, 203, 20);

    Place(MakeLabel(tab, QStringLiteral("Cleanup screenshots:"), true), 76, 108, 138, 20);
    Place(MakeLabel(tab, QStringLiteral("After"), false), 226, 108, 45, 20);
    txtCleanupDays = MakeNumberField(tab, QStringLiteral("txtCleanupDays"));
    Place(txtCleanupDays, 271, 107, 36, 22);
    Place(MakeLabel(tab, QStringLiteral("days"), false), 313, 108, 100, 20);

    lblSpaceNeeded = MakeLabel(tab,
                               QStringLiteral("Note: ## days of screenshots will take approximately ## GB of storage "
                                              "space on your hard drive."),
                               false);
    lblSpaceNeeded->setObjectName(QStringLiteral("lblSpaceNeeded"));
    lblSpaceNeeded->setWordWrap(true);
    // Replaces the vertical centring that MakeLabel sets, so the wrapped text starts at the same
    // height however many lines it takes.
    lblSpaceNeeded->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(lblSpaceNeeded, 226, 140, 257, 91);

    chkLaunchAtLogin = new QCheckBox(QStringLiteral("Launch at login"), tab);
    chkLaunchAtLogin->setObjectName(QStringLiteral("chkLaunchAtLogin"));
    Place(chkLaunchAtLogin, 226, 231, 244, 20);
    chkAppAnalyticsEnabled = new QCheckBox(QStringLiteral("Allow collection of anonymous usage statistics"), tab);
    chkAppAnalyticsEnabled->setObjectName(QStringLiteral("chkAppAnalyticsEnabled"));
    Place(chkAppAnalyticsEnabled, 226, 263, 312, 20);
    chkCheckForUpdates = new QCheckBox(QStringLiteral("Check for updates at startup"), tab);
    chkCheckForUpdates->setObjectName(QStringLiteral("chkCheckForUpdates"));
    Place(chkCheckForUpdates, 226, 295, 244, 20);
    btnCheckNow = new QPushButton(QStringLiteral("Check Now"), tab);
    btnCheckNow->setObjectName(QStringLiteral("btnCheckNow"));
    Place(btnCheckNow, 226, 321, 100, 20);
    Place(MakeLabel(tab, QStringLiteral("Visit Us:"), true), 76, 455, 138, 20);
    btnWebSite = new QPushButton(BuildSettings::ProductWebSite(), tab);
    btnWebSite->setObjectName(QStringLiteral("btnWebSite"));
    Place(btnWebSite, 226, 455, 244, 20);

    // eventFilter checks these fields on focus-out. The filter is installed on the three fields
    // themselves, so a further number field has to be added here and in both eventFilter and
    // FinishEditing.
    for (QLineEdit *field : {txtInterval, txtQuality, txtCleanupDays})
        field->installEventFilter(this);
    // toggled is also sent when the program sets a box, not just when the user does. The handlers
    // of the boxes therefore return at once while Loading is set.
    connect(chkLaunchAtLogin, &QCheckBox::toggled, this, [this] { chkLaunchAtLogin_Action(); });
    connect(chkAppAnalyticsEnabled, &QCheckBox::toggled, this, [this] { chkAppAnalyticsEnabled_Action(); });
    connect(chkCheckForUpdates, &QCheckBox::toggled, this, [this] { chkCheckForUpdates_Action(); });
    connect(btnCheckNow, &QPushButton::clicked, this, [this] { btnCheckNow_Action(); });
    connect(btnWebSite, &QPushButton::clicked, this, [this] { btnWebSite_Action(); });
}

namespace {

// The white strip under a list with its "+" and "-" buttons on it.
void MakeStrip(tbPreferences &window, QWidget *tab, QToolButton *&add, QToolButton *&remove, const QString &addName,
               const QString &removeName)
{
    auto *strip = new QFrame(tab);
    strip->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid #C0C0C0; }"));
    window.Place(strip, 40, 435, 160, 22);
    // The buttons are children of the layer, not of the strip, so Place can use the same
    // coordinates for them. Siblings made later lie on top, which puts them above the strip.
    add = new QToolButton(tab);
    add->setObjectName(addName);
    add->setText(QStringLiteral("+"));
    window.Place(add, 40, 435, 26, 22);
    remove = new QToolButton(tab);
    remove->setObjectName(removeName);
    remove->setText(QStringLiteral("-"));
    window.Place(remove, 65, 435, 26, 22);
}

QListWidget *MakeList(QWidget *parent, const QString &name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    list->setFocusPolicy(Qt::StrongFocus);
    return list;
}

}  // namespace

void tbPreferences::CreatePublishingTab()
{
    QWidget *tab = TabLayers[EntryPublishing];
    Place(MakeLabel(tab, QStringLiteral("Weeks start on:"), true), 97, 39, 138, 20);
    popWeekStart = new QComboBox(tab);
    popWeekStart->setObjectName(QStringLiteral("popWeekStart"));
    // The row is the stored week start less one: "Sunday" is row 0 for 1, "Monday" row 1 for 2.
    // Event_Open and popWeekStart_Change both rely on this order.
    popWeekStart->addItems({QStringLiteral("Sunday"), QStringLiteral("Monday")});
    Place(popWeekStart, 247, 38, 112, 20);
    Place(MakeLabel(tab, QStringLiteral("Round entries to:"), true), 77, 70, 158, 20);
    popRoundTo = new QComboBox(tab);
    popRoundTo->setObjectName(QStringLiteral("popRoundTo"));
    // These texts are data as well as labels: Event_Open looks up the stored number among them and
    // popRoundTo_Change turns the chosen one back into a number. A unit added to a row would break
    // the lookup.
    popRoundTo->addItems({QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("60"),
                          QStringLiteral("120")});
    Place(popRoundTo, 247, 69, 65, 20);
    Place(MakeLabel(tab, QStringLiteral("minute increments"), false), 324, 70, 158, 20);
    Place(MakeLabel(tab, QStringLiteral("Publish Destinations"), false), 40, 105, 394, 20);

    lstPublishTargets = MakeList(tab, QStringLiteral("lstPublishTargets"));
    Place(lstPublishTargets, 40, 137, 160, 299);
    lstTargetSettings = new QTreeWidget(tab);
    lstTargetSettings->setObjectName(QStringLiteral("lstTargetSettings"));
    lstTargetSettings->setColumnCount(2);
    lstTargetSettings->setHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    lstTargetSettings->setRootIsDecorated(false);
    lstTargetSettings->setSelectionMode(QAbstractItemView::SingleSelection);
    lstTargetSettings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstTargetSettings->header()->setSectionResizeMode(QHeaderView::Stretch);
    lstTargetSettings->header()->setSectionsMovable(false);
    lstTargetSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Place(lstTargetSettings, 212, 137, 306, 304);
    // The list above ends at 137 + 299 = 436 and the strip starts at 435, so their borders share a
    // line. The strip is made after the list and so lies over it.
    MakeStrip(*this, tab, btnAddPublishTarget, btnRemovePublishTarget, QStringLiteral("btnAddPublishTarget"),
              QStringLiteral("btnRemovePublishTarget"));

    setTabOrder(popWeekStart, popRoundTo);
    setTabOrder(popRoundTo, lstPublishTargets);
    setTabOrder(lstPublishTargets, lstTargetSettings);
    // A fill changes the row as well; the handlers store nothing while
    // Loading is set.
    connect(popWeekStart, &QComboBox::currentIndexChanged, this, [this] { popWeekStart_Change(); });
    connect(popRoundTo, &QComboBox::currentIndexChanged, this, [this] { popRoundTo_Change(); });
    connect(lstPublishTargets, &QListWidget::itemSelectionChanged, this, [this] { lstPublishTargets_Change(); });
    // Connected to the double click on an item, so a double click on the empty part of the list
    // does nothing.
    connect(lstTargetSettings, &QTreeWidget::itemDoubleClicked, this, [this] { lstTargetSettings_DoubleClick(); });
    // Return or Enter on a setting changes it as a double click does, so the
    // settings can be reached without a mouse.
    lstTargetSettings->installEventFilter(this);
    connect(btnAddPublishTarget, &QToolButton::clicked, this, [this] { btnAddPublishTarget_Action(); });
    connect(btnRemovePublishTarget, &QToolButton::clicked, this, [this] { btnRemovePublishTarget_Action(); });
}

void tbPreferences::CreateActivitiesTab()
{
    QWidget *tab = TabLayers[Activities];
    Place(MakeLabel(tab, QStringLiteral("Set your custom activities and publishing translations"), false), 40, 38, 394,
          20);
    lstActivities = MakeList(tab, QStringLiteral("lstActivities"));
    Place(lstActivities, 40, 70, 160, 366);
    chkActPublish = new QCheckBox(QStringLiteral("Publish this activity"), tab);
    chkActPublish->setObjectName(QStringLiteral("chkActPublish"));
    Place(chkActPublish, 212, 70, 271, 20);
    lblPublishTranslations = MakeLabel(tab, QStringLiteral("Publish Translations:"), false);
    lblPublishTranslations->setObjectName(QStringLiteral("lblPublishTranslations"));
    Place(lblPublishTranslations, 212, 102, 270, 20);
    // Placed when an activity is shown, after the window has grown to its
    // texts. The rows take the focus, the area itself never does.
    scrPublishTranslations = new QScrollArea(tab);
    scrPublishTranslations->setObjectName(QStringLiteral("scrPublishTranslations"));
    scrPublishTranslations->setFrameShape(QFrame::NoFrame);
    scrPublishTranslations->setFocusPolicy(Qt::NoFocus);
    scrPublishTranslations->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrPublishTranslations->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The container for the job rows, owned by the scroll area from here on. eventFilter
    // recognises a job row's controls by their lying inside it.
    scrPublishTranslations->setWidget(new QWidget());
    scrPublishTranslations->widget()->setObjectName(QStringLiteral("PublishTranslationRows"));
    // The tab's own background shows through, as it did behind the rows.
    scrPublishTranslations->widget()->setAutoFillBackground(false);
    scrPublishTranslations->viewport()->setAutoFillBackground(false);
    scrPublishTranslations->hide();
    MakeStrip(*this, tab, btnAddActivity, btnRemoveActivity, QStringLiteral("btnAddActivity"),
              QStringLiteral("btnRemoveActivity"));

    setTabOrder(lstActivities, chkActPublish);
    connect(lstActivities, &QListWidget::itemSelectionChanged, this, [this] { lstActivities_Change(); });
    connect(chkActPublish, &QCheckBox::toggled, this, [this] { chkActPublish_Action(); });
    connect(btnAddActivity, &QToolButton::clicked, this, [this] { btnAddActivity_Action(); });
    connect(btnRemoveActivity, &QToolButton::clicked, this, [this] { btnRemoveActivity_Action(); });
}

// Keeps exactly one layer visible. The layers are siblings that cover the same place, so two
// visible at once would draw over each other and take each other's clicks.
void tbPreferences::ShowLayerOf(int tab)
{
    for (int i = 0; i < 3; ++i)
        TabLayers[i]->setVisible(i == tab);
}

// ---------------------------------------------------------------- opening

void tbPreferences::Event_Open()
{
    // Stays set while the controls are filled. Setting a row or a box fires the same signals as a
    // user's choice, and the handlers would write the values back and send an event for each.
    Loading = true;
    Engine &engine = *App().Engine;
    if (engine.GA)
        engine.GA->AddPageView(QStringLiteral("Preferences"));
    // Event_Close makes the matching call with false and the same name.
    engine.MakeForeground(true, kWindowName);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centred for the width it has (wider than designed at a large font).
        move(area.x() + int(area.width() / 2.0 - width() / 2.0), area.y() + int(area.height() * 0.1));
    }
    txtInterval->setText(QString::number(engine.GetInterval()));
    txtCleanupDays->setText(QString::number(engine.GetCleanupDays()));
    txtQuality->setText(QString::number(engine.GetQuality()));
    const qint64 weekStart = engine.WeekStart.load();
    // Only 1 and 2 have a row. Any other stored value leaves the pop-up without a selection, and
    // popWeekStart_Change ignores that, so the stored value is not overwritten.
    popWeekStart->setCurrentIndex(weekStart >= 1 && weekStart <= 2 ? int(weekStart - 1) : -1);
    popRoundTo->setCurrentIndex(int(ControlHelpers::ListFind(popRoundTo, QString::number(engine.GetEntryRoundTo()), true)));
    chkCheckForUpdates->setChecked(engine.GetCheckForUpdates());
    chkAppAnalyticsEnabled->setChecked(engine.GetAppAnalyticsEnabled());
    PublishTargetsFromJson(engine.GetPublishTargets());
    ActivitiesFromJson(engine.GetActivities());
    // Comes after the fields are filled, since the note takes its numbers from their texts.
    CalculateStorageRequirements();
    update();
    Loading = false;
    DisplayTarget(nullptr);
    DisplayActivity(nullptr);
}

// ---------------------------------------------------------------- tabs

void tbPreferences::TabPanel1_Change(int value)
{
    // Leaving a tab drops what was selected on it, so the tab opens with nothing chosen next time.
    // ShowTab also calls this directly when the tab is already current.
    if (value != EntryPublishing) {
        DisplayTarget(nullptr);
        lstTargetSettings->setCurrentItem(nullptr);
        lstTargetSettings->clearSelection();
    }
    if (value != Activities) {
        DisplayActivity(nullptr);
        // The display was cleared in the line above; without the blocker, emptying the selection
        // would run lstActivities_Change on top of it.
        const QSignalBlocker blocker(lstActivities);
        lstActivities->setCurrentRow(-1);
        lstActivities->clearSelection();
    }
    // After the displays: a job still in edit is stored while its row shows.
    ShowLayerOf(value);
    if (App().Engine && App().Engine->GA)
        App().Engine->GA->AddPageView(TabCaption(value));
}

// ---------------------------------------------------------------- closing

void tbPreferences::FinishEditing()
{
    // Qt moves the focus (and sends focus-out) only inside the active
    // window, so the edited field's check runs here, once, whichever way the
    // window is closed.
    if (m_finishingEdit)
        return;
    // Never reset, as the window is on its way out. It also keeps eventFilter from checking the
    // same field a second time when the closing window sends its focus-out.
    m_finishingEdit = true;
    // focusWidget() names the control that last had the focus even when the window is not active,
    // which is the case the focus-out event misses.
    QWidget *focused = focusWidget();
    if (focused == txtInterval)
        txtInterval_LostFocus();
    else if (focused == txtQuality)
        txtQuality_LostFocus();
    else if (focused == txtCleanupDays)
        txtCleanupDays_LostFocus();
    for (const auto &row : PublishTranslations) {
        if (row)
            row->FinishEditing();
    }
}

void tbPreferences::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        // Comes first, so that a number or job still being edited is taken over before the rows
        // are marked as loading and the window is signed off at the engine.
        FinishEditing();
        // A change the time database refused gets its last try with the
        // window: the activity pop-ups and publishing read the table.
        if (App().Engine && App().Engine->ActivityRowsBehind() && !App().Engine->SystemShuttingDown.load())
            ActivitiesToJson();
        for (const auto &row : PublishTranslations) {
            if (row)
                row->Loading = true;
        }
        // Closing can be asked for more than once before the deletion; Event_Close sets m_closed,
        // so a later close event skips this whole block.
        Event_Close();
    }
    QWidget::closeEvent(event);
}

void tbPreferences::Event_Close()
{
    // Set at the start, so the destructor does not sign the window off a second time.
    m_closed = true;
    if (App().Engine)
        App().Engine->MakeForeground(false, kWindowName);
    // From here on Instance() builds a new window, even though this one still exists until its
    // deletion runs.
    if (s_instance == this) {
        wBundle::ActivityListEnabler() = nullptr;
        s_instance = nullptr;
    }
}

bool tbPreferences::eventFilter(QObject *watched, QEvent *event)
{
    auto *control = qobject_cast<QWidget *>(watched);
    // True for the controls inside the job rows. Their parent is the row, which is what the focus
    // branch scrolls to.
    if (control && control->parentWidget() && scrPublishTranslations->widget()->isAncestorOf(control)) {
        // A job row reached by Tab (or a click) is scrolled into view: the
        // whole row, not only the field's text cursor.
        if (event->type() == QEvent::FocusIn)
            scrPublishTranslations->ensureWidgetVisible(control->parentWidget(), 0, 5);
        // Scrolling through the rows passes over the job pop-ups: while the
        // rows scroll, the wheel moves them instead of stepping (and storing)
        // the job of whichever pop-up lies under the pointer. A spontaneous
        // wheel has given that pop-up the focus already, so the focus cannot
        // tell a chosen pop-up; a job is picked from the pop-up's list.
        QScrollBar *bar = scrPublishTranslations->verticalScrollBar();
        // Only while there is something to scroll: with maximum 0 the rows all fit, and the wheel
        // works on the pop-up as usual.
        if (event->type() == QEvent::Wheel && qobject_cast<QComboBox *>(control) && bar->maximum() > 0) {
            QCoreApplication::sendEvent(bar, event);
            return true;
        }
    }
    if (watched == lstTargetSettings && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The Enter key of the number pad carries the keypad modifier; without removing it that
        // key would fail the test for no modifiers.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            lstTargetSettings_DoubleClick();
            return true;
        }
    }
    // Reacts without consuming the event: it goes on to the field, which needs it to end its own
    // editing state.
    if (event->type() == QEvent::FocusOut && !m_finishingEdit) {
        if (watched == txtInterval)
            txtInterval_LostFocus();
        else if (watched == txtQuality)
            txtQuality_LostFocus();
        else if (watched == txtCleanupDays)
            txtCleanupDays_LostFocus();
    }
    // The base class returns false, so events that were not consumed above reach their control.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- settings

void tbPreferences::Event(const QString &action, const QString &value, const QString &label)
{
    // Does nothing without an engine or without a statistics service, so the handlers can call it
    // without testing for either.
    if (App().Engine && App().Engine->GA)
        App().Engine->GA->AddEvent(action, QStringLiteral("App"), value, label);
}

void tbPreferences::CheckNumberField(QLineEdit *field, qint64 minimum, qint64 maximum,
                                     void (::Engine::*setter)(qint64), qint64 (::Engine::*getter)() const,
                                     const QString &action)
{
    Engine &engine = *App().Engine;
    // Traced for the quality, 25 to 100: "12" becomes 25, "130" becomes 100, and an empty field
    // reads 0 and becomes 25. The field is corrected first and then read again, so what is stored
    // is what the user sees.
    const qint64 typed = LeadingInteger(field->text());
    if (typed < minimum)
        field->setText(QString::number(minimum));
    else if (typed > maximum)
        field->setText(QString::number(maximum));
    (engine.*setter)(LeadingInteger(field->text()));
    // Reports what the engine returns after the change rather than what was typed. This runs at
    // each loss of focus, also when the number is unchanged.
    Event(action, QString::number((engine.*getter)()), kSet);
    // Has to follow the setter, because the estimate reads the number of days from the engine and
    // not from the field.
    CalculateStorageRequirements();
}

void tbPreferences::txtInterval_LostFocus()
{
    CheckNumberField(txtInterval, 2, 999, &Engine::SetInterval, &Engine::GetInterval, QStringLiteral("Interval"));
}

void tbPreferences::txtQuality_LostFocus()
{
    CheckNumberField(txtQuality, 25, 100, &Engine::SetQuality, &Engine::GetQuality, QStringLiteral("Quality"));
}

void tbPreferences::txtCleanupDays_LostFocus()
{
    CheckNumberField(txtCleanupDays, 2, 999, &Engine::SetCleanupDays, &Engine::GetCleanupDays,
                     QStringLiteral("Cleanup Days"));
}

void tbPreferences::CalculateStorageRequirements()
{
    qint64 interval = 0;
    // A text that Int refuses is treated as an interval of 0 and so leads to the note without an
    // estimate instead of an error.
    try {
        interval = modVisualBasic::Int(Variant(txtInterval->text()));
    } catch (const std::exception &) {
        interval = 0;
    }
    const qint64 days = App().Engine->GetCleanupDays();
    // A stored interval of 0 (an edited preferences file) gives no estimate
    // rather than a division by zero.
    const std::optional<qint64> capturesPerDay =
        interval > 0 ? TryToInt64(86400.0 / double(interval)) : std::optional<qint64>();
    if (!capturesPerDay) {
        lblSpaceNeeded->setText(QStringLiteral("Note: with an interval of ") + txtInterval->text()
                                + QStringLiteral(" seconds no estimate of the storage space can be given."));
        return;
    }
    // Traced for every 10 seconds over 30 days: 86400 / 10 = 8640 captures a day, and 30 * 0.00073
    // * 8640 is about 189.2. The note then runs from a quarter of it, 47.3, to one more than it,
    // 190.2, each as a whole number. The added 1 keeps the upper figure from reading 0 for small
    // settings.
    const double gigabytes = double(days) * 0.00073 * double(*capturesPerDay);
    const qint64 low = TryToInt64(gigabytes / 4).value_or(0);
    const qint64 high = TryToInt64(gigabytes + 1).value_or(0);
    lblSpaceNeeded->setText(QStringLiteral("Note: ") + txtCleanupDays->text()
                            + QStringLiteral(" days of screenshots every ") + txtInterval->text()
                            + QStringLiteral(" seconds will take approximately ") + QString::number(low)
                            + QStringLiteral(" to ") + QString::number(high)
                            + QStringLiteral(" GB of storage space on your hard drive, depending on how much you use "
                                             "your computer per day."));
}

void tbPreferences::popWeekStart_Change()
{
    // Loading covers the fill in Event_Open; the row test covers a pop-up left without a
    // selection, which has no day to store.
    if (Loading || popWeekStart->currentIndex() < 0)
        return;
    // The reverse of the step in Event_Open: row 0 (Sunday) is stored as 1, row 1 (Monday) as 2.
    const qint64 day = popWeekStart->currentIndex() + 1;
    App().Engine->SetWeekStart(day);
    Event(QStringLiteral("Week Start"), QString::number(day), kSet);
}

void tbPreferences::popRoundTo_Change()
{
    if (Loading || popRoundTo->currentIndex() < 0)
        return;
    const QString text = popRoundTo->currentText();
    // Taken from the row's text and not its index, so rows can be added or moved without changing
    // what a stored number means.
    App().Engine->SetEntryRoundTo(TryToInt64(Val(text)).value_or(0));
    Event(QStringLiteral("Round To"), text, kSet);
}

// ---------------------------------------------------------------- options

void tbPreferences::chkLaunchAtLogin_Open()
{
    // Ticking the box sends toggled, and without Loading its handler would install the start entry
    // again each time the window opens. A box is made unticked, so only the enabled case needs
    // setting.
    Loading = true;
    if (AutostartEntry().Enabled())
        chkLaunchAtLogin->setChecked(true);
    Loading = false;
}

void tbPreferences::chkLaunchAtLogin_Action()
{
    if (Loading)
        return;
    Engine &engine = *App().Engine;
    const AutostartEntry entry;
    const bool adding = chkLaunchAtLogin->isChecked();
    Event(QStringLiteral("Launch At Login"), adding ? QStringLiteral("1") : QStringLiteral("0"), kButton);
    if (adding) {
        // Registers the path of the program now running. A result of 0 means success; any other
        // number goes to the log, and the user is told how to add the entry by hand.
        const int error = entry.Install(kDisplayName, QCoreApplication::applicationFilePath());
        if (error == 0) {
            engine.Log(kApp, QStringLiteral("OK"), false);
            return;
        }
        engine.Log(kApp, QStringLiteral("Failed: ") + QString::number(error), false);
        Event(QStringLiteral("Launch At Login Failed"), QStringLiteral("1"), QStringLiteral("Error"));
        MessageBox(AddingMessage());
        return;
    }
    engine.Log(kApp, QStringLiteral("Searching existing items:"), false);
    // With no entry of its own to delete the program cannot do the removal, so the user gets the
    // steps for doing it by hand.
    if (!entry.Exists()) {
        Event(QStringLiteral("Launch At Login Failed"), QStringLiteral("2"), QStringLiteral("Error"));
        MessageBox(RemovingMessage());
        return;
    }
    // Logged before the removal, while the entry can still be looked up.
    engine.Log(kApp, QFileInfo(entry.ExistingFilePath()).fileName(), false);
    const int error = entry.Remove();
    engine.Log(kApp, error == 0 ? QStringLiteral("Removed") : QStringLiteral("Failed: ") + QString::number(error),
               false);
}

void tbPreferences::chkAppAnalyticsEnabled_Action()
{
    if (Loading)
        return;
    // The event about the change is always queued while statistics are on.
    if (!chkAppAnalyticsEnabled->isChecked()) {
        // Sent before the statistics are switched off; the other branch switches them on first for
        // the same reason.
        Event(QStringLiteral("Allow App Analytics"), QStringLiteral("0"), kButton);
        App().Engine->SetAppAnalyticsEnabled(false);
    } else {
        App().Engine->SetAppAnalyticsEnabled(true);
        Event(QStringLiteral("Allow App Analytics"), QStringLiteral("1"), kButton);
    }
}

void tbPreferences::chkCheckForUpdates_Action()
{
    if (Loading)
        return;
    const bool on = chkCheckForUpdates->isChecked();
    // Stores the choice and starts no check; btnCheckNow_Action is the one that does.
    App().Engine->SetCheckForUpdates(on);
    Event(QStringLiteral("Check For Updates"), on ? QStringLiteral("1") : QStringLiteral("0"), kButton);
}

void tbPreferences::btnCheckNow_Action()
{
    Event(QStringLiteral("Check Now"), QStringLiteral("1"), kButton);
    App().Engine->Log(kApp, QStringLiteral("Button click: ") + btnCheckNow->text(), false);
    // The local copy shares ownership, so the updater stays alive for the length of the call.
    // Without a registered updater the click is still logged, and nothing else happens.
    if (const auto updater = CoreServices::Instance().Updater)
        updater->CheckForUpdates();
}

void tbPreferences::btnWebSite_Action()
{
    Event(QStringLiteral("Visit Website"), QStringLiteral("1"), kButton);
    // Calling an empty std::function throws, so an opener that was cleared is skipped.
    if (WebSiteOpener())
        WebSiteOpener()(BuildSettings::ProductWebSite());
}
