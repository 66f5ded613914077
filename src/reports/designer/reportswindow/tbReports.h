#pragma once

#include "core/services/WindowCloseQuestion.h"
#include "platform/Dictionary.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class DesignerCC;
namespace QMR_Zadaru {
class Document;
}
class PreviewCC;
class ProgressWheel;
class PrinterSetup;
class QAction;
class QLabel;
class QPrinter;
class QPushButton;
class QStackedWidget;
class ReportsToolbar;
class SegmentedControl;
class ShrinkingRow;
class WindowLayout;
class mbReportDesigner;
namespace DEZ_PrintKit {
class DesignCanvasWidget;
}

// The Reports window: designs a report over the time database and runs it.
// A page panel holds the designer (view 0) and the preview (view 1); a row of
// buttons, the mode switch and the designer menu bar carry the commands.
// Any number of these windows may be open; each has its own report, its own
// connection to "time.db" and its own menu bar built from the one definition.
class tbReports : public QMainWindow, public WindowCloseQuestion {
    Q_OBJECT

public:
    tbReports();
    ~tbReports() override;

    // Shows the window in front of the others, with the keyboard, as every
    // window the status menu opens comes up.
    void ShowInFront();

    // ---- shared by every Reports window ----
    static qint64 LastReportWindowID();
    static void SetLastReportWindowID(qint64 value);
    static bool OpeningDoc();
    static void SetOpeningDoc(bool value);

    // How long after a reading of the schema that met another program's lock
    // the window, if still in front, reads it again.
    int LockRetryMs = 3000;

    // ---- seams (tests replace them; the defaults use the platform) ----
    // Shows the print dialog for the set-up and returns the printer to draw on
    // (its page range and copies as chosen), or nullptr when cancelled.
    static std::function<std::unique_ptr<QPrinter>(PrinterSetup &setup, QWidget *parent)> PrintDialog;
    // Shows the page-setup dialog for the set-up; true when confirmed (the
    // set-up then holds the choices).
    static std::function<bool(PrinterSetup &setup, QWidget *parent)> PageSetupDialog;
    // Opens a folder in the file browser or a web address in the browser.
    static std::function<void(const QString &target)> Opener;
    // The designer preferences window, shown modally.
    static std::function<void()> ShowPreferences;
    // The margins dialog: shows the four margins in points, true on OK with
    // the new values in the arguments.
    static std::function<bool(double &left, double &right, double &top, double &bottom)> MarginsDialog;
    // The stored images window, shown modelessly.
    static std::function<void()> ShowStoredImages;
    // The paper-size dialog: shows the page's size in points, true on OK with
    // the chosen sheet (upright) in the arguments.
    static std::function<bool(double &width, double &height)> PaperSizeDialog;

    // ---- properties ----
    qint64 WindowID = 0;
    DictionaryRef mdictWheres;
    bool SettingViewMode = false;
    // The window's changed flag (the framework's contents-changed flag).
    bool ContentsChanged() const;
    void SetContentsChanged(bool changed);
    QString RegistrationName() const;

    // ---- controls ----
    QStackedWidget *ppView() const { return m_ppView; }
    PreviewCC *ctlPreview() const { return m_ctlPreview; }
    DesignerCC *ctlDesigner() const { return m_ctlDesigner; }
    QLabel *lblLoadStatus() const { return m_lblLoadStatus; }
    QLabel *lblBandCoordinates() const { return m_lblBandCoordinates; }
    ProgressWheel *pwStatus() const { return m_pwStatus; }
    ReportsToolbar *ReportsToolbar1() const { return m_toolbar; }
    SegmentedControl *tbModes() const { return m_tbModes; }
    QPushButton *btnNewReport() const { return m_btnNewReport; }
    QPushButton *btnOpenReport() const { return m_btnOpenReport; }
    QPushButton *btnSaveReport() const { return m_btnSaveReport; }
    QPushButton *btnPageSetup() const { return m_btnPageSetup; }
    QPushButton *btnPrint() const { return m_btnPrint; }
    QPushButton *btnBands() const { return m_btnBands; }
    QPushButton *btnRelations() const { return m_btnRelations; }
    QPushButton *btnStyles() const { return m_btnStyles; }
    QPushButton *btnFilterData() const { return m_btnFilterData; }
    // The content area, where the controls are placed in window coordinates.
    QWidget *Content() const { return m_content; }

    // ---- menu items, by name, in this window's menu bar ----
    QAction *MenuItem(const QString &name) const;
    mbReportDesigner *ReportMenuBar() const { return m_menuBar; }
    // Runs the handler bound to the item name; false when none is bound.
    bool DispatchMenu(const QString &name);
    QStringList BoundMenuNames() const { return m_menuOrder; }

    // ---- window events ----
    void Event_Open();
    // True keeps the window open. When the session is ending nothing is
    // asked: a changed report is kept as a recovery copy and the window
    // closes.
    bool Event_CancelClose(bool appQuitting = false);
    void Event_Close();
    void Event_EnableMenuItems();

    // ---- quitting ----
    bool QuitCancelClose() override;
    void QuitCancelled() override;
    // The folder in the data folder where a changed report is kept when the
    // session ends with it open.
    static QString RecoveryFolder();
    // Writes the report as it stands into the recovery folder; the path, or
    // "" when nothing could be kept (logged). A window keeps one copy: asked
    // again (the session's end reaches it by more than one way), it rewrites
    // its own copy instead of adding another.
    QString KeepRecoveryCopy();
    // Offers the oldest kept copy, if any: open it here, delete it, or keep
    // it for the next window.
    void OfferRecoveredReport();

    // ---- lifecycle, connection, views ----
    void NewConnection(const QString &connection);
    void HandleConnect();
    void SwitchView(int view);
    // Stops the preview's run, if one is under way, and the window's signs of it.
    void StopRun();

    // ---- running and previewing ----
    void HandleRun();
    void HandlePreview();
    void HandleDesign();
    void HandleExportCSV();
    void HandleExportPDF();
    void HandleExportEMailPDF();
    // The status line's word on how an export, print or mail ended; the
    // next one takes it away, so that it never tells of an earlier one.
    void ShowOutputStatus(const QString &text);
    void ClearOutputStatus();
    void tbModes_Action(int segment);
    void ctlPreview_ReportFinished();
    void ctlPreview_ReportCancelled();
    void ctlPreview_ReportError(const QString &message);
    void ctlPreview_DatabaseBusy();
    // Where "LastReportRun.txt" goes.
    static QString LastReportRunFile();

    // ---- report files ----
    void HandleNewWindow();
    void HandleOpen();
    void OpenDocument(const QString &file);
    // The files the program was started with, or that a later start handed
    // over: each opens in a new Reports window; a path that is no readable
    // file gets the message that File > Open gives for one, and no window.
    static void OpenFiles(const QStringList &paths);
    void HandleSave();
    void HandleSaveAs();
    QString ctlDesigner_AskSaveFileName(const QString &suggestedName);
    void ctlDesigner_TitleChange(const QString &title);
    void ctlDesigner_WindowSuggestion(const QRect &rect);

    // ---- page setup and printing ----
    void HandlePrintSetup();
    void HandlePrint();
    void HandleChangeMargins();
    void HandleChangePaperSize(double width, double height);
    void HandleChangeToLandscape();
    void HandleChangeToPortrait();
    // Asks for a paper size and gives the page that sheet in its present
    // orientation.
    void HandlePaperSize();

    // ---- HTML export ----
    void HandleExportHTML();
    void HandleHTMLLinks();
    // "page_" + the number padded to the digits of the page count + ".html".
    static QString HTMLPageFileName(qint64 pageNumber, qint64 pageCount);
    // All pages into `folder`, or none replaced and the reason in a box.
    bool WriteHTMLPages(QMR_Zadaru::Document &document, const QString &folder, qint64 count);

    // ---- designer commands and status ----
    void HandleBands();
    void HandleConstants();
    void HandleDataFilter();
    void HandleRelations();
    void HandleStyles();
    void HandleRescanSchema();
    void HandleSchemaZapper();
    void HandleUndo();
    void HandleRedo();
    void HandleTextBorders();
    void HandleInvisibleItems();
    void ctlDesigner_LoadStatusUpdate(const QString &text);
    void ctlDesigner_MouseCoordinates(int x, int y);
    void ctlDesigner_BandCoordinates(const QString &bandType, int x, int y);
    void ctlDesigner_UndoChanged();
    bool ctlDesigner_TableViewAddCheck(const QString &name);
    bool ctlDesigner_FieldAddCheck(const QString &table, const QString &field);
    // Removes the stored database description from a report file on disk.
    static void ZapSchema(const QString &file);

    // ---- toolbar ----
    void SetToolbarItem(const QStringList &names, bool enabled);
    void SetToolbarItem(const QString &name, bool enabled);
    void UpdateToolbar();
    void UpdateToolbarMenuItems();
    void ctlDesigner_PerformUpdateToolbar();
    void ReportsToolbar1_Action(QAction *item);
    void ReportsToolbar1_DropDownMenuAction(QAction *item, QAction *menuItem);
    void ReportsToolbar1_Open();

    // ---- command buttons ----
    void btnNewReport_Action();
    void btnOpenReport_Action();
    void btnSaveReport_Action();
    void btnPageSetup_Action();
    void btnPrint_Action();
    void btnBands_Action();
    void btnRelations_Action();
    void btnStyles_Action();
    void btnFilterData_Action();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    void Event_Paint(QWidget *content);
    // The first press of each button in the process is a usage event.
    void ButtonPressed(QPushButton *button, bool &logged, void (tbReports::*command)());
    QPushButton *MakeButton(const char *name, const QString &caption, int left, int width, bool anchorRight);
    // Applies the contents-changed rule after a page-layout change.
    void PageLayoutChanged();
    // The designer's canvas; NilObjectException when it has none.
    DEZ_PrintKit::DesignCanvasWidget *Canvas() const;
    void RefreshMenus();
    // The time database's entries to activities relation, entered by hand
    // (it declares no foreign key); false when the schema lacks either side.
    bool AddEntriesActivitiesRelation(const DID_UdadezodEro::DBWrapperRef &wrapper);
    // Made once the schema could be read, when the window opened on a
    // locked time database.
    void AddWaitingRelation();
    // Reads the schema again when the last reading met a database another
    // program held, so that the tables show once it is free.
    void RescanAfterLockedLoad();
    // A command found the database locked: says so, what could not be done
    // and what to do.
    void TellDatabaseBusy(const QString &what, const QString &command);

    QWidget *m_content = nullptr;
    WindowLayout *m_layout = nullptr;
    ShrinkingRow *m_topRow = nullptr;
    ShrinkingRow *m_statusRow = nullptr;
    QStackedWidget *m_ppView = nullptr;
    PreviewCC *m_ctlPreview = nullptr;
    DesignerCC *m_ctlDesigner = nullptr;
    QLabel *m_lblLoadStatus = nullptr;
    QString m_outputStatus;
    QLabel *m_lblBandCoordinates = nullptr;
    ProgressWheel *m_pwStatus = nullptr;
    ReportsToolbar *m_toolbar = nullptr;
    SegmentedControl *m_tbModes = nullptr;
    QPushButton *m_btnNewReport = nullptr;
    QPushButton *m_btnOpenReport = nullptr;
    QPushButton *m_btnSaveReport = nullptr;
    QPushButton *m_btnPageSetup = nullptr;
    QPushButton *m_btnPrint = nullptr;
    QPushButton *m_btnBands = nullptr;
    QPushButton *m_btnRelations = nullptr;
    QPushButton *m_btnStyles = nullptr;
    QPushButton *m_btnFilterData = nullptr;
    mbReportDesigner *m_menuBar = nullptr;
    QHash<QString, std::function<bool()>> m_menuHandlers;
    QStringList m_menuOrder;
    bool m_closed = false;
    // The window answered a quit's question: its close asks nothing again.
    bool m_quitAgreed = false;
    bool m_contentsChanged = false;
    // The copy KeepRecoveryCopy wrote last, with what it holds.
    QString m_recoveryPath;
    QByteArray m_recoveryText;
    std::weak_ptr<DID_UdadezodEro::DBWrapper> m_relationWaits;
    QTimer m_lockRetry;
};
