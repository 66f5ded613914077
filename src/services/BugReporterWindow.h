#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>


class HTTPRequestWorker;
class MainMenuBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class RuntimeException;
class WindowLayout;

// One bug report: a "Description" page (reason, description, steps) and a
// "Your Details" page (name, company, e-mail, computer, product,
// classification, comment), a status line and the Send and Cancel buttons.
// Send shows the exact text that would be posted and posts it only after the
// user confirms; Save (or a failed post) writes it to a file the user picks.
class BugReporterWindow : public QDialog {
    Q_OBJECT
public:
    explicit BugReporterWindow(QWidget *parent = nullptr);
    ~BugReporterWindow() override;

    // Backtrace of a fatal failure, listed in the details.
    QStringList BackTraceLines;
    // Sending is possible; a host that cannot be resolved clears it.
    bool HaveInternet = false;
    // The system-details block.
    QString iDetails;
    // The short reason posted beside the report.
    QString ReasonText;

    // ---- set-up by the entry points
    void SetClassificationBugReport();
    void SetClassificationFeatureRequest();
    void DisableSteps();
    void SetDetails(const RuntimeException *exception, const QString &crashFile);
    void CheckSending();
    static void FixLinuxButtons(QWidget *window);

    // The report as it stands now.
    QStringList MakeReport() const;

    // ---- handlers
    void SendButton_Action();
    void CancelButton_Action();
    void Timer1_Action();
    void DoSend();
    void DoSave();

    // True while a post is under way (Send is disabled meanwhile).
    bool Posting() const;

    // ---- controls
    QLabel *Status() const { return m_Status; }
    QPushButton *SendButton() const { return m_SendButton; }
    QPushButton *CancelButton() const { return m_CancelButton; }
    QTimer *Timer1() const { return m_Timer1; }
    QTabWidget *Tab() const { return m_Tab; }
    QPlainTextEdit *iDescription() const { return m_iDescription; }
    QLabel *StaticText4() const { return m_StaticText4; }
    QLabel *StepLabel() const { return m_StepLabel; }
    QPlainTextEdit *iSteps() const { return m_iSteps; }
    QLabel *Reason() const { return m_Reason; }
    QLineEdit *iName() const { return m_iName; }
    QLabel *LabelName() const { return m_LabelName; }
    QLineEdit *iCompany() const { return m_iCompany; }
    QLabel *LabelCompany() const { return m_LabelCompany; }
    QLineEdit *iEmail() const { return m_iEmail; }
    QLabel *LabelEmail() const { return m_LabelEmail; }
    QLineEdit *iComputer() const { return m_iComputer; }
    QLabel *LabelComputer() const { return m_LabelComputer; }
    QLineEdit *iProduct() const { return m_iProduct; }
    QLabel *LabelProduct() const { return m_LabelProduct; }
    QComboBox *iClassification() const { return m_iClassification; }
    QLabel *LabelClassification() const { return m_LabelClassification; }
    QLabel *LabelComment() const { return m_LabelComment; }
    QPlainTextEdit *iComment() const { return m_iComment; }
    // The window below its menu bar: every control lies in it, and the
    // designed places of the controls are its coordinates.
    QWidget *Content() const { return m_content; }
    // The window has no bar of its own: the application's bar applies.
    MainMenuBar *Menu() const { return m_menu; }

    // Escape and the window manager's close both mean Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Layout();
    // The content takes that size as its smallest, the window holds it and
    // the bar above it.
    void SetContentSize(const QSize &size);
    void _CreateControls0();
    void FitToTexts();
    void PlacePageControls();
    void Tab_Open();
    void iName_Open();
    void iCompany_Open();
    void iEmail_Open();
    void iComputer_Open();
    void iProduct_Open();
    void Window_Open();
    void RefreshSendCaption();
    void PostFinished();
    void ReplyReceived(int httpStatus, const QByteArray &body);
    void PostFailed(int errorCode);

    MainMenuBar *m_menu = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_Status = nullptr;
    QPushButton *m_SendButton = nullptr;
    QPushButton *m_CancelButton = nullptr;
    QTimer *m_Timer1 = nullptr;
    QTabWidget *m_Tab = nullptr;
    QWidget *m_descriptionPage = nullptr;
    QWidget *m_detailsPage = nullptr;
    QPlainTextEdit *m_iDescription = nullptr;
    QLabel *m_StaticText4 = nullptr;
    QLabel *m_StepLabel = nullptr;
    QPlainTextEdit *m_iSteps = nullptr;
    QLabel *m_Reason = nullptr;
    QLineEdit *m_iName = nullptr;
    QLabel *m_LabelName = nullptr;
    QLineEdit *m_iCompany = nullptr;
    QLabel *m_LabelCompany = nullptr;
    QLineEdit *m_iEmail = nullptr;
    QLabel *m_LabelEmail = nullptr;
    QLineEdit *m_iComputer = nullptr;
    QLabel *m_LabelComputer = nullptr;
    QLineEdit *m_iProduct = nullptr;
    QLabel *m_LabelProduct = nullptr;
    QComboBox *m_iClassification = nullptr;
    QLabel *m_LabelClassification = nullptr;
    QLabel *m_LabelComment = nullptr;
    QPlainTextEdit *m_iComment = nullptr;

    WindowLayout *m_layout = nullptr;
    bool m_placed = false;
    // The size the pages' controls are placed for: the designed 600 by 500,
    // larger where a large font grew them.
    QSize m_designSize{600, 500};
    // The post in flight runs on the worker's thread; its end comes back here.
    HTTPRequestWorker *m_worker = nullptr;
    bool m_closing = false;
};
