#pragma once

#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/model/ModelTypes.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class DataArrayQMR;
class EmailSender;
class QComboBox;
class QLabel;
class QLineEdit;
class QMR_Thread;
class QMR_ZadaruViewer;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QScrollBar;
class ReportQMR;
class WindowLayout;
namespace QMR_Zadaru {
class Document;
class IRenderer;
class View;
} // namespace QMR_Zadaru

// The report preview pane: runs a report on a worker thread, shows its pages
// in the page viewer with zoom and page controls, writes them as PDF or CSV
// and mails the PDF. Every control lives on the main thread; the workers hand
// their events and updates over through their QMR_Thread.
class PreviewCC : public QWidget {
    Q_OBJECT

public:
    using PageArrayRef = std::shared_ptr<std::vector<QMR_Zadaru::PageRef>>;

    explicit PreviewCC(QWidget *parent = nullptr);
    ~PreviewCC() override;

    // ---- public methods ----
    void LoadReportJSON(const DID_UdadezodEro::DBWrapperRef &wrapper, const JSONItemRef &definition,
        const DictionaryRef &constants);
    void LoadReportJSONWithDrillDown(const DID_UdadezodEro::DBWrapperRef &wrapper,
        const JSONItemRef &definition, const DID_UdadezodEro::QueryConditionList &conditions,
        const DictionaryRef &constants);
    void MakeNoDBReport(const std::shared_ptr<DataArrayQMR> &data, const JSONItemRef &definition);
    // The pages of the last run go, and with them their page strip.
    void ClearDocument();
    // True when a run was under way (started or about to start) and is now
    // stopped.
    bool KillThread();
    void SaveAsPDF();
    void SaveAsCSV();
    // The name of the report that runs here ("" for one never saved): the
    // exports are named after it.
    QString ReportName;
    // The title its PDFs and printed pages carry: the report's name without
    // folder and extension, "Untitled" without one.
    QString ReportTitle() const;
    // Where an export of `extension` is first proposed: the report's name
    // ("Untitled" without one) in the folder of the last export, else in the
    // home folder.
    QString ExportSuggestion(const QString &extension) const;
    // The folder of the last export is kept for the whole session, by every
    // preview; this forgets it, as a new session starts.
    static void ForgetLastExportFolder();
    void EMailPDF();
    // How long a send runs before its progress dialog shows.
    static constexpr int MailProgressAfterMs = 500;

    // ---- controls, by their names ----
    QMR_ZadaruViewer *ctlViewer() const { return m_ctlViewer; }
    QScrollBar *vScroll() const { return m_vScroll; }
    QScrollBar *hScroll() const { return m_hScroll; }
    QMR_Thread *rptThread() const { return m_rptThread.get(); }
    QTimer *tmrReportDone() { return &m_tmrReportDone; }
    QTimer *tmrStartReport() { return &m_tmrStartReport; }
    QWidget *cvsMessage() const { return m_cvsMessage; }
    QProgressBar *ProgressWheel1() const { return m_progressWheel1; }
    QLabel *Label2() const { return m_label2; }
    QLabel *lblMsg() const { return m_lblMsg; }
    QLabel *Label3() const { return m_label3; }
    QComboBox *pmSize() const { return m_pmSize; }
    QLabel *lblNoDocument() const { return m_lblNoDocument; }
    QLabel *lblMaxPages() const { return m_lblMaxPages; }
    QLineEdit *txtPageNumber() const { return m_txtPageNumber; }
    QPushButton *pbPrev() const { return m_pbPrev; }
    QPushButton *pbNext() const { return m_pbNext; }
    QMR_Thread *rptThreadNoDatabase() const { return m_rptThreadNoDatabase.get(); }
    EmailSender *sock_email() const { return m_sockEmail.get(); }
    // Up while a mail is on its way; its Cancel stops the send.
    QProgressDialog *MailProgress() const;

    // ---- properties ----
    std::shared_ptr<ReportQMR> oReport;
    bool bMailSent = false;

    // ---- seams ----
    // Hands a written file (PDF) or folder (CSV) to the system to open.
    std::function<void(const QString &path)> Opener;
    // Asks for the run-time values of the conditions; true on OK (the values
    // are then in the conditions' Tag and TagHumanReadable).
    std::function<bool(const DID_UdadezodEro::QueryConditionList &conditions,
        const DID_UdadezodEro::DBWrapperRef &wrapper, QWidget *parent)>
        ParameterDialog;
    // Asks for the recipient, the field filled with `remembered`; false when
    // the user cancelled.
    std::function<bool(const QString &remembered, QString &recipient)> RecipientPrompt;
    // Shows the designer's preferences for the mail settings, modally.
    std::function<void()> MailPreferences;

signals:
    void ObjectSelected(QMR_Zadaru::ItemRef item, std::shared_ptr<QMR_Zadaru::GroupItem> group);
    void ReportCancelled();
    void ReportError(const QString &message);
    // A run that failed because another program held its database locked.
    void DatabaseBusy();
    void ReportFinished();
    // An export (`kind`: "PDF", "CSV") that the user cancelled at its
    // progress dialog; nothing was written.
    void ExportCancelled(const QString &kind);
    // A mail the user cancelled at a progress dialog. `nothingSent`: it was
    // stopped while its attachment was made, before the server was reached;
    // stopped on its way, part of it may have reached the server.
    void MailCancelled(bool nothingSent);

protected:
    // Where a run's pages come from: the engine's run over the database or
    // over in-memory rows. Called on the worker thread.
    virtual PageArrayRef RunOverDatabase(ReportQMR &report, QMR_Thread &thread);
    virtual PageArrayRef RunOverData(
        ReportQMR &report, const std::shared_ptr<DataArrayQMR> &data, QMR_Thread &thread);

    // Stops both workers and joins them; a subclass whose page sources the
    // workers call must do so in its own destructor.
    void StopWorkers();

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ---- handlers ----
    void ctlViewer_Open();
    void ctlViewer_ObjectSelected(
        const QMR_Zadaru::ItemRef &item, const std::shared_ptr<QMR_Zadaru::GroupItem> &group);
    void rptThread_UIUpdate(const DictionaryRef &update);
    void rptThread_HandleEvent(const QString &name);
    void tmrReportDone_Action();
    void tmrStartReport_Action();
    void pmSize_Change();
    void pmSize_Open();
    bool txtPageNumber_KeyDown(int key);
    void txtPageNumber_GotFocus();
    void pbPrev_Action();
    void pbNext_Action();
    void rptThreadNoDatabase_UIUpdate(const DictionaryRef &update);
    void rptThreadNoDatabase_HandleEvent(const QString &name);
    void Event_Open();
    void sock_email_Sent(int outcome, int code, const QString &text, const QString &detail);

    // ---- private methods ----
    void ShowMailProgress(const QString &recipient);
    // Arms the start of a run that the checks let through.
    void StartRun();
    void CreateReport();
    void DisplayPage(bool focus = true);
    // The worker body shared by both runs.
    void RunWorker(QMR_Thread &thread, const std::shared_ptr<ReportQMR> &report,
        const std::function<PageArrayRef()> &pages);
    void ShowProgress();
    // Back to the face of the pages (or "(no document)") without a report.
    void RestorePagesFace();
    void ChooseRow(int row);
    bool WriteExport(const std::function<void()> &render);
    // Asks for the file, renders the shown document into it and opens it
    // (or its folder).
    // `kind` names the format in the progress dialog and in ExportCancelled.
    void SaveAs(const QString &defaultName, const QString &kind,
        const std::function<std::unique_ptr<QMR_Zadaru::IRenderer>(const QString &path)> &makeRenderer,
        bool openFolder);
    void ShowProgressOrDocument(const DictionaryRef &update);
    std::shared_ptr<QMR_Zadaru::Document> ShownDocument() const;

    QMR_ZadaruViewer *m_ctlViewer = nullptr;
    QScrollBar *m_vScroll = nullptr;
    QScrollBar *m_hScroll = nullptr;
    std::unique_ptr<QMR_Thread> m_rptThread;
    QTimer m_tmrReportDone;
    QTimer m_tmrStartReport;
    QWidget *m_cvsMessage = nullptr;
    QProgressBar *m_progressWheel1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_lblMsg = nullptr;
    QLabel *m_label3 = nullptr;
    QComboBox *m_pmSize = nullptr;
    QLabel *m_lblNoDocument = nullptr;
    QWidget *m_cvsPageControls = nullptr;
    QLabel *m_lblMaxPages = nullptr;
    QLineEdit *m_txtPageNumber = nullptr;
    QPushButton *m_pbPrev = nullptr;
    QPushButton *m_pbNext = nullptr;
    std::unique_ptr<QMR_Thread> m_rptThreadNoDatabase;
    std::unique_ptr<EmailSender> m_sockEmail;
    QPointer<QProgressDialog> m_mailProgress;
    WindowLayout *m_layout = nullptr;

    DID_UdadezodEro::DBWrapperRef oDBWrapper;
    DictionaryRef dictConstants;
    std::shared_ptr<DataArrayQMR> moDataSource;
    bool m_opened = false;

public:
    QWidget *cvsPageControls() const { return m_cvsPageControls; }
};
