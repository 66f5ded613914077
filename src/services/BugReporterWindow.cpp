#include "services/BugReporterWindow.h"

#include "core/app/BuildSettings.h"
#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/menus/MenuBars.h"
#include "platform/CheckedSaveFile.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPRequestWorker.h"
#include "platform/MessageBox.h"
#include "platform/SaveFileDialog.h"
#include "platform/SystemLog.h"
#include "platform/TextFit.h"
#include "platform/WindowLayout.h"
#include "services/BugReportComposer.h"
#include "services/BugReporter.h"
#include "services/ReportPreview.h"
#include "services/SystemDetails.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSysInfo>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>


namespace {

const QString kSaveAgain = QStringLiteral("Please click OK to save the report to a local file then send it to us manually.");

QString formEncode(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

QPlainTextEdit *makeTextArea(QWidget *parent)
{
    auto *area = new QPlainTextEdit(parent);
    area->setTabChangesFocus(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return area;
}

}  // namespace

BugReporterWindow::BugReporterWindow(QWidget *parent) : QDialog(parent)
{
    Layout();
    _CreateControls0();
    Tab_Open();
    iName_Open();
    iCompany_Open();
    iEmail_Open();
    iComputer_Open();
    iProduct_Open();
    Window_Open();
}

// The worker, a child, cancels a post still under way and waits for its
// thread when the window goes.
BugReporterWindow::~BugReporterWindow() = default;

bool BugReporterWindow::Posting() const
{
    return m_worker && m_worker->Running();
}

void BugReporterWindow::Layout()
{
    setWindowTitle(BugReporter::kBugReporterTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setModal(true);
    // The application's bar above the content; the content has the designed
    // size and the window grows by the bar's height.
    m_menu = new MainMenuBar(this);
    m_content = m_menu->StandAboveContent();
    // Close Window (Ctrl+W) means Cancel, as the close box does.
    connect(m_menu->Item(QStringLiteral("FileClose")), &QAction::triggered, this, &BugReporterWindow::reject);
    setMaximumSize(32000, 32000);
    SetContentSize(QSize(600, 500));
    setSizeGripEnabled(true);
}

void BugReporterWindow::SetContentSize(const QSize &size)
{
    // The stored size is the smallest: the window can only grow.
    m_content->setMinimumSize(size);
    // At once, not when the window is next shown: the bar's height is known
    // only once the frame has placed it.
    layout()->activate();
    resize(size.width(), size.height() + m_content->y());
    // A hidden window's frame places the content only when it is shown; the
    // controls measure their edges against its size before.
    m_content->resize(size);
}

void BugReporterWindow::_CreateControls0()
{
    m_layout = new WindowLayout(this);

    QWidget *w = m_content;
    m_Status = new QLabel(w);
    m_Status->setObjectName(QStringLiteral("Status"));
    m_Status->setAlignment(Qt::AlignCenter);
    QFont small = m_Status->font();
    small.setPixelSize(11);
    m_Status->setFont(small);
    m_Status->setGeometry(20, 460, 346, 20);

    m_SendButton = new QPushButton(BugReporter::kSend(), w);
    m_SendButton->setObjectName(QStringLiteral("SendButton"));
    m_SendButton->setGeometry(485, 460, 95, 20);
    m_SendButton->setAutoDefault(false);

    m_CancelButton = new QPushButton(BugReporter::kCancel(), w);
    m_CancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_CancelButton->setGeometry(378, 460, 95, 20);
    m_CancelButton->setAutoDefault(false);

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(500);

    m_Tab = new QTabWidget(w);
    m_Tab->setObjectName(QStringLiteral("Tab"));
    m_Tab->setGeometry(20, 14, 560, 434);
    m_descriptionPage = new QWidget();
    m_detailsPage = new QWidget();
    m_Tab->addTab(m_descriptionPage, QStringLiteral("Description"));
    m_Tab->addTab(m_detailsPage, QStringLiteral("Your Details"));

    // Page controls are placed in window coordinates here and moved onto
    // their page once the tab panel has laid its pages out (PlacePageControls).
    QWidget *d = m_descriptionPage;
    m_iDescription = makeTextArea(d);
    m_iDescription->setObjectName(QStringLiteral("iDescription"));
    m_iDescription->setGeometry(40, 134, 520, 136);
    m_StaticText4 = new QLabel(BugReporter::kDescription(), d);
    m_StaticText4->setObjectName(QStringLiteral("StaticText4"));
    m_StaticText4->setGeometry(40, 102, 520, 20);
    m_StepLabel = new QLabel(BugReporter::kReproduce(), d);
    m_StepLabel->setObjectName(QStringLiteral("StepLabel"));
    m_StepLabel->setGeometry(40, 282, 520, 20);
    m_iSteps = makeTextArea(d);
    m_iSteps->setObjectName(QStringLiteral("iSteps"));
    m_iSteps->setGeometry(40, 314, 520, 117);
    m_Reason = new QLabel(QStringLiteral("Reason..."), d);
    m_Reason->setObjectName(QStringLiteral("Reason"));
    m_Reason->setWordWrap(true);
    m_Reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_Reason->setGeometry(40, 55, 520, 35);

    QWidget *p = m_detailsPage;
    const auto field = [p](const char *name, int top) {
        auto *edit = new QLineEdit(p);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(187, top, 373, 22);
        return edit;
    };
    const auto label = [p](const char *name, const QString &text, int top) {
        auto *l = new QLabel(text, p);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(40, top, 135, 20);
        return l;
    };
    m_iName = field("iName", 55);
    m_LabelName = label("LabelName", BugReporter::kNameLabel(), 57);
    m_iCompany = field("iCompany", 89);
    m_LabelCompany = label("LabelCompany", BugReporter::kCompanyLabel(), 90);
    m_iEmail = field("iEmail", 122);
    m_LabelEmail = label("LabelEmail", BugReporter::kEmailLabel(), 123);
    m_iComputer = field("iComputer", 155);
    m_LabelComputer = label("LabelComputer", BugReporter::kComputer(), 156);
    m_iProduct = field("iProduct", 188);
    m_LabelProduct = label("LabelProduct", BugReporter::kProduct(), 189);
    m_iClassification = new QComboBox(p);
    m_iClassification->setObjectName(QStringLiteral("iClassification"));
    m_iClassification->setGeometry(187, 221, 373, 20);
    m_LabelClassification = label("LabelClassification", BugReporter::kClassification(), 222);
    m_LabelComment = label("LabelComment", QStringLiteral("Comments:"), 255);
    m_iComment = makeTextArea(p);
    m_iComment->setObjectName(QStringLiteral("iComment"));
    m_iComment->setGeometry(187, 254, 373, 177);

    // Focus order: the window's own controls, then each page's in its order.
    setTabOrder(m_CancelButton, m_SendButton);
    setTabOrder(m_iDescription, m_StaticText4);
    QWidget *pageOrder1[] = {m_iDescription, m_iSteps};
    setTabOrder(pageOrder1[0], pageOrder1[1]);
    QWidget *pageOrder2[] = {m_iName, m_iCompany, m_iEmail, m_iComputer, m_iProduct, m_iClassification, m_iComment};
    for (size_t i = 0; i + 1 < std::size(pageOrder2); ++i)
        setTabOrder(pageOrder2[i], pageOrder2[i + 1]);

    connect(m_SendButton, &QPushButton::clicked, this, [this] { SendButton_Action(); });
    connect(m_CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    connect(m_Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    m_Timer1->start();
}

void BugReporterWindow::FitToTexts()
{
    // The designed places hold the texts at the usual desktop font. A larger
    // font grows the controls of each page (the labels' column widens, rows
    // move down), and the window grows by what the pages grew, its buttons
    // keeping their distance from its bottom right corner.
    QSize grown(0, 0);
    QHash<QWidget *, QRect> designed;
    for (QWidget *page : {m_descriptionPage, m_detailsPage}) {
        const QList<QWidget *> controls = page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *control : controls)
            designed.insert(control, control->geometry());
        grown = grown.expandedTo(TextFit::FitInPlace(controls, 40));
    }
    // The tab bar with its two tabs, and the pages' first rows below it.
    const QSize bar = m_Tab->tabBar()->sizeHint();
    grown.setWidth(std::max(grown.width(), bar.width() + 8 - m_Tab->width()));
    const int below = std::max(0, m_Tab->y() + bar.height() + 8 - m_Reason->y());
    if (below > 0) {
        for (QWidget *page : {m_descriptionPage, m_detailsPage})
            for (QWidget *control : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                control->move(control->x(), control->y() + below);
        grown.rheight() += below;
    }
    // The buttons grow upward, keeping their bottom edge.
    for (QPushButton *button : {m_SendButton, m_CancelButton}) {
        const int wanted = TextFit::Needed(button).height();
        if (wanted > button->height()) {
            const QRect r = button->geometry();
            button->setGeometry(r.x(), r.bottom() + 1 - wanted, r.width(), wanted);
        }
    }
    if (grown.isNull())
        return;
    // What reached the pages' right edge (560) or bottom edge (431) still does.
    for (auto it = designed.cbegin(); it != designed.cend(); ++it) {
        QRect r = it.key()->geometry();
        if (it.value().x() + it.value().width() == 560)
            r.setRight(std::max(r.right(), 559 + grown.width()));
        if (it.value().y() + it.value().height() == 431)
            r.setBottom(std::max(r.bottom(), 430 + grown.height()));
        it.key()->setGeometry(r);
    }
    m_designSize = QSize(600, 500) + grown;
    m_Tab->resize(m_Tab->size() + grown);
    for (QWidget *control : {static_cast<QWidget *>(m_Status), static_cast<QWidget *>(m_SendButton),
                             static_cast<QWidget *>(m_CancelButton)})
        control->move(control->pos() + QPoint(grown.width(), grown.height()));
    SetContentSize(m_designSize);
}

void BugReporterWindow::PlacePageControls()
{
    if (m_placed)
        return;
    m_placed = true;
    // Fitted only now: the command that opens the window gives it its reason,
    // its description label and its classification rows after building it.
    // Locked after the fit, which moves and grows them, at the designed size.
    const QSize current = size();
    FitToTexts();
    const bool resized = m_content->size() != m_designSize;
    if (resized)
        resize(m_designSize.width(), m_designSize.height() + m_content->y());
    m_layout->Lock(m_Status, false, false, false, false);
    m_layout->Lock(m_SendButton, false, false, true, true);
    m_layout->Lock(m_CancelButton, false, false, true, true);
    m_layout->Lock(m_Tab, true, true, true, true);
    struct Anchor {
        QWidget *control;
        bool left, top, right, bottom;
    };
    const Anchor anchors[] = {
        {m_iDescription, true, true, true, true}, {m_StaticText4, true, true, true, false},
        {m_StepLabel, true, false, true, true},   {m_iSteps, true, false, true, true},
        {m_Reason, true, true, true, false},      {m_iName, true, true, true, false},
        {m_LabelName, true, true, false, false},  {m_iCompany, true, true, true, false},
        {m_LabelCompany, true, true, false, false}, {m_iEmail, true, true, true, false},
        {m_LabelEmail, true, true, false, false}, {m_iComputer, true, true, true, false},
        {m_LabelComputer, true, true, false, false}, {m_iProduct, true, true, true, false},
        {m_LabelProduct, true, true, false, false}, {m_iClassification, true, true, true, false},
        {m_LabelClassification, true, true, false, false}, {m_LabelComment, true, true, false, false},
        {m_iComment, true, true, true, true},
    };
    // The designed positions are in the content's coordinates, measured at its
    // designed size; the pages start below the tab bar.
    m_layout->Apply();
    m_Tab->setCurrentIndex(0);
    // Only the current page is laid out; the other takes its size, so both
    // measure their controls' distances against the same page size.
    m_detailsPage->setGeometry(m_descriptionPage->geometry());
    const QPoint offset = m_descriptionPage->mapTo(m_content, QPoint(0, 0));
    for (const Anchor &a : anchors) {
        a.control->move(a.control->pos() - offset);
        m_layout->Lock(a.control, a.left, a.top, a.right, a.bottom);
    }
    if (resized)
        resize(current);
}

void BugReporterWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    PlacePageControls();
}

void BugReporterWindow::Tab_Open()
{
    m_Tab->setTabText(0, BugReporter::kTabPanelDescription());
    m_Tab->setTabText(1, BugReporter::kTabPanelYourDetails());
}

void BugReporterWindow::iName_Open()
{
    m_iName->setText(SystemDetails::UserName());
}

void BugReporterWindow::iCompany_Open()
{
    m_iCompany->setText(BugReporter::CompanyName());
    m_iCompany->setReadOnly(BugReporter::CompanyNameReadOnly());
}

void BugReporterWindow::iEmail_Open()
{
    // Linux has no address book owner card: a preset address or nothing.
    m_iEmail->setText(BugReporter::EmailAddress());
    m_iEmail->setReadOnly(BugReporter::EmailAddressReadonly());
}

void BugReporterWindow::iComputer_Open()
{
    m_iComputer->setText(QSysInfo::machineHostName());
}

void BugReporterWindow::iProduct_Open()
{
    if (QCoreApplication::instance())
        m_iProduct->setText(BuildSettings::LongVersion());
}

void BugReporterWindow::Window_Open()
{
    // No countdown is armed: a report is sent only when the user says so.
    FixLinuxButtons(m_content);
    // The buttons come first in the focus order, and here they take the
    // focus: the window would open with typing going nowhere.
    m_iDescription->setFocus();
}

void BugReporterWindow::FixLinuxButtons(QWidget *window)
{
    // Linux styles draw push buttons taller than the designed 20 points; a
    // button grows upward to its style's height, keeping its bottom edge.
    for (QPushButton *button : window->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
        const int wanted = button->sizeHint().height();
        if (wanted > button->height()) {
            const QRect r = button->geometry();
            button->setGeometry(r.x(), r.bottom() + 1 - wanted, r.width(), wanted);
        }
    }
}

void BugReporterWindow::SetClassificationBugReport()
{
    m_iClassification->addItems({QString(), BugReporter::kClassificationNotSet(),
                                 BugReporter::kClassificationCrash(),
                                 BugReporter::kClassificationApplicationFreezed(),
                                 BugReporter::kClassificationDataLoss(),
                                 BugReporter::kClassificationSecurityProblem(),
                                 BugReporter::kClassificationPerformance(),
                                 BugReporter::kClassificationUserInterface(),
                                 BugReporter::kClassificationUsability(), BugReporter::kClassificationBug(),
                                 BugReporter::kClassificationImportantBug()});
    m_iClassification->setCurrentIndex(0);
}

void BugReporterWindow::SetClassificationFeatureRequest()
{
    m_iClassification->addItems({QString(), BugReporter::kClassificationWish(), BugReporter::kFeatureRequest(),
                                 BugReporter::kClassificationFeatureOrder()});
    m_iClassification->setCurrentIndex(-1);
}

void BugReporterWindow::DisableSteps()
{
    m_StepLabel->setVisible(false);
    m_iSteps->setVisible(false);
    m_iSteps->setPlainText(QStringLiteral("n/a"));
    m_iDescription->resize(m_iDescription->width(), 269);
    if (m_placed)
        m_layout->Remeasure(m_iDescription);
}

void BugReporterWindow::SetDetails(const RuntimeException *exception, const QString &crashFile)
{
    SystemDetails::Input input;
    input.reason = ReasonText;
    input.exception = exception;
    input.crashFile = crashFile;
    input.customData = BugReporter::CustomData();
    input.backtrace = BackTraceLines;
    const QStringList lines = SystemDetails::Compose(SystemDetails::Gather(), input, QDateTime::currentDateTime(),
                                                     [](const QString &line) { SystemLog::Write(line); });
    iDetails = lines.join(QLatin1Char('\n'));
}

void BugReporterWindow::CheckSending()
{
    // No name look-ups before the window opens: sending is offered, and a
    // host that cannot be resolved turns the button into Save when tried.
    HaveInternet = true;
    m_SendButton->setText(BugReporter::kSend());
}

QStringList BugReporterWindow::MakeReport() const
{
    BugReportComposer::Fields fields;
    fields.reason = m_Reason->text();
    fields.name = m_iName->text();
    fields.company = m_iCompany->text();
    fields.email = m_iEmail->text();
    fields.computer = m_iComputer->text();
    fields.product = m_iProduct->text();
    fields.classification = m_iClassification->currentText();
    fields.description = m_iDescription->toPlainText();
    fields.steps = m_iSteps->toPlainText();
    fields.comment = m_iComment->toPlainText();
    fields.details = iDetails;
    QStringList log;
    if (Engine *engine = App().Engine.get())
        log = engine->AppLog();
    return BugReportComposer::MakeReport(fields, log);
}

void BugReporterWindow::RefreshSendCaption()
{
    const bool save = !HaveInternet || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    m_SendButton->setText(save ? BugReporter::kSave() : BugReporter::kSend());
}

void BugReporterWindow::Timer1_Action()
{
    RefreshSendCaption();
}

void BugReporterWindow::SendButton_Action()
{
    if (Posting() || m_closing)
        return;
    if (!HaveInternet || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier))
        DoSave();
    else
        DoSend();
}

void BugReporterWindow::CancelButton_Action()
{
    // A post under way is aborted; its end, which still arrives, is ignored.
    m_closing = true;
    if (Posting())
        m_worker->Cancel();
    done(QDialog::Rejected);
}

void BugReporterWindow::reject()
{
    CancelButton_Action();
}

void BugReporterWindow::DoSend()
{
    const QString text = MakeReport().join(QLatin1Char('\n'));
    // The user sees exactly what leaves the machine, and nothing leaves
    // without a yes.
    if (!ReportPreview::Confirm(BugReporter::kBugReporterTitle(), text, this))
        return;
    const QByteArray body = (QStringLiteral("text=") + formEncode(text) + QStringLiteral("&reason=")
                             + formEncode(ReasonText))
                                .toLatin1();
    if (!m_worker) {
        m_worker = new HTTPRequestWorker(this);
        connect(m_worker, &HTTPRequestWorker::Finished, this, [this] { PostFinished(); });
    }
    HTTPClient &client = m_worker->Client();
    // The report carries the whole log: it travels encrypted or not at all
    // (any other scheme fails with libcurl's unsupported-protocol result).
    client.SetAllowedProtocols(QStringLiteral("https"));
    client.SetMaxBodySize(1024 * 1024);
    client.SetConnectTimeout(30);
    client.SetRequestContent(body, QStringLiteral("application/x-www-form-urlencoded"));
    if (!m_worker->StartPost(BuildSettings::BugReportEndpoint(), HTTPClient::kMaxTimeout))
        return;
    m_SendButton->setEnabled(false);
    m_Status->setText(QStringLiteral("Sending..."));
}

void BugReporterWindow::PostFinished()
{
    m_SendButton->setEnabled(true);
    m_Status->setText(QString());
    if (m_closing)
        return;
    const HTTPClient &client = m_worker->Client();
    if (client.Failed())
        PostFailed(client.ErrorCode());
    else
        ReplyReceived(client.Status(), client.Body());
}

void BugReporterWindow::ReplyReceived(int httpStatus, const QByteArray &body)
{
    m_Status->setText(QStringLiteral("Page Received: ") + QString::number(httpStatus));
    if (body.left(2).toUpper() == "OK") {
        done(QDialog::Accepted);
        return;
    }
    if (Engine *engine = App().Engine.get()) {
        engine->Log(QStringLiteral("APP"), QStringLiteral("Bad response from bug reporting system"), false);
        engine->Log(QStringLiteral("APP"), QString::fromUtf8(body), false);
    }
    MessageBox(QStringLiteral("Automated reporting system returned an error.\n\n") + kSaveAgain);
    DoSave();
}

void BugReporterWindow::PostFailed(int errorCode)
{
    if (errorCode == CURLE_COULDNT_RESOLVE_HOST) {
        HaveInternet = false;
        RefreshSendCaption();
        MessageBox(BugReporter::kInternetTrouble());
        DoSave();
        return;
    }
    m_Status->setText(QStringLiteral("Error: ") + QString::number(errorCode));
    MessageBox(QStringLiteral("An error was encountered connecting to the automated reporting system.\n\n")
               + kSaveAgain);
    DoSave();
}

void BugReporterWindow::DoSave()
{
    const QString path = SaveFileDialog::Ask(BugReporter::kBugReporterTitle(), QStringLiteral("Report.txt"),
                                             QStringLiteral("Text files (*.txt)"), this);
    if (path.isEmpty())
        return;
    QByteArray bytes;
    for (const QString &line : MakeReport())
        bytes += line.toUtf8() + '\n';
    // Nothing half-written stays behind: the file appears whole or not at all.
    if (!CheckedSaveFile::WriteWhole(path, bytes)) {
        MessageBox(BugReporter::kFailedToCreateTextFile());
        return;
    }
    MessageBox(BugReporter::kFileSaved().replace(QLatin1Char('%'), BuildSettings::SupportEmail()));
    done(QDialog::Accepted);
}
