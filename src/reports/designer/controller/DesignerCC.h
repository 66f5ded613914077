#pragma once

#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/designer/controller/PrinterSetup.h"
#include "reports/designer/controller/ReportFileStamp.h"

#include <QFileInfo>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ccDEZ_Scroller;
class DEZ_PropertyListCC;
class imSplitter;
class ReportLoadProgress;
class WindowLayout;
class winDBConnection;
namespace DEZ_PrintKit {
class DesignCanvasWidget;
class ReportUndo;
}

// The report designer's document controller: the design workspace (canvas
// and schema tree), a splitter and the property inspector side by side, the
// report it edits (new, open, save, undo and redo), its data connection and
// the editors it launches. The Reports window embeds one and talks to it only
// through these operations and its events.
//
// The class is spread over several source files because it is large: the
// container and its commands (DesignerCC.cpp), the report definition with
// saving and opening (DesignerCCDefinition.cpp) and the data connection with
// its schema (DesignerCCConnection.cpp).
//
// Everything runs on the main thread; events are raised synchronously and the
// operation goes on after the host's handler returns. Nothing here catches the
// host's or a neighbour's exceptions, apart from the save commands' file
// errors.
class DesignerCC : public QWidget {
    Q_OBJECT

public:
    explicit DesignerCC(QWidget *parent = nullptr);
    ~DesignerCC() override;

    // ---- controls ----
    DEZ_PropertyListCC *PList() const { return m_PList; }
    imSplitter *imSplitter1() const { return m_imSplitter1; }
    // The design canvas: the one way the host reaches it.
    DEZ_PrintKit::DesignCanvasWidget *GetDesigner() const;

    // ---- data connection and page set-up ----
    // The report's connection and schema; the canvas holds the same object.
    DID_UdadezodEro::DBWrapperRef oDBWrapper;
    PrinterSetupRef PrinterSetup() const { return mPrinterSetup; }
    // Every assignment, of nothing too, sizes the design page again.
    void SetPrinterSetup(PrinterSetupRef setup);
    // The user's Page Setup: the report's set-up (the same object, when there
    // is one) takes the edited settings and the page follows its sheet; the
    // undo step that records gives the old set-up back with the old page.
    void ApplyPageSetup(const ::PrinterSetup &edited);

    // Closes the present connection and starts a new report on `wrapper`
    // (nothing happens for none).
    void NewConnection(const DID_UdadezodEro::DBWrapperRef &wrapper);
    // Asks the connection dialog for a connection from `connection` (empty:
    // the dialog starts blank); a cancelled dialog changes nothing.
    void NewConnection(const QString &connection);
    // Reads the schema again; keepManual carries the relations entered by
    // hand over without asking.
    void RescanSchema(bool keepManual);

    // What the schema loader asks while it reads on this designer's behalf:
    // each raises its event. True keeps the column / table out.
    bool FieldAddIsOkay(const QString &table, const QString &column);
    bool TableViewAddIsOkay(const QString &name);
    void UpdateLoadStatus(const QString &message);

    // ---- display switches (setting one draws nothing) ----
    bool ShowBoundaries() const;
    void SetShowBoundaries(bool value);
    bool ShowInvisibleItems() const;
    void SetShowInvisibleItems(bool value);

    // ---- the report ----
    // The canvas's own band list (not a copy).
    std::vector<DEZ_PrintKit::PrintBandRef> &Bands() const;
    // A new report definition of the design; needs the connection. A band
    // script that sets a style the table lacks is told in a box unless
    // `tellMissingStyles` is false (nobody there to answer it).
    JSONItemRef BuildReportJSON(bool tellMissingStyles = true);
    // The report's SELECT statement; needs the connection.
    QString UpdateSQL();
    // The report file's name, empty for a report without a file.
    QString ReportName() const;

    // ---- files ----
    // Reads the file, then starts a new report from it; false when there is
    // none or it cannot be read, or when its definition does not open. Then
    // the designer keeps the report it had (KeptPreviousReport).
    bool OpenReport(const QFileInfo &file);
    // Tells the user that the path is no report file that can be read: the
    // one message for a missing, unreadable or non-regular file.
    static void TellUnreadable(const QString &path);
    // Opens a report definition text; false when it is not a definition
    // that opens.
    bool OpenReportText(const QString &definition);
    // True when the last opening did not open its report (a file that does
    // not read, a definition refused, its connection's prompt cancelled or
    // its progress dialog stopped), and the designer holds the report it had
    // before, with its connection, history, file and title.
    bool KeptPreviousReport() const { return m_keptPrevious; }
    // Saves to the report's file, asking the host for one when it has none.
    void SaveReport();
    // Asks the host for a file and saves there.
    void SaveReportAs();
    // Takes a value still being typed in the inspector's text field into the
    // report, as leaving the field would: a menu shortcut or the window's
    // close leaves the focus where it is.
    void CommitInspectorEdit();
    // The definition as compact text, the report counted as saved; no file.
    QString SaveReportToText();

    // ---- undo and redo ----
    void Undo();
    void Redo();
    // The index of the newest entry: -1 when the list is empty.
    int UndoCount() const;
    // Whether the report as made, opened or last saved is still the undo
    // list's first entry. More edits than the list keeps push it out, and
    // the report then differs from it however far it is undone.
    bool KeepsInitialState() const;
    int RedoCount() const;
    QString UndoText(int index) const;
    QString RedoText(int index) const;

    // ---- editors and view commands ----
    void EditBands();
    // True when OK changed the report's constants (or its relations below).
    // Neither is part of an undo step, so the host marks the report changed.
    bool EditConstants();
    void EditDataFilter();
    bool EditRelations();
    void AddHTMLLinks();
    void UpdateStyles();
    // The report's conditions as they stand, to be handed back after a run.
    DictionaryRef RuntimeCache();
    void SetRuntimeCache(const DictionaryRef &cache);

    // ---- events that answer ----
    // The file to write (an absolute path), or "" for none; unset: none.
    std::function<QString(const QString &suggestedName)> AskSaveFileName;
    // How long a statement of the designer's own connection waits for
    // another program's lock. They run on the main thread (the schema, the
    // name check of Run and Save, opening a report's database): a locked file
    // is told after a moment, not after SQLite's usual wait per statement.
    // A run reads on a connection of its own, with the usual wait.
    int DatabaseLockWaitMs = 250;
    // True keeps the column / table or view out of the schema; unset: False.
    std::function<bool(const QString &table, const QString &column)> FieldAddCheck;
    std::function<bool(const QString &name)> TableViewAddCheck;

    // ---- seams ----
    // Turns a connection string into a connection (the connection dialog);
    // nullptr when cancelled. Unset: a new winDBConnection kept in wDBConnect.
    std::function<DID_UdadezodEro::DBWrapperRef(const QString &connection)> ConnectionDialog;

signals:
    void BandCoordinates(const QString &bandType, int x, int y);
    // The canvas's Styles submenu asked for the style editor.
    void EditStyles();
    void LoadStatusUpdate(const QString &message);
    void MouseCoordinates(int x, int y);
    void PerformUpdateToolbar();
    // A save wrote the report whole: nothing in the window is unsaved now.
    void ReportSaved();
    void TitleChange(const QString &title);
    void UndoChanged();
    void WindowSuggestion(const QRect &rect);

private:
    class SchemaCallbacks;

    // ---- handlers and relays ----
    void PList_PropertyChanged(const QString &name);
    void Scroller_UndoChanged();
    void Scroller_MouseCoordinates(int x, int y);
    void Scroller_BandCoordinates(const QString &bandType, int x, int y);
    void Scroller_PerformUpdateToolbar();
    void imSplitter1_Open();
    void Event_Open();

    ccDEZ_Scroller *Scroller() const { return m_Scroller; }

    // ---- new report ----
    void Init();
    void Reset();
    // After a save: both lists emptied, the saved report their first entry.
    void startHistoryAtSavedReport();
    void ResizePage();

    // ---- the definition file ----
    JSONItemRef BuildReportLayout() const;
    JSONItemRef BuildReportWindow() const;
    JSONItemRef BuildReportStyles(bool tellMissingStyles);
    JSONItemRef BuildWhereConditions() const;
    JSONItemRef BuildReportPrinterSetup() const;
    JSONItemRef BuildReportBands() const;
    void LoadReportPrinterSetup(const JSONItemRef &setup);
    void LoadReportLayout(const JSONItemRef &layout);
    void LoadReportWindow(const JSONItemRef &window);
    void LoadReportStyles(const JSONItemRef &styles);
    void LoadReportWhereConditions(const JSONItemRef &conditions);
    void LoadReportBands(const JSONItemRef &bands, const DictionaryRef &details);
    void ReportHeaderFix(const JSONItemRef &definition);
    void LoadReport(const JSONItemRef &definition, bool flag);
    // Writes the definition to `path` whole or not at all; false on failure.
    bool WriteDefinition(const QString &path, const JSONItemRef &definition, bool compact);
    void reportWriteFailure(const QString &path);
    QString m_writeError;  // why the last WriteDefinition failed
    // The report's file as this designer last read or wrote it.
    ReportFileStamp m_fileStamp;
    // True when `path` may be written: it holds what this designer last read
    // or wrote there, or the user chose to overwrite what someone else saved.
    bool mayReplaceReportFile(const QString &path);
    // Building a definition needs the connection: a clear error without it.
    void requireConnectionForBuild() const;

    // ---- connection and schema ----
    JSONItemRef BuildReportConnection() const;
    DictionaryRef BuildSchemaDict() const;
    static void AddTableField(const DictionaryRef &selection, const QString &text);
    // Opens an SQLite file for a report being opened ("" or a file that does
    // not open: the user is asked for one).
    void ConnectSQLite(const QString &file);
    void ConnectSQLiteDatabase(const DID_UdadezodEro::DatabaseRef &database);
    // The connection a report's "Connection" object names, in oDBWrapper.
    void RestoreConnection(const JSONItemRef &connection);
    DID_UdadezodEro::DBWrapperRef askConnection(const QString &connection);
    void shortenLockWait(const DID_UdadezodEro::DBWrapperRef &wrapper) const;

    // What the designer held before an opening reset it, so that an
    // opening the user stops (or whose connection they refuse) costs
    // nothing.
    struct HeldReport {
        std::vector<DEZ_PrintKit::PrintBandRef> bands;
        std::vector<std::shared_ptr<DEZ_PrintKit::ReportUndo>> undo, redo;
        double pageWidth = 0, pageHeight = 0, left = 0, right = 0, top = 0, bottom = 0;
        QString name, path;
        DID_UdadezodEro::DBWrapperRef wrapper;
        PrinterSetupRef printerSetup;
    };
    HeldReport holdReport() const;
    void restoreReport(const HeldReport &held);
    // An opening that does not succeed: the held report comes back.
    void keepReport(const HeldReport &held);
    // The opening of a file under way, shown with its progress; null when
    // a text is opened on its own.
    ReportLoadProgress *m_loadProgress = nullptr;

    void UpdateWindowTitle(const QString &name);
    // Restores one history entry's layout (undo and redo alike).
    void RestoreSnapshot(const DEZ_PrintKit::ReportUndo &entry);
    // A step that takes the place of `like` in the other list keeps the
    // present set-up when `like` gives one back.
    void KeepSetupLike(DEZ_PrintKit::ReportUndo &step, const DEZ_PrintKit::ReportUndo &like) const;
    bool RequireConnection();

    // Set by OpenReport for the OpenReportText it calls: the state before
    // its own reset.
    std::shared_ptr<HeldReport> m_heldForOpen;
    bool m_keptPrevious = false;

    PrinterSetupRef mPrinterSetup;
    std::shared_ptr<winDBConnection> wDBConnect;
    DID_UdadezodEro::SchemaDesignerRef m_schemaCallbacks;

    DEZ_PropertyListCC *m_PList = nullptr;
    ccDEZ_Scroller *m_Scroller = nullptr;
    imSplitter *m_imSplitter1 = nullptr;
    WindowLayout *m_layout = nullptr;
};
