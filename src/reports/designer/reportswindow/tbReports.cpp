#include "reports/designer/reportswindow/tbReports.h"

#include "core/app/BuildSettings.h"
#include "core/services/AnalyticsService.h"
#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/CheckedSaveFile.h"
#include "platform/CupsPrintJob.h"
#include "platform/FreedMemory.h"
#include "platform/JSONItem.h"
#include "platform/OpenFileDialog.h"
#include "platform/PrintStagingFile.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SaveFileDialog.h"
#include "platform/ScreenFit.h"
#include "platform/ScopeGuard.h"
#include "platform/SelectFolderDialog.h"
#include "platform/ShrinkingRow.h"
#include "platform/SystemLog.h"
#include "platform/TextMeasureCache.h"
#include "platform/UnhandledException.h"
#include "platform/WindowLayout.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/FieldInfo.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/data/DID_UdadezodEro/TableViewInfo.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/StyleExtraction.h"
#include "reports/designer/controller/DefinitionReader.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/controller/PrinterSetup.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/dialogs/dlgMargins.h"
#include "reports/designer/dialogs/dlgPaperSize.h"
#include "reports/designer/preview/ExportProgress.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/ProgressWheel.h"
#include "reports/designer/reportswindow/ProjectFileTypes.h"
#include "reports/designer/reportswindow/ReportsToolbar.h"
#include "reports/designer/reportswindow/SegmentedControl.h"
#include "reports/designer/reportswindow/mbReportDesigner.h"
#include "reports/designer/styles/winStyleEditor.h"
#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "reports/designer/preferences/winImageViewer.h"
#include "reports/designer/preferences/winPreferences.h"
#include "reports/model/Document.h"
#include "reports/model/Page.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/TextLayout.h"
#include "reports/model/View.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"
#include "reports/model/renderers/GraphicsRenderer.h"
#include "reports/model/renderers/HTMLRenderer.h"
#include "platform/GraphicsSurface.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 g_lastReportWindowID = 0;
bool g_openingDoc = false;

Engine *engine()
{
    return App().Engine.get();
}

void openWithPlatform(const QString &target)
{
    const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    QDesktopServices::openUrl(url);
}

// A printer for the set-up, at no more than its resolution limit.
std::unique_ptr<QPrinter> printerFor(const PrinterSetup &setup)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (setup.MaxHorizontalResolution > 0)
        printer->setResolution(std::min(printer->resolution(), setup.MaxHorizontalResolution));
    setup.ApplyTo(*printer);
    return printer;
}

bool platformPageSetupDialog(PrinterSetup &setup, QWidget *parent)
{
    std::unique_ptr<QPrinter> printer = printerFor(setup);
    QPageSetupDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    setup.TakeFrom(*printer);
    return true;
}

// Whether a PDF the printer wrote is all there: its cross-reference table
// stands where the trailer at its end says, so no byte before it was lost
// and the end was written too.
bool wholePDF(const QByteArray &bytes)
{
    const QByteArray tail = bytes.right(64).trimmed();
    if (!tail.endsWith("%%EOF"))
        return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return false;
    bool number = false;
    const qint64 offset = tail.mid(at + 9, tail.size() - 5 - at - 9).trimmed().toLongLong(&number);
    return number && offset >= 0 && offset < bytes.size() && bytes.mid(offset, 4) == "xref";
}

std::unique_ptr<QPrinter> platformPrintDialog(PrinterSetup &setup, QWidget *parent)
{
    std::unique_ptr<QPrinter> printer = printerFor(setup);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

// The pages of the last run that the preview shows; none after a run that
// failed and left an empty document, which nothing can be printed or
// exported from.
std::shared_ptr<QMR_Zadaru::Document> shownDocument(PreviewCC *preview)
{
    auto document = preview && preview->ctlViewer() ? preview->ctlViewer()->Document() : nullptr;
    return document && document->PageCount() > 0 ? document : nullptr;
}

}  // namespace

std::function<std::unique_ptr<QPrinter>(PrinterSetup &, QWidget *)> tbReports::PrintDialog = platformPrintDialog;
std::function<bool(PrinterSetup &, QWidget *)> tbReports::PageSetupDialog = platformPageSetupDialog;
std::function<void(const QString &)> tbReports::Opener = openWithPlatform;
std::function<void()> tbReports::ShowPreferences = [] {
    winPreferences window;
    window.exec();
};
std::function<bool(double &, double &, double &, double &)> tbReports::MarginsDialog =
    [](double &left, double &right, double &top, double &bottom) {
        dlgMargins dialog;
        return dialog.Display(left, right, top, bottom);
    };
std::function<bool(double &, double &)> tbReports::PaperSizeDialog = [](double &width, double &height) {
    dlgPaperSize dialog;
    return dialog.Display(width, height);
};
std::function<void()> tbReports::ShowStoredImages = [] {
    auto *window = new winImageViewer();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
};

// ======================================================================
// The window object
// ======================================================================

tbReports::tbReports() : QMainWindow(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A user with the window in front waits for the tables to come back;
    // a window in the background reads them when it comes forward.
    m_lockRetry.setSingleShot(true);
    connect(&m_lockRetry, &QTimer::timeout, this, [this] {
        if (!m_closed && isActiveWindow())
            UnhandledException::Guard([this] { RescanAfterLockedLoad(); });
    });
    // The designer's preferences (mail settings, favourite connections, the
    // field-sorting choice) are read before anything of the window asks for
    // one; only the first window of a run reads the file.
    PreferencesModule::ReadPrefs();
    Layout();
    CreateControls();
    // Laid out for a large screen: on a smaller one it opens whole.
    ScreenFit::KeepOnScreen(this);
    AddMenuHandlers();
    Event_Open();
    Event_EnableMenuItems();
}

tbReports::~tbReports()
{
    qApp->removeEventFilter(this);
    if (!m_closed && engine() && WindowID > 0)
        engine()->MakeForeground(false, RegistrationName());
    // The layouts and widths the window's runs and paints kept are dropped
    // (other windows measure again what they still show). Only the heights
    // its runs asked for stay (compact and bounded: TextLayout::KeptHeightCount),
    // so that the report run again in a window opened again measures none of
    // its texts. Then the pages its runs built (freed with the window) are
    // given back.
    QMR_Zadaru::TextLayout::ClearCache();
    TextMeasureCache::ClearThisThread();
    FreedMemory::ReturnToSystemSoon();
}

qint64 tbReports::LastReportWindowID()
{
    return g_lastReportWindowID;
}

void tbReports::SetLastReportWindowID(qint64 value)
{
    g_lastReportWindowID = value;
}

bool tbReports::OpeningDoc()
{
    return g_openingDoc;
}

void tbReports::SetOpeningDoc(bool value)
{
    g_openingDoc = value;
}

bool tbReports::ContentsChanged() const
{
    // Edits are steps past the report's initial state, which may have gone
    // from a full undo list; a page set-up confirmed in its dialog records
    // no step and is marked on its own.
    return m_contentsChanged
        || (m_ctlDesigner && m_ctlDesigner->oDBWrapper
            && (m_ctlDesigner->UndoCount() > 0 || !m_ctlDesigner->KeepsInitialState()));
}

void tbReports::SetContentsChanged(bool changed)
{
    m_contentsChanged = changed;
}

QString tbReports::RegistrationName() const
{
    return QStringLiteral("tbReports") + QString::number(WindowID);
}

void tbReports::Layout()
{
    setWindowTitle(QStringLiteral("Tarrowby Zizazoduvud - Reports"));
    m_menuBar = new mbReportDesigner(this);
    setMenuBar(m_menuBar);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("tbReportsContent"));
    m_content->setMinimumSize(500, 400);
    m_content->setMaximumSize(32000, 32000);
    setCentralWidget(m_content);
    m_content->resize(1200, 700);
    resize(1200, 700 + m_menuBar->sizeHint().height());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

QPushButton *tbReports::MakeButton(const char *name, const QString &caption, int left, int width, bool anchorRight)
{
    auto *button = new QPushButton(caption, m_content);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 8, width, 20);
    button->setAutoDefault(false);
    button->setDefault(false);
    if (anchorRight)
        m_topRow->AddRight(button);
    else
        m_topRow->AddLeft(button);
    return button;
}

void tbReports::CreateControls()
{
    m_layout = new WindowLayout(this);

    m_ppView = new QStackedWidget(m_content);
    m_ppView->setObjectName(QStringLiteral("ppView"));
    m_ppView->setGeometry(20, 43, 1160, 620);
    m_layout->Lock(m_ppView, true, true, true, true);

    m_ctlDesigner = new DesignerCC();
    m_ctlDesigner->setObjectName(QStringLiteral("ctlDesigner"));
    m_ctlDesigner->setFocusPolicy(Qt::NoFocus);
    m_ctlPreview = new PreviewCC();
    m_ctlPreview->setObjectName(QStringLiteral("ctlPreview"));
    m_ctlPreview->setFocusPolicy(Qt::NoFocus);
    m_ctlPreview->bMailSent = false;
    m_ppView->addWidget(m_ctlDesigner);
    m_ppView->addWidget(m_ctlPreview);
    m_ppView->setCurrentIndex(0);

    connect(m_ctlPreview, &PreviewCC::ReportFinished, this, [this] { ctlPreview_ReportFinished(); });
    connect(m_ctlPreview, &PreviewCC::ReportCancelled, this, [this] { ctlPreview_ReportCancelled(); });
    connect(m_ctlPreview, &PreviewCC::ReportError, this, [this](const QString &m) { ctlPreview_ReportError(m); });
    connect(m_ctlPreview, &PreviewCC::DatabaseBusy, this, [this] { ctlPreview_DatabaseBusy(); });
    connect(m_ctlPreview, &PreviewCC::ExportCancelled, this, [this](const QString &kind) {
        ShowOutputStatus(kind + QStringLiteral(" export cancelled: nothing was written."));
    });
    connect(m_ctlPreview, &PreviewCC::MailCancelled, this, [this](bool nothingSent) {
        ShowOutputStatus(
            nothingSent ? QStringLiteral("Email cancelled: nothing was sent.") : QStringLiteral("Email cancelled."));
    });

    connect(m_ctlDesigner, &DesignerCC::LoadStatusUpdate, this,
            [this](const QString &text) { ctlDesigner_LoadStatusUpdate(text); });
    connect(m_ctlDesigner, &DesignerCC::UndoChanged, this, [this] { ctlDesigner_UndoChanged(); });
    connect(m_ctlDesigner, &DesignerCC::MouseCoordinates, this,
            [this](int x, int y) { ctlDesigner_MouseCoordinates(x, y); });
    connect(m_ctlDesigner, &DesignerCC::BandCoordinates, this,
            [this](const QString &band, int x, int y) { ctlDesigner_BandCoordinates(band, x, y); });
    connect(m_ctlDesigner, &DesignerCC::PerformUpdateToolbar, this, [this] { ctlDesigner_PerformUpdateToolbar(); });
    connect(m_ctlDesigner, &DesignerCC::ReportSaved, this, [this] { SetContentsChanged(false); });
    connect(m_ctlDesigner, &DesignerCC::TitleChange, this, [this](const QString &t) { ctlDesigner_TitleChange(t); });
    connect(m_ctlDesigner, &DesignerCC::EditStyles, this, [this] { HandleStyles(); });
    connect(m_ctlDesigner, &DesignerCC::WindowSuggestion, this,
            [this](const QRect &rect) { ctlDesigner_WindowSuggestion(rect); });
    m_ctlDesigner->AskSaveFileName = [this](const QString &name) { return ctlDesigner_AskSaveFileName(name); };
    m_ctlDesigner->TableViewAddCheck = [this](const QString &name) { return ctlDesigner_TableViewAddCheck(name); };
    m_ctlDesigner->FieldAddCheck = [this](const QString &table, const QString &field) {
        return ctlDesigner_FieldAddCheck(table, field);
    };

    m_lblLoadStatus = new QLabel(m_content);
    m_lblLoadStatus->setTextFormat(Qt::PlainText);
    m_lblLoadStatus->setObjectName(QStringLiteral("lblLoadStatus"));
    m_lblLoadStatus->setGeometry(20, 676, 658, 17);
    m_lblLoadStatus->setTextFormat(Qt::PlainText);
    m_layout->Lock(m_lblLoadStatus, true, false, false, true);

    m_lblBandCoordinates = new QLabel(m_content);
    m_lblBandCoordinates->setTextFormat(Qt::PlainText);
    m_lblBandCoordinates->setObjectName(QStringLiteral("lblBandCoordinates"));
    m_lblBandCoordinates->setGeometry(950, 676, 230, 17);
    m_lblBandCoordinates->setTextFormat(Qt::PlainText);
    m_layout->Lock(m_lblBandCoordinates, false, false, true, true);

    m_pwStatus = new ProgressWheel(m_content);
    m_pwStatus->setObjectName(QStringLiteral("pwStatus"));
    m_pwStatus->setGeometry(2, 677, 16, 16);
    m_pwStatus->hide();
    m_layout->Lock(m_pwStatus, true, false, false, true);

    m_toolbar = new ReportsToolbar(this);
    addToolBar(m_toolbar);
    m_toolbar->hide();
    m_toolbar->setEnabled(false);
    connect(m_toolbar, &QToolBar::actionTriggered, this, [this](QAction *item) { ReportsToolbar1_Action(item); });
    connect(m_toolbar, &ReportsToolbar::DropDownMenuAction, this,
            [this](QAction *item, QAction *menuItem) { ReportsToolbar1_DropDownMenuAction(item, menuItem); });
    ReportsToolbar1_Open();

    m_tbModes = new SegmentedControl(m_content);
    m_tbModes->setObjectName(QStringLiteral("tbModes"));
    m_tbModes->move(979, 7);
    m_tbModes->AddSegment(QStringLiteral("Edit Report"), 96, true);
    m_tbModes->AddSegment(QStringLiteral("Run Report"), 96, false);
    m_tbModes->SizeToFit();
    connect(m_tbModes, &SegmentedControl::Action, this, [this](int segment) { tbModes_Action(segment); });

    // The left-hand buttons stay at the left edge, the right-hand ones and the
    // mode switch move with the right edge. Below the width at which the two
    // groups stand one gap apart they would slide over each other (Filter
    // Data over Page Setup and Print): the buttons narrow to their captions
    // there instead, which lets the window fit a small screen.
    m_topRow = new ShrinkingRow(m_content, 12);
    m_topRow->AddRight(m_tbModes);
    m_btnNewReport = MakeButton("btnNewReport", QStringLiteral("New Report"), 20, 98, false);
    m_btnOpenReport = MakeButton("btnOpenReport", QStringLiteral("Open Report"), 130, 109, false);
    m_btnSaveReport = MakeButton("btnSaveReport", QStringLiteral("Save Report"), 251, 102, false);
    m_btnPageSetup = MakeButton("btnPageSetup", QStringLiteral("Page Setup"), 379, 92, false);
    m_btnPrint = MakeButton("btnPrint", QStringLiteral("Print"), 483, 64, false);
    m_btnBands = MakeButton("btnBands", QStringLiteral("Bands"), 795, 74, true);
    m_btnRelations = MakeButton("btnRelations", QStringLiteral("Relations"), 881, 86, true);
    // Out of sight above the row, and not part of it.
    m_btnStyles = new QPushButton(QStringLiteral("Styles"), m_content);
    m_btnStyles->setObjectName(QStringLiteral("btnStyles"));
    m_btnStyles->setGeometry(812, -93, 72, 20);
    m_btnStyles->setAutoDefault(false);
    m_btnStyles->setDefault(false);
    m_layout->Lock(m_btnStyles, false, true, true, false);
    m_btnStyles->hide();
    m_btnStyles->setEnabled(false);
    m_btnFilterData = MakeButton("btnFilterData", QStringLiteral("Filter Data"), 690, 93, true);

    connect(m_btnNewReport, &QPushButton::clicked, this, [this] { btnNewReport_Action(); });
    connect(m_btnOpenReport, &QPushButton::clicked, this, [this] { btnOpenReport_Action(); });
    connect(m_btnSaveReport, &QPushButton::clicked, this, [this] { btnSaveReport_Action(); });
    connect(m_btnPageSetup, &QPushButton::clicked, this, [this] { btnPageSetup_Action(); });
    connect(m_btnPrint, &QPushButton::clicked, this, [this] { btnPrint_Action(); });
    connect(m_btnBands, &QPushButton::clicked, this, [this] { btnBands_Action(); });
    connect(m_btnRelations, &QPushButton::clicked, this, [this] { btnRelations_Action(); });
    connect(m_btnStyles, &QPushButton::clicked, this, [this] { btnStyles_Action(); });
    connect(m_btnFilterData, &QPushButton::clicked, this, [this] { btnFilterData_Action(); });

    QWidget *chain[] = {m_ppView, m_tbModes, m_btnNewReport, m_btnOpenReport, m_btnSaveReport, m_btnPageSetup,
                        m_btnPrint, m_btnBands, m_btnRelations, m_btnStyles, m_btnFilterData};
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    m_content->setMinimumWidth(std::max(m_content->minimumWidth(), m_topRow->MinimumWidth()));
    // The status line: in a window that narrow the load status gives up its
    // right end rather than run under the band coordinates.
    m_statusRow = new ShrinkingRow(m_content, 12);
    m_statusRow->AddLeft(m_lblLoadStatus, 0);
    m_statusRow->AddRight(m_lblBandCoordinates);

    m_content->installEventFilter(this);
    m_layout->Apply();
    m_topRow->Apply();
    m_statusRow->Apply();
}

bool tbReports::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every event of the application, some posted by
    // workers: an event is read only once it is known to be for one of this
    // window's widgets, which only the main thread sends.
    auto *widget = watched && watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
    if (!widget)
        return QMainWindow::eventFilter(watched, event);
    if (widget == m_content && event->type() == QEvent::Paint) {
        Event_Paint(m_content);
        return false;
    }
    // A shortcut is matched against the enabled items: bring them up to date
    // first, as the menus are when they open.
    if (event->type() == QEvent::ShortcutOverride && widget->window() == this)
        Event_EnableMenuItems();
    return QMainWindow::eventFilter(watched, event);
}

void tbReports::Event_Paint(QWidget *content)
{
    QPainter painter(content);
    painter.setPen(QColor(198, 198, 198));
    const int y = content->height() - 28;
    painter.drawLine(0, y, content->width(), y);
}

void tbReports::Event_Open()
{
    SetLastReportWindowID(LastReportWindowID() + 1);
    WindowID = LastReportWindowID();
    Engine *app = engine();
    if (app && app->GA)
        app->GA->AddPageView(QStringLiteral("Report Browser"));
    if (app)
        app->MakeForeground(true, RegistrationName());
    const DEZ_PrintKit::StylesLoadResult styles = DEZ_PrintKit::StylesLoad();
    if (!styles.ok) {
        // An unreadable style library is told once per process, not at every window.
        static bool told = false;
        if (!told) {
            told = true;
            if (app)
                app->Log(QStringLiteral("APP"), styles.Message(), false);
            modGlobals::MessageBox(styles.Message(), QString(), this);
        }
    }
    if (OpeningDoc())
        return;

    auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    if (app && app->TimeDB)
        wrapper->SetSQLiteDatabaseFile(app->TimeDB->DatabaseFile());
    m_ctlDesigner->NewConnection(wrapper);
    setWindowTitle(QStringLiteral("Tarrowby Zizazoduvud - Reports"));

    // On a time.db another program holds, the relation waits for the tables.
    if (wrapper->oDBInfo && wrapper->oDBInfo->LastLoadLocked())
        m_relationWaits = wrapper;
    else if (!AddEntriesActivitiesRelation(wrapper) && app)
        app->Log(QStringLiteral("APP"),
            QStringLiteral("Error: Cannot create entries.activityId = activities.id relation in report"),
            false);
    // A report kept when the last session ended is offered once the window
    // is up.
    QTimer::singleShot(0, this, [this] { UnhandledException::Guard([this] { OfferRecoveredReport(); }); });
    // The designer keeps no changed flag of its own: its undo list is the
    // record of changes, which a new report starts afresh.
}

bool tbReports::AddEntriesActivitiesRelation(const DID_UdadezodEro::DBWrapperRef &wrapper)
{
    QString entriesTable, activityIdField, activitiesTable, idField;
    for (const auto &table : wrapper->ListTablesAndViews()) {
        if (!table)
            continue;
        const bool entries = table->Name.compare(QLatin1String("entries"), Qt::CaseInsensitive) == 0;
        const bool activities = table->Name.compare(QLatin1String("activities"), Qt::CaseInsensitive) == 0;
        if (entries)
            entriesTable = table->Name;
        if (activities)
            activitiesTable = table->Name;
        for (const auto &field : table->ListFields()) {
            if (!field)
                continue;
            if (entries && field->FieldName.compare(QLatin1String("activityId"), Qt::CaseInsensitive) == 0)
                activityIdField = field->FieldName;
            if (activities && field->FieldName.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
                idField = field->FieldName;
        }
    }
    if (!entriesTable.isEmpty() && !activityIdField.isEmpty() && !activitiesTable.isEmpty() && !idField.isEmpty()) {
        auto relation = std::make_shared<DID_UdadezodEro::ForeignKey>();
        relation->Table = entriesTable;
        relation->Column = activityIdField;
        relation->ForeignTable = activitiesTable;
        relation->ForeignColumn = idField;
        relation->ManualEntry = true;
        relation->CreateName();
        wrapper->ForeignKeysAppend(relation);
        // The join paths were worked out when the schema loaded: without
        // working them out again no report could join the two tables until
        // the next rescan.
        if (wrapper->oDBInfo)
            (void)wrapper->oDBInfo->BuildPathingCells();
        return true;
    }
    return false;
}

void tbReports::AddWaitingRelation()
{
    const DID_UdadezodEro::DBWrapperRef wrapper = m_relationWaits.lock();
    if (!wrapper || wrapper != m_ctlDesigner->oDBWrapper || !wrapper->oDBInfo
        || wrapper->oDBInfo->LastLoadLocked())
        return;
    m_relationWaits.reset();
    (void)AddEntriesActivitiesRelation(wrapper);
}

void tbReports::RescanAfterLockedLoad()
{
    const DID_UdadezodEro::DBWrapperRef wrapper = m_ctlDesigner->oDBWrapper;
    if (!wrapper || !wrapper->oDBInfo || !wrapper->oDBInfo->LastLoadLocked())
        return;
    m_ctlDesigner->RescanSchema(true);
    AddWaitingRelation();
    Event_EnableMenuItems();
}

void tbReports::changeEvent(QEvent *event)
{
    // Coming back to the window is when the other program is likeliest done.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_closed)
        UnhandledException::Guard([this] { RescanAfterLockedLoad(); });
    QMainWindow::changeEvent(event);
}

void tbReports::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!m_quitAgreed && Event_CancelClose()) {
        event->ignore();
        return;
    }
    Event_Close();
    event->accept();
}

bool tbReports::QuitCancelClose()
{
    if (m_closed)
        return false;
    m_quitAgreed = !Event_CancelClose(true);
    return !m_quitAgreed;
}

void tbReports::QuitCancelled()
{
    m_quitAgreed = false;
}

namespace {

// The session is ending (logout, shutdown, SIGTERM): nobody is there to answer.
bool sessionEnding()
{
    Engine *app = engine();
    return app && app->SystemShuttingDown.load();
}

}  // namespace

bool tbReports::Event_CancelClose(bool appQuitting)
{
    (void)appQuitting;
    // A value still in the inspector's field is an edit like any other.
    m_ctlDesigner->CommitInspectorEdit();
    if (ContentsChanged() && sessionEnding()) {
        (void)KeepRecoveryCopy();
    } else if (ContentsChanged()) {
        QString name = m_ctlDesigner->ReportName();
        if (name.trimmed().isEmpty())
            name = QStringLiteral("Untitled");
        QString message = mStrings::Do_you_want_to_save_changes_Before_Closing();
        message.replace(QStringLiteral("%1"), name);
        const int answer = modGlobals::Alert(modGlobals::Caution, message, mStrings::Do_you_want_to_save_chan_2(),
                                             mStrings::Save(), mStrings::Cancel(), mStrings::Dont_Save(), this);
        if (sessionEnding()) {
            // The session ended while the question was up and took it down.
            (void)KeepRecoveryCopy();
        } else if (answer == 1) {
            m_ctlDesigner->SaveReport();
            // A save that was cancelled or failed leaves the changes marked.
            if (ContentsChanged())
                return true;
        } else if (answer == 2) {
            return true;
        }
    }
    const auto bands = m_ctlDesigner->Bands();
    DEZ_PrintKit::BuildStyles(&bands, false);
    return false;
}

QString tbReports::RecoveryFolder()
{
    Engine *app = engine();
    return app ? app->DataFolder() + QStringLiteral("/Recovered Reports") : QString();
}

QString tbReports::KeepRecoveryCopy()
{
    const auto failed = [](const QString &why) {
        const QString line = QStringLiteral("Could not keep a recovery copy of a changed report: ") + why;
        if (Engine *app = engine())
            app->Log(QStringLiteral("APP"), line, false);
        else
            SystemLog::Write(line);
        return QString();
    };
    const QString folder = RecoveryFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return failed(folder.isEmpty() ? QStringLiteral("no data folder") : folder);
    QString text;
    try {
        // The session is ending: a box would hold the ending up with nobody
        // there to answer it. The copy, opened and saved, tells it then.
        const JSONItemRef definition = m_ctlDesigner->BuildReportJSON(false);
        if (!definition)
            return failed(QStringLiteral("the report has no definition"));
        text = definition->ToString(false);
    } catch (const RuntimeException &e) {
        return failed(e.Message());
    }
    const QByteArray bytes = text.toUtf8();
    const bool ownCopy = !m_recoveryPath.isEmpty() && QFileInfo::exists(m_recoveryPath);
    if (ownCopy && bytes == m_recoveryText)
        return m_recoveryPath;
    QString path = m_recoveryPath;
    if (!ownCopy) {
        QString base = QFileInfo(m_ctlDesigner->ReportName()).completeBaseName();
        base.replace(QLatin1Char('/'), QLatin1Char('-'));
        if (base.trimmed().isEmpty())
            base = QStringLiteral("Untitled");
        const QString extension = ProjectFileTypes::ZadaruDesigner().Extensions.section(QLatin1Char(';'), 0, 0);
        path = folder + QLatin1Char('/') + base + extension;
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = folder + QLatin1Char('/') + base + QStringLiteral(" ") + QString::number(n) + extension;
    }
    QString reason;
    if (!CheckedSaveFile::WriteWhole(path, bytes, &reason))
        return failed(path + QStringLiteral(": ") + reason);
    m_recoveryPath = path;
    m_recoveryText = bytes;
    if (Engine *app = engine())
        app->Log(QStringLiteral("APP"), QStringLiteral("Kept a recovery copy of a changed report: ") + path, false);
    return path;
}

void tbReports::OfferRecoveredReport()
{
    // One question at a time, however many windows open meanwhile.
    static bool offering = false;
    const QString folder = RecoveryFolder();
    if (offering || folder.isEmpty() || m_closed || ContentsChanged())
        return;
    const QString pattern = QStringLiteral("*") + ProjectFileTypes::ZadaruDesigner().Extensions.section(QLatin1Char(';'), 0, 0);
    const QFileInfoList copies = QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Time | QDir::Reversed);
    if (copies.isEmpty())
        return;
    offering = true;
    const ScopeGuard done([] { offering = false; });
    const QFileInfo copy = copies.first();
    const int answer = modGlobals::Alert(
        modGlobals::Caution,
        QStringLiteral("A copy of the report \"%1\" was kept when Tarrowby Zizazoduvud ended with its changes unsaved.")
            .arg(copy.completeBaseName()),
        QStringLiteral("Open the copy to go on with it. A deleted copy cannot be brought back."),
        QStringLiteral("Open"), QStringLiteral("Not Now"), QStringLiteral("Delete"), this);
    if (answer == 1) {
        QFile file(copy.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            modGlobals::ErrorBox(QStringLiteral("The copy could not be read."), file.errorString(), this);
            return;
        }
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        bool opened = false;
        {
            const ScopeGuard after([this] { SwitchView(0); });
            opened = m_ctlDesigner->OpenReportText(text);
        }
        if (!opened)
            return;
        // Opened, it lives in this window, which asks about it at close.
        SetContentsChanged(true);
        QFile::remove(copy.absoluteFilePath());
    } else if (answer == 3) {
        QFile::remove(copy.absoluteFilePath());
    }
}

void tbReports::Event_Close()
{
    m_closed = true;
    if (Engine *app = engine())
        app->MakeForeground(false, RegistrationName());
}

void tbReports::NewConnection(const QString &connection)
{
    m_ctlDesigner->NewConnection(connection);
}

void tbReports::HandleConnect()
{
    // A value still in the inspector's field is an edit of the report about
    // to be replaced.
    m_ctlDesigner->CommitInspectorEdit();
    // A new connection replaces the report: a changed one is kept unless it
    // is saved or let go, as at the close box.
    if (ContentsChanged()) {
        const QString name = m_ctlDesigner->ReportName();
        const QString message = name.isEmpty() ? mStrings::Do_you_want_to_save_chan_4()
                                               : mStrings::Do_you_want_to_save_chan_3() + QLatin1Char(' ') + name
                                                     + QLatin1Char(' ') + mStrings::before_closing();
        const int answer = modGlobals::Alert(modGlobals::Caution, message,
                                             mStrings::If_you_dont_save_your() + QLatin1Char(' '), mStrings::Save(),
                                             QStringLiteral("Cancel"), mStrings::Dont_Save(), nullptr);
        if (answer == 1) {
            m_ctlDesigner->SaveReport();
            // A save that was cancelled or failed leaves the changes marked.
            if (ContentsChanged())
                return;
        } else if (answer != 3) {
            return;
        }
    }
    StopRun();
    const DID_UdadezodEro::DBWrapperRef before = m_ctlDesigner->oDBWrapper;
    NewConnection(QString());
    // A new connection starts a new report, unchanged and with no run of its
    // own yet.
    if (m_ctlDesigner->oDBWrapper != before) {
        mdictWheres.reset();
        m_ctlPreview->ClearDocument();
        SetContentsChanged(false);
    }
    m_ppView->setCurrentIndex(0);
    Event_EnableMenuItems();
}

void tbReports::StopRun()
{
    // A stopped run raises none of the preview's events: the wheel and
    // "Running report..." would stay as if it still went on.
    if (!m_ctlPreview->KillThread())
        return;
    m_pwStatus->hide();
    m_lblLoadStatus->setText(QString());
}

void tbReports::SwitchView(int view)
{
    if (m_ppView->currentIndex() == view)
        return;
    SettingViewMode = true;
    // A failure on the way back to design must not leave the mode switch deaf.
    ScopeGuard reset([this] { SettingViewMode = false; });
    m_ppView->setCurrentIndex(view);
    m_tbModes->SetSelectedSegment(view);
    if (m_ppView->currentIndex() != 0)
        return;
    StopRun();
    m_ctlDesigner->RescanSchema(true);
    AddWaitingRelation();
    if (mdictWheres)
        m_ctlDesigner->SetRuntimeCache(mdictWheres);
}

// ======================================================================
// Running and previewing
// ======================================================================

QString tbReports::LastReportRunFile()
{
    return QDir(PreferencesModule::AppDataDirectory()).filePath(QStringLiteral("LastReportRun.txt"));
}

void tbReports::HandleRun()
{
    // The run shows the report as typed, a value still in the inspector's
    // field included.
    m_ctlDesigner->CommitInspectorEdit();
    RescanAfterLockedLoad();
    m_ctlPreview->ClearDocument();
    // Print and the exports wait for this run's pages.
    Event_EnableMenuItems();
    m_lblBandCoordinates->setText(QString());
    m_lblLoadStatus->setText(QStringLiteral("Running report..."));
    m_pwStatus->show();
    SwitchView(1);
    mdictWheres = m_ctlDesigner->RuntimeCache();
    const JSONItemRef definition = m_ctlDesigner->BuildReportJSON();
    // Its check of the report's names met another program's lock: the run
    // would only wait for it in turn and fail with SQLite's terse words.
    if (m_ctlDesigner->oDBWrapper->oDBInfo->LastBuildLocked()) {
        m_pwStatus->hide();
        m_lblLoadStatus->setText(QString());
        TellDatabaseBusy(
            QStringLiteral("the report could not be checked against its tables"), QStringLiteral("Run"));
        return;
    }
    // The copy of the last run's definition is a courtesy: a run never fails
    // because it cannot be written.
    try {
        const QString folder = PreferencesModule::AppDataDirectory();
        if (!folder.isEmpty() && definition) {
            (void)CheckedSaveFile::WriteWhole(LastReportRunFile(), definition->ToString().toUtf8());
        }
    } catch (const RuntimeException &) {
    } catch (const std::exception &) {
    }
    m_ctlPreview->LoadReportJSON(m_ctlDesigner->oDBWrapper, definition, nullptr);
}

void tbReports::TellDatabaseBusy(const QString &what, const QString &command)
{
    const QString file
        = m_ctlDesigner->oDBWrapper ? m_ctlDesigner->oDBWrapper->SQLiteDatabaseFile() : QString();
    Engine *app = engine();
    const bool timeDatabase
        = app && app->TimeDB && !file.isEmpty() && QFileInfo(file) == QFileInfo(app->TimeDB->DatabaseFile());
    modGlobals::ErrorBox(timeDatabase ? QStringLiteral("The time database is busy.")
                                      : QStringLiteral("The report's database is busy."),
        QStringLiteral(
            "Another program holds %1 locked, so %2. Let that program finish, or close it there, then "
            "choose %3 again.")
            .arg(QDir::toNativeSeparators(file), what, command),
        this);
}

void tbReports::HandlePreview()
{
    (void)m_ctlDesigner->UpdateSQL();
    SwitchView(1);
}

void tbReports::HandleDesign()
{
    SwitchView(0);
}

void tbReports::ShowOutputStatus(const QString &text)
{
    m_outputStatus = text;
    m_lblLoadStatus->setText(text);
}

void tbReports::ClearOutputStatus()
{
    // Whatever the window has said since stays.
    if (!m_outputStatus.isEmpty() && m_lblLoadStatus->text() == m_outputStatus)
        m_lblLoadStatus->clear();
    m_outputStatus.clear();
}

void tbReports::HandleExportCSV()
{
    ClearOutputStatus();
    m_ctlPreview->ReportName = m_ctlDesigner->ReportName();
    m_ctlPreview->SaveAsCSV();
}

void tbReports::HandleExportPDF()
{
    ClearOutputStatus();
    m_ctlPreview->ReportName = m_ctlDesigner->ReportName();
    m_ctlPreview->SaveAsPDF();
}

void tbReports::HandleExportEMailPDF()
{
    ClearOutputStatus();
    m_ctlPreview->ReportName = m_ctlDesigner->ReportName();
    m_ctlPreview->EMailPDF();
}

void tbReports::tbModes_Action(int segment)
{
    if (SettingViewMode)
        return;
    if (segment == 0)
        HandleDesign();
    else if (segment == 1)
        HandleRun();
}

void tbReports::ctlPreview_ReportFinished()
{
    SetToolbarItem(QStringLiteral("Print"), m_ctlDesigner->oDBWrapper && shownDocument(m_ctlPreview));
    m_pwStatus->hide();
    m_lblLoadStatus->setText(QString());
    Event_EnableMenuItems();
}

void tbReports::ctlPreview_ReportCancelled()
{
    HandleDesign();
    m_pwStatus->hide();
    m_lblLoadStatus->setText(QString());
}

void tbReports::ctlPreview_ReportError(const QString &message)
{
    // A run that failed, or a band script that did not compile, is an error.
    modGlobals::ErrorBox(QStringLiteral("Report Error"), message, this);
    m_pwStatus->hide();
    m_lblLoadStatus->setText(QString());
}

void tbReports::ctlPreview_DatabaseBusy()
{
    m_pwStatus->hide();
    m_lblLoadStatus->setText(QString());
    TellDatabaseBusy(QStringLiteral("the report could not be run"), QStringLiteral("Run"));
}

// ======================================================================
// Report files
// ======================================================================

void tbReports::HandleNewWindow()
{
    auto *window = new tbReports();
    window->show();
    window->move(pos() + QPoint(10, 10));
}

void tbReports::HandleOpen()
{
    const QString file = OpenFileDialog::Ask(mStrings::Load_Report(), mStrings::Select_Report_to_Load(),
                                             ProjectFileTypes::ZadaruDesigner().NameFilter(), this);
    if (file.isEmpty())
        return;
    SetOpeningDoc(true);
    ScopeGuard clear([] { SetOpeningDoc(false); });
    // A value still in the inspector's field makes this report a changed one,
    // which the file opened must not replace.
    m_ctlDesigner->CommitInspectorEdit();
    if (ContentsChanged()) {
        auto *window = new tbReports();
        window->OpenDocument(file);
        window->show();
    } else {
        OpenDocument(file);
    }
}

void tbReports::OpenDocument(const QString &file)
{
    QString chosen = file;
    if (chosen.isEmpty() || !QFileInfo::exists(chosen)) {
        chosen = OpenFileDialog::Ask(mStrings::Load_Report(), mStrings::Select_Report_to_Load(),
                                     ProjectFileTypes::ZadaruDesigner().NameFilter(), this);
        if (chosen.isEmpty())
            return;
    }
    SetOpeningDoc(true);
    ScopeGuard clear([] { SetOpeningDoc(false); });
    // The conditions of the last run belong to the report that ran: the way
    // back to design must not lay them over the one opened now.
    const DictionaryRef ranConditions = mdictWheres;
    mdictWheres.reset();
    const bool changed = ContentsChanged();
    {
        // Whatever the load made of the file, the window shows the design of
        // what it now holds and counts it as unchanged, unless that is still
        // the report it had.
        ScopeGuard after([this, changed] {
            SwitchView(0);
            SetContentsChanged(changed && m_ctlDesigner->KeptPreviousReport());
        });
        (void)m_ctlDesigner->OpenReport(QFileInfo(chosen));
        // Its connection refused, the report that ran is still the one here.
        if (m_ctlDesigner->KeptPreviousReport()) {
            mdictWheres = ranConditions;
        } else {
            // The last run's pages belong to the report that ran: printed or
            // exported now, they would go out under this one's name.
            m_ctlPreview->ClearDocument();
        }
    }
    Event_EnableMenuItems();
}

void tbReports::OpenFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable()) {
            DesignerCC::TellUnreadable(path);
            continue;
        }
        SetOpeningDoc(true);
        ScopeGuard clear([] { SetOpeningDoc(false); });
        auto *window = new tbReports();
        window->OpenDocument(info.absoluteFilePath());
        window->ShowInFront();
    }
}

void tbReports::ShowInFront()
{
    show();
    raise();
    activateWindow();
}

void tbReports::HandleSave()
{
    if (!m_ctlDesigner->oDBWrapper)
        return;
    SwitchView(0);
    m_ctlDesigner->SaveReport();
}

void tbReports::HandleSaveAs()
{
    SwitchView(0);
    m_ctlDesigner->SaveReportAs();
}

QString tbReports::ctlDesigner_AskSaveFileName(const QString &suggestedName)
{
    QString path = SaveFileDialog::Ask(mStrings::Save_Report(), suggestedName,
                                       ProjectFileTypes::ZadaruDesigner().NameFilter(), this, mStrings::Save_Report_As());
    // Open lists report files by their extension only: a report saved
    // without it would be there on disk and nowhere to be found.
    const QString extension = ProjectFileTypes::ZadaruDesigner().Extensions;
    if (path.isEmpty() || path.endsWith(extension, Qt::CaseInsensitive))
        return path;
    path += extension;
    // The dialog asked about replacing the name as typed, not this one.
    if (QFileInfo::exists(path)) {
        const int answer = modGlobals::Alert(
            modGlobals::Caution, QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
            QStringLiteral("Replacing it will overwrite its current contents."), mStrings::Replace(), mStrings::Cancel(),
            QString(), this);
        if (answer != 1)
            return QString();
    }
    return path;
}

void tbReports::ctlDesigner_TitleChange(const QString &)
{
    // The window keeps one form of title all its life: the application's
    // Reports window, and the report in it once it has a name.
    const QString name = m_ctlDesigner->ReportName().trimmed();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Tarrowby Zizazoduvud - Reports")
                                  : QStringLiteral("Tarrowby Zizazoduvud - Reports - ") + name);
}

void tbReports::ctlDesigner_WindowSuggestion(const QRect &rect)
{
    const QPoint corner = geometry().topLeft();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const bool holds = area.left() <= corner.x() && corner.x() <= area.left() + area.width()
                           && area.top() <= corner.y() && corner.y() <= area.top() + area.height();
        if (!holds)
            continue;
        const bool inside = rect.left() >= area.left() && rect.top() >= area.top()
                            && rect.left() + rect.width() <= area.left() + area.width()
                            && rect.top() + rect.height() <= area.top() + area.height();
        if (inside) {
            setGeometry(rect);
            // A stored width below the window's minimum grows to it, to the
            // right, which may pass the screen's edge.
            ScreenFit::KeepOnScreen(this);
        }
        return;
    }
}

// ======================================================================
// Page setup and printing
// ======================================================================

void tbReports::HandlePrintSetup()
{
    const PrinterSetupRef current = m_ctlDesigner->PrinterSetup();
    // The dialog works on a copy: Cancel leaves the report exactly as it was.
    auto edited = current ? std::make_shared<PrinterSetup>(*current) : std::make_shared<PrinterSetup>();
    if (!current) {
        edited->MaxHorizontalResolution = 300;
        edited->MaxVerticalResolution = 300;
    }
    if (!PageSetupDialog(*edited, nullptr))
        return;
    if (current && current->SetupString() == edited->SetupString())
        return;
    m_ctlDesigner->ApplyPageSetup(*edited);
    SetContentsChanged(true);
}

void tbReports::HandlePrint()
{
    ClearOutputStatus();
    const std::shared_ptr<QMR_Zadaru::Document> document = shownDocument(m_ctlPreview);
    if (!document || document->PageCount() == 0) {
        // Print prints the pages of a run; without them there is nothing to
        // send, and the user is told rather than left waiting.
        modGlobals::Alert(modGlobals::Caution, QStringLiteral("There is nothing to print yet."),
                          QStringLiteral("Run the report first: Print prints the pages of the last run."),
                          mStrings::OK(QString()), QString(), QString(), this);
        return;
    }
    std::shared_ptr<PrinterSetup> setup = m_ctlDesigner->PrinterSetup();
    if (!setup) {
        // A set-up for this print only: the report keeps none.
        setup = std::make_shared<PrinterSetup>();
        setup->MaxHorizontalResolution = 300;
        setup->MaxVerticalResolution = 300;
        if (!PageSetupDialog(*setup, nullptr))
            return;
    }
    std::unique_ptr<QPrinter> printer = PrintDialog(*setup, nullptr);
    if (!printer)
        return;
    // The dialog may have changed the sheet; the set-up keeps what it chose.
    setup->TakeFrom(*printer);
    // Named as its PDF export is: the print queue and a printed PDF showed
    // no title at all.
    m_ctlPreview->ReportName = m_ctlDesigner->ReportName();
    printer->setDocName(m_ctlPreview->ReportTitle());
    const int pw = setup->PageWidth();
    const int ph = setup->PageHeight();

    const qint64 firstIndex = (printer->fromPage() > 0 ? printer->fromPage() : 1) - 1;
    const qint64 lastPage = printer->toPage() > 0 ? printer->toPage() : document->PageCount();
    const qint64 lastIndex = std::min(lastPage, document->PageCount()) - 1;
    const int copies = std::max(1, printer->copyCount());
    if (firstIndex > lastIndex) {
        // The dialog takes any range; one past the last page printed
        // nothing without a word, as if it had gone to the printer.
        ShowOutputStatus(
            QStringLiteral("Nothing was printed: the report has %1 pages, the range starts at page %2.")
                .arg(document->PageCount())
                .arg(firstIndex + 1));
        return;
    }
    // Copies are laid out here, collated; the printer must not repeat them.
    printer->setCopyCount(1);

    // True when every sheet was drawn, false when the print was cancelled.
    const auto drawSheets = [&] {
        QPainter painter;
        if (!painter.begin(printer.get()))
            throw IOException(QStringLiteral("The printer could not be started."));
        GraphicsSurface surface(&painter, pw, ph);
        ExportProgress progress(this, QStringLiteral("Print"),
            QStringLiteral("Printing ") + m_ctlPreview->ReportTitle() + QStringLiteral("…"),
            copies * (lastIndex - firstIndex + 1));
        for (int copy = 1; copy <= copies; ++copy) {
            for (qint64 index = firstIndex; index <= lastIndex; ++index) {
                const QMR_Zadaru::PageRef page = document->Page(index);
                QMR_Zadaru::View view;
                view.Scale = std::min(double(pw) / page->Width(), double(ph) / page->Height());
                view.ViewLeft = setup->PageLeft();
                view.ViewTop = setup->PageTop();
                view.ViewWidth = qint64(std::trunc(page->Width()));
                view.ViewHeight = qint64(std::trunc(page->Height()));
                QMR_Zadaru::GraphicsRenderer renderer(&surface);
                page->Render(&renderer, view);
                if (!progress.Step()) {
                    painter.end();
                    return false;
                }
                if (!(copy == copies && index == lastIndex))
                    printer->newPage();
            }
        }
        painter.end();
        return true;
    };

    // Every print is drawn into a PDF of its own, handed on only when whole
    // (sent to the queue as one job, or saved over the chosen file as every
    // written file is) and dropped with a cancel. Drawn straight to a queue,
    // a print cancelled half-way still came out up to the cancel; drawn
    // straight into its file, a full disk left a cut PDF over the old one
    // that looked printed.
    const QString file
        = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
    const CupsPrintJob job(*printer);
    QString failure;
    PrintStagingFile staging;
    if (!staging.Open()) {
        failure = staging.ErrorString();
    } else {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(staging.FileName());
        if (!drawSheets()) {
            ShowOutputStatus(QStringLiteral("Print cancelled: nothing was printed."));
            return;
        }
        QFile printed(staging.FileName());
        if (!printed.open(QIODevice::ReadOnly)) {
            failure = printed.errorString();
        } else {
            const QByteArray bytes = printed.readAll();
            if (!wholePDF(bytes))
                failure = QStringLiteral("only part of it reached the disk");
            else if (file.isEmpty() ? job.Submit(staging.FileName(), printer->docName(), &failure) != 0
                                    : CheckedSaveFile::WriteWhole(file, bytes, &failure))
                return;
        }
    }
    if (file.isEmpty())
        modGlobals::ErrorBox(mStrings::Error(),
            QStringLiteral("The print could not be sent to the printer %1: %2").arg(job.Queue(), failure),
            this);
    else
        modGlobals::ErrorBox(mStrings::Error(), mStrings::File_not_written().arg(file, failure), this);
}

DEZ_PrintKit::DesignCanvasWidget *tbReports::Canvas() const
{
    DEZ_PrintKit::DesignCanvasWidget *canvas = m_ctlDesigner->GetDesigner();
    if (!canvas)
        throw NilObjectException(QStringLiteral("The designer has no design canvas"));
    return canvas;
}

void tbReports::PageLayoutChanged()
{
    // With a connection the recorded step marks the change; without one
    // there is no report to save.
    if (!m_ctlDesigner->oDBWrapper)
        SetContentsChanged(false);
}

void tbReports::HandleChangeMargins()
{
    DEZ_PrintKit::DesignCanvasWidget *canvas = Canvas();
    double left = canvas->GetLeftMargin(), right = canvas->GetRightMargin();
    double top = canvas->GetTopMargin(), bottom = canvas->GetBottomMargin();
    if (!MarginsDialog || !MarginsDialog(left, right, top, bottom))
        return;
    // The dialog takes any number; a report file keeps a margin from 0 to
    // the largest page, and a report saved with any other would not open
    // again.
    for (const double margin : {left, right, top, bottom}) {
        if (!(margin >= 0 && margin <= DefinitionReader::MaxPagePoints)) {
            modGlobals::MessageBox(mStrings::Validation_Error(), mStrings::Invalid_Margin(), this);
            return;
        }
    }
    canvas->SetMargins(left, right, top, bottom, false);
    PageLayoutChanged();
}

void tbReports::HandleChangePaperSize(double width, double height)
{
    DEZ_PrintKit::DesignCanvasWidget *canvas = Canvas();
    const double left = canvas->GetLeftMargin(), right = canvas->GetRightMargin();
    const double top = canvas->GetTopMargin(), bottom = canvas->GetBottomMargin();
    canvas->UndoAdd(mStrings::Page_Size());
    canvas->Reset(width, height, left, right, top, bottom);
    PageLayoutChanged();
}

void tbReports::HandlePaperSize()
{
    DEZ_PrintKit::DesignCanvasWidget *canvas = Canvas();
    const double w = canvas->GetWidth(), h = canvas->GetHeight();
    double width = w, height = h;
    if (!PaperSizeDialog || !PaperSizeDialog(width, height))
        return;
    const double shorter = std::min(width, height), longer = std::max(width, height);
    if (w > h)
        HandleChangePaperSize(longer, shorter);
    else
        HandleChangePaperSize(shorter, longer);
}

void tbReports::HandleChangeToLandscape()
{
    DEZ_PrintKit::DesignCanvasWidget *canvas = Canvas();
    const double w = canvas->GetWidth(), h = canvas->GetHeight();
    canvas->SetNewPageSize(std::max(w, h), std::min(w, h), false);
    PageLayoutChanged();
    UpdateToolbarMenuItems();
}

void tbReports::HandleChangeToPortrait()
{
    DEZ_PrintKit::DesignCanvasWidget *canvas = Canvas();
    const double w = canvas->GetWidth(), h = canvas->GetHeight();
    canvas->SetNewPageSize(std::min(w, h), std::max(w, h), false);
    PageLayoutChanged();
    UpdateToolbarMenuItems();
}

// ======================================================================
// HTML export
// ======================================================================

namespace {

const QLatin1String kHTMLStagingPrefix(".html-export-");

// An export holds this lock on its staging folder until its pages are in
// place; a staging folder whose lock is free was left by an export that was
// cut short (the program killed, the machine stopping).
class StagingLock {
public:
    explicit StagingLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    ~StagingLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StagingLock(const StagingLock &) = delete;
    StagingLock &operator=(const StagingLock &) = delete;
    bool Take(bool wait) { return m_fd >= 0 && ::flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0; }
    bool OwnedByUs() const
    {
        struct stat st { };
        return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_uid == ::geteuid();
    }

private:
    int m_fd;
};

// Removes the staging folders that exports cut short left in `folder`, with
// the pages they had written; a folder that holds anything else stays.
void removeAbandonedStaging(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({ kHTMLStagingPrefix + QLatin1Char('*') },
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (name.size() != kHTMLStagingPrefix.size() + 6)
            continue;
        const QString path = dir.filePath(name);
        StagingLock lock(path);
        if (!lock.OwnedByUs() || !lock.Take(false))
            continue;
        const QDir staging(path);
        const QStringList pages
            = staging.entryList({ QStringLiteral("page_*.html") }, QDir::Files | QDir::Hidden);
        if (pages.size()
            != staging.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                   .size())
            continue;
        for (const QString &page : pages)
            QFile::remove(staging.filePath(page));
        dir.rmdir(name);
    }
}

const QLatin1String kKeptPagePrefix("kept-");

IOException notPlaced(const QString &page, int error)
{
    return IOException(mStrings::File_not_written().arg(page, QString::fromLocal8Bit(std::strerror(error))));
}

// Puts the staged pages in place of the old ones, all of them or none. Each
// page goes in by rename(2), which replaces the old page in one step; a page
// that cannot go in (a folder in the way of its name) gives the pages moved in
// before it their old text back, kept for that under a second name in the
// staging folder, so the folder never holds an export of new and old pages.
void placeStagedPages(QTemporaryDir &staging, const QString &folder, const QStringList &names)
{
    const QDir dir(folder);
    QStringList kept;
    for (const QString &name : names) {
        const QString page = dir.filePath(name);
        struct stat st { };
        if (::lstat(QFile::encodeName(page).constData(), &st) != 0) {
            if (errno != ENOENT)
                throw notPlaced(page, errno);
            continue;
        }
        // What is in the way of a page is left to the rename to tell.
        if (S_ISDIR(st.st_mode))
            continue;
        const QString copy = staging.filePath(kKeptPagePrefix + name);
        if (::link(QFile::encodeName(page).constData(), QFile::encodeName(copy).constData()) != 0) {
            // A file system without hard links: a copy of the old page.
            QFile old(page);
            if (!old.copy(copy))
                throw IOException(mStrings::File_not_written().arg(page, old.errorString()));
        }
        kept << name;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString page = dir.filePath(names[i]);
        if (std::rename(QFile::encodeName(staging.filePath(names[i])).constData(),
                QFile::encodeName(page).constData())
            == 0)
            continue;
        const int error = errno;
        QStringList notRestored;
        for (qsizetype j = 0; j < i; ++j) {
            const QByteArray placed = QFile::encodeName(dir.filePath(names[j]));
            const bool restored = kept.contains(names[j])
                ? std::rename(QFile::encodeName(staging.filePath(kKeptPagePrefix + names[j])).constData(),
                      placed.constData())
                    == 0
                : ::unlink(placed.constData()) == 0;
            if (!restored)
                notRestored << names[j];
        }
        IOException failure = notPlaced(page, error);
        if (!notRestored.isEmpty()) {
            // The old pages not given back stay where the user is told.
            staging.setAutoRemove(false);
            failure = IOException(failure.Message() + QStringLiteral("\n\nThe earlier pages ")
                + notRestored.join(QStringLiteral(", ")) + QStringLiteral(" are kept in ") + staging.path()
                + QStringLiteral(" under names beginning with \"") + kKeptPagePrefix + QStringLiteral("\"."));
        }
        throw failure;
    }
}

} // namespace

QString tbReports::HTMLPageFileName(qint64 pageNumber, qint64 pageCount)
{
    const int digits = int(QString::number(pageCount).size());
    return QStringLiteral("page_") + QStringLiteral("%1").arg(pageNumber, digits, 10, QLatin1Char('0'))
           + QStringLiteral(".html");
}

void tbReports::HandleExportHTML()
{
    ClearOutputStatus();
    const std::shared_ptr<QMR_Zadaru::Document> document = shownDocument(m_ctlPreview);
    if (!document)
        return;
    const QString folder = SelectFolderDialog::Ask(QStringLiteral("Select a folder to export the HTML report"), this);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const qint64 count = document->PageCount();
    if (count == 0)
        return;
    if (!WriteHTMLPages(*document, folder, count))
        return;
    Opener(folder);
}

bool tbReports::WriteHTMLPages(QMR_Zadaru::Document &document, const QString &folder, qint64 count)
{
    // Every page is written beside the old ones first and they are replaced
    // only when all of them are written: a full disk or a read-only folder
    // keeps the last export whole, and is said in an ordinary box.
    QString failure;
    try {
        removeAbandonedStaging(folder);
        QTemporaryDir staging(QDir(folder).filePath(kHTMLStagingPrefix + QStringLiteral("XXXXXX")));
        if (!staging.isValid())
            throw IOException(mStrings::File_not_written().arg(folder, staging.errorString()));
        StagingLock lock(staging.path());
        (void)lock.Take(true);
        ExportProgress progress(this, QStringLiteral("Export HTML"),
            QStringLiteral("Exporting the report to ") + folder + QStringLiteral("…"), count);
        QStringList names;
        for (qint64 index = 0; index < count; ++index) {
            const QMR_Zadaru::PageRef page = document.Page(index);
            QMR_Zadaru::View view;
            view.Scale = 1.0;
            view.ViewWidth = qint64(std::trunc(page->Width()));
            view.ViewHeight = qint64(std::trunc(page->Height()));
            names << HTMLPageFileName(index + 1, count);
            try {
                QMR_Zadaru::HTMLRenderer renderer(staging.filePath(names.last()));
                page->Render(&renderer, view);
            } catch (const IOException &e) {
                // Told by the page the user will look for, not by the hidden
                // folder it is written in first, which is gone by then.
                throw IOException(
                    QString(e.Message())
                        .replace(staging.filePath(names.last()), QDir(folder).filePath(names.last())));
            }
            if (!progress.Step()) {
                // The pages written so far go with their hidden folder; the
                // old ones stay as they were.
                ShowOutputStatus(QStringLiteral("HTML export cancelled: nothing was written."));
                return false;
            }
        }
        placeStagedPages(staging, folder, names);
        return true;
    } catch (const RuntimeException &e) {
        failure = e.Message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    modGlobals::ErrorBox(mStrings::Error(), failure, this);
    return false;
}

void tbReports::HandleHTMLLinks()
{
    m_ctlDesigner->AddHTMLLinks();
}

// ======================================================================
// Designer commands and status
// ======================================================================

void tbReports::HandleBands()
{
    m_ctlDesigner->EditBands();
    // OK puts copies of the bands and their items in place: the inspector
    // shows those, not the items it showed before, which the report no
    // longer holds and whose edits would go nowhere.
    if (auto *canvas = m_ctlDesigner->GetDesigner())
        canvas->RefreshPList();
}

void tbReports::HandleConstants()
{
    // The report file keeps the constants: the close asks about them.
    if (m_ctlDesigner->EditConstants())
        SetContentsChanged(true);
}

void tbReports::HandleDataFilter()
{
    HandleDesign();
    m_ctlDesigner->EditDataFilter();
}

void tbReports::HandleRelations()
{
    // The report file keeps the relations: the close asks about them.
    if (m_ctlDesigner->EditRelations())
        SetContentsChanged(true);
}

void tbReports::HandleStyles()
{
    SwitchView(0);
    const auto bands = m_ctlDesigner->Bands();
    DEZ_PrintKit::BuildStyles(&bands, false);
    winStyleEditor editor(this);
    editor.Display();
}

void tbReports::HandleRescanSchema()
{
    m_ctlDesigner->RescanSchema(false);
    AddWaitingRelation();
    // Asked for in so many words, the reading that could not be done is told
    // in so many words too, not only on the status line.
    const DID_UdadezodEro::DBWrapperRef wrapper = m_ctlDesigner->oDBWrapper;
    if (wrapper && wrapper->oDBInfo && wrapper->oDBInfo->LastLoadLocked())
        TellDatabaseBusy(
            QStringLiteral("its tables could not be read again"), QStringLiteral("Rescan Schema"));
}

void tbReports::ZapSchema(const QString &path)
{
    // Reports come from anywhere: whatever is wrong with the file, the
    // command ends quietly and writes nothing.
    try {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return;
        const std::optional<QString> text = DefinitionReader::FileText(in.readAll());
        in.close();
        if (!text)
            return;
        const JSONItemRef report = JSONItem::Parse(*text);
        if (!report || !report->IsObject() || !report->HasName(QStringLiteral("DBInfo")))
            return;
        report->SetValue(QStringLiteral("DBInfo"), JSONItem::NewObject());
        const QByteArray written = report->ToString(true).toUtf8();
        // Unlike a file that is no report, a failed write is told: the
        // user asked for a change that did not happen. The file stays whole.
        QString reason;
        if (!CheckedSaveFile::WriteWhole(path, written, &reason))
            modGlobals::MessageBox(QStringLiteral("The report was not changed."),
                                   QStringLiteral("It could not be written to ") + path + QStringLiteral(" (") + reason
                                       + QStringLiteral(")."));
    } catch (const RuntimeException &) {
    } catch (const std::exception &) {
    }
}

void tbReports::HandleSchemaZapper()
{
    const QString file = OpenFileDialog::Ask(mDesignerStrings::Schema_Zapper(), QString(),
                                             ProjectFileTypes::ZadaruDesigner().NameFilter(), this);
    if (file.isEmpty())
        return;
    ZapSchema(file);
}

void tbReports::HandleUndo()
{
    m_ctlDesigner->Undo();
    if (auto *canvas = m_ctlDesigner->GetDesigner())
        canvas->RefreshPList();
}

void tbReports::HandleRedo()
{
    m_ctlDesigner->Redo();
    if (auto *canvas = m_ctlDesigner->GetDesigner())
        canvas->RefreshPList();
}

void tbReports::HandleTextBorders()
{
    m_ctlDesigner->SetShowBoundaries(MenuItem(QStringLiteral("ViewTextBorders"))->isChecked());
    m_ctlDesigner->update();
    if (auto *canvas = m_ctlDesigner->GetDesigner())
        canvas->update();
}

void tbReports::HandleInvisibleItems()
{
    m_ctlDesigner->SetShowInvisibleItems(MenuItem(QStringLiteral("ViewInvisibleItems"))->isChecked());
    m_ctlDesigner->update();
    if (auto *canvas = m_ctlDesigner->GetDesigner())
        canvas->update();
}

void tbReports::ctlDesigner_LoadStatusUpdate(const QString &text)
{
    m_lblLoadStatus->setText(text);
    // Each reading that is still kept out tries again, one at a time.
    const DID_UdadezodEro::DBWrapperRef wrapper = m_ctlDesigner->oDBWrapper;
    if (wrapper && wrapper->oDBInfo && wrapper->oDBInfo->LastLoadLocked())
        m_lockRetry.start(LockRetryMs);
}

void tbReports::ctlDesigner_MouseCoordinates(int x, int y)
{
    m_lblLoadStatus->setText(QStringLiteral("(") + QString::number(x) + QStringLiteral(", ") + QString::number(y)
                             + QStringLiteral(")"));
}

void tbReports::ctlDesigner_BandCoordinates(const QString &bandType, int x, int y)
{
    m_lblBandCoordinates->setText(QStringLiteral(" Band: ") + bandType + QStringLiteral("  (") + QString::number(x)
                                  + QStringLiteral(", ") + QString::number(y) + QStringLiteral(")"));
}

void tbReports::ctlDesigner_UndoChanged()
{
    UpdateToolbar();
}

bool tbReports::ctlDesigner_TableViewAddCheck(const QString &)
{
    return false;
}

bool tbReports::ctlDesigner_FieldAddCheck(const QString &, const QString &)
{
    return false;
}

// ======================================================================
// Toolbar
// ======================================================================

void tbReports::SetToolbarItem(const QStringList &names, bool enabled)
{
    const QList<QAction *> items = m_toolbar->Items();
    for (const QString &name : names) {
        for (QAction *item : items) {
            if (item->objectName() == name) {
                item->setEnabled(enabled);
                break;
            }
        }
    }
}

void tbReports::SetToolbarItem(const QString &name, bool enabled)
{
    SetToolbarItem(QStringList{name}, enabled);
}

void tbReports::UpdateToolbar()
{
    Event_EnableMenuItems();
    const bool connected = bool(m_ctlDesigner->oDBWrapper);
    SetToolbarItem(QStringList{QStringLiteral("NewReport"), QStringLiteral("Relations"), QStringLiteral("Bands"),
                               QStringLiteral("PageSetup")},
                   connected);
    SetToolbarItem(QStringLiteral("SaveReport"), connected && m_ctlDesigner->UndoCount() >= 0);
    // No history at all (a report just made anew) holds no change; a save
    // says so itself (ReportSaved).
    if (m_ctlDesigner->UndoCount() < 0)
        SetContentsChanged(false);
}

void tbReports::UpdateToolbarMenuItems() {}

void tbReports::ctlDesigner_PerformUpdateToolbar()
{
    UpdateToolbar();
}

void tbReports::ReportsToolbar1_Action(QAction *) {}

void tbReports::ReportsToolbar1_DropDownMenuAction(QAction *, QAction *) {}

void tbReports::ReportsToolbar1_Open() {}

// ======================================================================
// Menu bar: enabling, items by name, binding
// ======================================================================

QAction *tbReports::MenuItem(const QString &name) const
{
    return m_menuBar ? m_menuBar->Item(name) : nullptr;
}

void tbReports::Event_EnableMenuItems()
{
    if (!m_menuBar || !m_ctlDesigner)
        return;
    // As the framework does before the window's enabling: an item is enabled
    // when a command is bound to it, unless it waits to be told.
    for (QAction *item : m_menuBar->NamedItems()) {
        if (item->menu() || item->isSeparator())
            continue;
        item->setEnabled(mbReportDesigner::AutoEnable(item) && m_menuHandlers.contains(item->objectName()));
    }
    const auto set = [this](const char *name, bool enabled) {
        if (QAction *item = MenuItem(QString::fromLatin1(name)))
            item->setEnabled(enabled);
    };
    const DID_UdadezodEro::DBWrapperRef wrapper = m_ctlDesigner->oDBWrapper;
    const bool schemaReady = wrapper && wrapper->oDBInfo && wrapper->oDBInfo->IsSchemaLoaded();
    const auto runShown = [this, schemaReady] { return schemaReady && shownDocument(m_ctlPreview) != nullptr; };
    const int undoCount = m_ctlDesigner->UndoCount();
    const int redoCount = m_ctlDesigner->RedoCount();

    set("FileNewWindow", true);
    set("FileNew", schemaReady);
    set("FileOpen", true);
    const bool saveEnabled = wrapper && undoCount >= 0;
    set("FileSave", saveEnabled);
    set("FileSaveAs", schemaReady || saveEnabled);
    set("FilePageSetup", schemaReady);
    for (const char *name : {"PageMargins", "PageLandscape", "PagePortrait", "PagePaperSize"})
        set(name, schemaReady);
    set("FilePrint", runShown());
    set("FileExport", runShown());
    for (const char *name : { "ExportCSV", "ExportHTML", "ExportPDF", "ExportPDFinEMail" })
        set(name, runShown());
    set("ReportDesign", true);
    set("ReportRun", schemaReady);
    set("ReportBands", schemaReady);
    set("ReportFilterData", schemaReady);
    // The window's own buttons for these commands follow their menu items.
    if (m_tbModes && m_btnBands && m_btnFilterData && m_btnPrint) {
        m_tbModes->SetSegmentEnabled(1, schemaReady);
        m_btnBands->setEnabled(schemaReady);
        m_btnFilterData->setEnabled(schemaReady);
        m_btnPrint->setEnabled(runShown());
    }
    set("ReportConstants_Editor", schemaReady);
    set("ToolsHTMLPageLinks", schemaReady);
    set("ViewTextBorders", true);
    if (QAction *item = MenuItem(QStringLiteral("ViewTextBorders")))
        item->setChecked(m_ctlDesigner->ShowBoundaries());
    if (QAction *item = MenuItem(QStringLiteral("ViewInvisibleItems")))
        item->setChecked(m_ctlDesigner->ShowInvisibleItems());
    // The Edit commands work on the design, not on a run's pages: with the
    // preview in front they would change a design the user cannot see.
    const bool designing = m_ppView && m_ppView->currentIndex() == 0;
    if (auto *canvas = m_ctlDesigner->GetDesigner()) {
        canvas->CopyCutPasteState(MenuItem(QStringLiteral("EditCopy")), MenuItem(QStringLiteral("EditCut")),
                                  MenuItem(QStringLiteral("EditPaste")));
        if (!designing)
            for (const char *name : {"EditCopy", "EditCut", "EditPaste"})
                set(name, false);
        bool anyItem = false;
        for (const auto &band : m_ctlDesigner->Bands())
            anyItem = anyItem || (band && !band->Items().empty());
        set("EditClear", designing && wrapper && canvas->CanDeleteSelection());
        set("EditSelectAll", designing && wrapper && anyItem);
    }
    if (QAction *undo = MenuItem(QStringLiteral("EditUndo"))) {
        const bool enabled = designing && undoCount > 0;
        undo->setText(enabled ? mStrings::Undo() + QLatin1Char(' ') + m_ctlDesigner->UndoText(undoCount)
                              : mStrings::Undo());
        undo->setEnabled(enabled);
    }
    if (QAction *redo = MenuItem(QStringLiteral("EditRedo"))) {
        const bool enabled = designing && redoCount >= 0;
        redo->setText(enabled ? mStrings::Redo() + QLatin1Char(' ') + m_ctlDesigner->RedoText(redoCount)
                              : mStrings::Redo());
        redo->setEnabled(enabled);
    }
}

void tbReports::RefreshMenus()
{
    Event_EnableMenuItems();
}

bool tbReports::DispatchMenu(const QString &name)
{
    const auto handler = m_menuHandlers.constFind(name);
    if (handler == m_menuHandlers.constEnd())
        return false;
    return (*handler)();
}

void tbReports::AddMenuHandlers()
{
    const auto bind = [this](const char *name, std::function<void()> command) {
        const QString key = QString::fromLatin1(name);
        m_menuOrder << key;
        m_menuHandlers.insert(key, [command = std::move(command)] {
            command();
            return true;
        });
    };
    bind("EditClear", [this] {
        if (Canvas()->CanDeleteSelection())
            Canvas()->DeleteSelection();
    });
    bind("EditSelectAll", [this] { Canvas()->SelectAllItems(); });
    bind("EditCopy", [this] { Canvas()->HandleEditCopy(); });
    bind("EditCut", [this] { Canvas()->HandleEditCut(); });
    bind("EditPaste", [this] { Canvas()->HandleEditPaste(); });
    bind("EditRedo", [this] { HandleRedo(); });
    bind("EditUndo", [this] { HandleUndo(); });
    bind("ExportCSV", [this] { HandleExportCSV(); });
    bind("ExportHTML", [this] { HandleExportHTML(); });
    bind("ExportPDF", [this] { HandleExportPDF(); });
    bind("ExportPDFinEMail", [this] { HandleExportEMailPDF(); });
    // Through the close box's path, so the save question is asked; the
    // window may be gone when close() returns.
    bind("FileClose", [this] { close(); });
    bind("FileConnect", [this] { HandleConnect(); });
    bind("FileNew", [this] { HandleNewWindow(); });
    bind("FileNewWindow", [this] { HandleNewWindow(); });
    bind("FileOpen", [this] { HandleOpen(); });
    bind("FilePageSetup", [this] { HandlePrintSetup(); });
    bind("FilePrint", [this] { HandlePrint(); });
    bind("FileSave", [this] { HandleSave(); });
    bind("FileSaveAs", [this] { HandleSaveAs(); });
    bind("FileSchemaZapper", [this] { HandleSchemaZapper(); });
    bind("HelpReportDesignerHelp", [] { Opener(BuildSettings::ReportDesignerHelpAddress()); });
    bind("ReportBands", [this] { HandleBands(); });
    bind("ReportConstants_Editor", [this] { HandleConstants(); });
    bind("ReportDesign", [this] { HandleDesign(); });
    bind("ReportFilterData", [this] { HandleDataFilter(); });
    bind("ReportPreview", [this] { HandlePreview(); });
    bind("ReportRelations", [this] { HandleRelations(); });
    bind("ReportRun", [this] { HandleRun(); });
    bind("ReportStyles", [this] { HandleStyles(); });
    bind("PageMargins", [this] { HandleChangeMargins(); });
    bind("PageLandscape", [this] { HandleChangeToLandscape(); });
    bind("PagePortrait", [this] { HandleChangeToPortrait(); });
    bind("PagePaperSize", [this] { HandlePaperSize(); });
    bind("ToolsHTMLPageLinks", [this] { HandleHTMLLinks(); });
    bind("ToolsPreferences", [] { ShowPreferences(); });
    bind("ToolsRescanSchema", [this] { HandleRescanSchema(); });
    bind("ToolsSchema", [this] { HandleRelations(); });
    bind("ToolsStoredImages", [] { ShowStoredImages(); });
    bind("ViewInvisibleItems", [this] {
        QAction *item = MenuItem(QStringLiteral("ViewInvisibleItems"));
        item->setChecked(!item->isChecked());
        HandleInvisibleItems();
    });
    bind("ViewTextBorders", [this] {
        QAction *item = MenuItem(QStringLiteral("ViewTextBorders"));
        item->setChecked(!item->isChecked());
        HandleTextBorders();
    });

    for (QAction *item : m_menuBar->NamedItems()) {
        if (item->menu() || item->isSeparator())
            continue;
        const QString name = item->objectName();
        connect(item, &QAction::triggered, this, [this, item, name] {
            // Qt has already turned a checkable item over; the handler does
            // that itself, from the state the user saw.
            if (item->isCheckable()) {
                const QSignalBlocker blocker(item);
                item->setChecked(!item->isChecked());
            }
            DispatchMenu(name);
        });
    }
    for (QAction *item : m_menuBar->actions())
        if (QMenu *menu = item->menu())
            connect(menu, &QMenu::aboutToShow, this, [this] { Event_EnableMenuItems(); });
    qApp->installEventFilter(this);
}

// ======================================================================
// Command buttons
// ======================================================================

void tbReports::ButtonPressed(QPushButton *button, bool &logged, void (tbReports::*command)())
{
    if (!logged) {
        logged = true;
        if (Engine *app = engine(); app && app->GA)
            app->GA->AddEvent(button->text(), QStringLiteral("App"), QStringLiteral("0"),
                              QStringLiteral("Reports-Button"));
    }
    (this->*command)();
}

#define TB_REPORTS_BUTTON(button, command)                                                                             \
    void tbReports::button##_Action()                                                                                  \
    {                                                                                                                  \
        static bool logged = false;                                                                                    \
        ButtonPressed(m_##button, logged, &tbReports::command);                                                        \
    }

TB_REPORTS_BUTTON(btnNewReport, HandleNewWindow)
TB_REPORTS_BUTTON(btnOpenReport, HandleOpen)
TB_REPORTS_BUTTON(btnSaveReport, HandleSave)
TB_REPORTS_BUTTON(btnPageSetup, HandlePrintSetup)
TB_REPORTS_BUTTON(btnPrint, HandlePrint)
TB_REPORTS_BUTTON(btnBands, HandleBands)
TB_REPORTS_BUTTON(btnRelations, HandleRelations)
TB_REPORTS_BUTTON(btnStyles, HandleStyles)
TB_REPORTS_BUTTON(btnFilterData, HandleDataFilter)

#undef TB_REPORTS_BUTTON
