#include "services/BugReporterWindow.h"

#include "core/app/BuildSettings.h"
#include "core/QStringPrinter.h"
#include "core/menus/MenuBars.h"
#include "services/BugReporter.h"
#include "services/BugReporterTestSupport.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

struct TextCase {
    QString (*text)(const QString &);
    const char *name;
    QString expected;
};

TEST(BugReporterTexts, EveryTextByteForByte)
{
    const TextCase cases[] = {
        {BugReporter::kBugReporterTitle, "kBugReporterTitle", QStringLiteral("BugReporter")},
        {BugReporter::kCancel, "kCancel", QStringLiteral("Cancel")},
        {BugReporter::kClassification, "kClassification", QStringLiteral("Classification:")},
        {BugReporter::kClassificationApplicationFreezed, "kClassificationApplicationFreezed",
         QStringLiteral("Application frozen")},
        {BugReporter::kClassificationBug, "kClassificationBug", QStringLiteral("Bug")},
        {BugReporter::kClassificationCrash, "kClassificationCrash", QStringLiteral("Crash")},
        {BugReporter::kClassificationDataLoss, "kClassificationDataLoss", QString::fromUtf8("Donn\xc3\xa9" "e perdu")},
        {BugReporter::kClassificationFeatureOrder, "kClassificationFeatureOrder", QStringLiteral("Feature Order")},
        {BugReporter::kClassificationFeatureRequest, "kClassificationFeatureRequest",
         QStringLiteral("Feature Request")},
        {BugReporter::kClassificationImportantBug, "kClassificationImportantBug", QStringLiteral("Important bug")},
        {BugReporter::kClassificationNotSet, "kClassificationNotSet", QStringLiteral("Not set")},
        {BugReporter::kClassificationPerformance, "kClassificationPerformance", QStringLiteral("Performance")},
        {BugReporter::kClassificationSecurityProblem, "kClassificationSecurityProblem",
         QStringLiteral("Security problem")},
        {BugReporter::kClassificationUsability, "kClassificationUsability", QStringLiteral("Usability")},
        {BugReporter::kClassificationUserInterface, "kClassificationUserInterface", QStringLiteral("User interface")},
        {BugReporter::kClassificationWish, "kClassificationWish", QStringLiteral("Wish")},
        {BugReporter::kCompanyLabel, "kCompanyLabel", QStringLiteral("Your Company:")},
        {BugReporter::kComputer, "kComputer", QStringLiteral("Your Computer:")},
        {BugReporter::kContinueExplanation, "kContinueExplanation",
         QStringLiteral("If you continue the application may not work correctly as the current state may be "
                        "undefined.")},
        {BugReporter::kContinueLabel, "kContinueLabel", QStringLiteral("Continue")},
        {BugReporter::kContinueQuestion, "kContinueQuestion",
         QStringLiteral("The application experienced an error. Do you want to quit or do you want to continue?")},
        {BugReporter::kDescription, "kDescription", QStringLiteral("Description:")},
        {BugReporter::kEmailLabel, "kEmailLabel", QStringLiteral("Your email address:")},
        {BugReporter::kFailedToCreateTextFile, "kFailedToCreateTextFile",
         QString::fromUtf8("Impossible de cr\xc3\xa9\xc3\xa9 un fichier texte.")},
        {BugReporter::kFeatureRequest, "kFeatureRequest", QStringLiteral("Feature request:")},
        {BugReporter::kFileSaved, "kFileSaved", QStringLiteral("The file was saved.\n\nPlease email it to %. Thank you.")},
        {BugReporter::kInternetTrouble, "kInternetTrouble",
         QStringLiteral("There is a problem with the internet connection. You can now save the report and send it "
                        "manually by email.")},
        {BugReporter::kNameLabel, "kNameLabel", QStringLiteral("Your name:")},
        {BugReporter::kProblemDescription, "kProblemDescription", QStringLiteral("Problem Description:")},
        {BugReporter::kProduct, "kProduct", QStringLiteral("Product:")},
        {BugReporter::kquitLabel, "kquitLabel", QStringLiteral("Quit")},
        {BugReporter::kReasonBugReport, "kReasonBugReport", QStringLiteral("Please enter your bug report in this form:")},
        {BugReporter::kReasonCrash, "kReasonCrash",
         QStringLiteral("This application crashed recently. You can send a bug report to us so we can fix it:")},
        {BugReporter::kReasonException, "kReasonException",
         QStringLiteral("This application has produced an error. Please fill this form so we can locate the bug and "
                        "fix it: ")},
        {BugReporter::kReasonFeature, "kReasonFeature",
         QStringLiteral("We are happy to consider all feature requests. By submitting this form you agree that you "
                        "are releasing all rights to the following feature request and placing it into the public "
                        "domain.")},
        {BugReporter::kReproduce, "kReproduce", QStringLiteral("Steps to reproduce:")},
        {BugReporter::kSave, "kSave", QStringLiteral("Save...")},
        {BugReporter::kSend, "kSend", QStringLiteral("Send")},
        {BugReporter::kShowdetails, "kShowdetails", QStringLiteral("Show details")},
        {BugReporter::kSubject, "kSubject", QStringLiteral("Short description:")},
        {BugReporter::kTabPanelApplicationDetails, "kTabPanelApplicationDetails",
         QStringLiteral("Application details")},
        {BugReporter::kTabPanelDescription, "kTabPanelDescription", QStringLiteral("Description")},
        {BugReporter::kTabPanelYourDetails, "kTabPanelYourDetails", QStringLiteral("Your details")},
    };
    EXPECT_EQ(std::size(cases), 43u);
    for (const TextCase &c : cases) {
        EXPECT_EQ(c.text(QString()), c.expected) << c.name;
        EXPECT_EQ(c.text(QStringLiteral("de")), c.expected) << c.name;
    }
    // Precomposed letters, one code point each.
    EXPECT_EQ(BugReporter::kClassificationDataLoss().size(), 12);
}

class BugReporterWindowTest : public BugReporterTest {};

TEST_F(BugReporterWindowTest, BuiltWithItsTextsAndTwoPages)
{
    BugReporterWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("BugReporter"));
    EXPECT_EQ(w.Content()->size(), QSize(600, 500));
    EXPECT_EQ(w.Content()->minimumSize(), QSize(600, 500));
    EXPECT_EQ(w.SendButton()->text(), QStringLiteral("Send"));
    EXPECT_EQ(w.CancelButton()->text(), QStringLiteral("Cancel"));
    ASSERT_EQ(w.Tab()->count(), 2);
    EXPECT_EQ(w.Tab()->tabText(0), QStringLiteral("Description"));
    EXPECT_EQ(w.Tab()->tabText(1), QStringLiteral("Your details"));
    EXPECT_EQ(w.Reason()->text(), QStringLiteral("Reason..."));
    EXPECT_EQ(w.StaticText4()->text(), QStringLiteral("Description:"));
    EXPECT_EQ(w.StepLabel()->text(), QStringLiteral("Steps to reproduce:"));
    EXPECT_EQ(w.LabelComment()->text(), QStringLiteral("Comments:"));
    EXPECT_EQ(w.LabelName()->text(), QStringLiteral("Your name:"));
    EXPECT_EQ(w.iClassification()->count(), 0);
    EXPECT_FALSE(w.SendButton()->isDefault());
    EXPECT_FALSE(w.SendButton()->autoDefault());
    EXPECT_FALSE(w.iName()->text().isEmpty());
    EXPECT_EQ(w.iProduct()->text(), BuildSettings::LongVersion());
    // No address book on Linux: only a preset fills the e-mail field.
    EXPECT_EQ(w.iEmail()->text(), QString());
    EXPECT_FALSE(w.iEmail()->isReadOnly());
}

TEST_F(BugReporterWindowTest, PresetsFillCompanyAndEmail)
{
    BugReporter::SetCompanyName(QStringLiteral("Tarrowby"), true);
    BugReporter::SetEmailAddress(QStringLiteral("ada@example.org"), true);
    BugReporterWindow w;
    BugReporter::SetCompanyName(QString(), false);
    BugReporter::SetEmailAddress(QString(), false);
    EXPECT_EQ(w.iCompany()->text(), QStringLiteral("Tarrowby"));
    EXPECT_TRUE(w.iCompany()->isReadOnly());
    EXPECT_EQ(w.iEmail()->text(), QStringLiteral("ada@example.org"));
    EXPECT_TRUE(w.iEmail()->isReadOnly());
}

TEST_F(BugReporterWindowTest, ClassificationRowsOfBothModes)
{
    BugReporterWindow bug;
    bug.SetClassificationBugReport();
    QStringList rows;
    for (int i = 0; i < bug.iClassification()->count(); ++i)
        rows << bug.iClassification()->itemText(i);
    EXPECT_EQ(rows, (QStringList{QString(), QStringLiteral("Not set"), QStringLiteral("Crash"),
                                 QStringLiteral("Application frozen"), QString::fromUtf8("Donn\xc3\xa9" "e perdu"),
                                 QStringLiteral("Security problem"), QStringLiteral("Performance"),
                                 QStringLiteral("User interface"), QStringLiteral("Usability"), QStringLiteral("Bug"),
                                 QStringLiteral("Important bug")}));
    EXPECT_EQ(bug.iClassification()->currentIndex(), 0);
    EXPECT_EQ(bug.MakeReport().at(6), QStringLiteral("Classification: "));
    bug.iClassification()->setCurrentIndex(2);
    EXPECT_EQ(bug.MakeReport().at(6), QStringLiteral("Classification: Crash"));

    BugReporterWindow feature;
    feature.SetClassificationFeatureRequest();
    rows.clear();
    for (int i = 0; i < feature.iClassification()->count(); ++i)
        rows << feature.iClassification()->itemText(i);
    EXPECT_EQ(rows, (QStringList{QString(), QStringLiteral("Wish"), QStringLiteral("Feature request:"),
                                 QStringLiteral("Feature Order")}));
    EXPECT_EQ(feature.iClassification()->currentIndex(), -1);
    EXPECT_EQ(feature.MakeReport().at(6), QStringLiteral("Classification: "));
}

TEST_F(BugReporterWindowTest, FeatureRequestHidesTheSteps)
{
    BugReporterWindow w;
    w.show();
    w.DisableSteps();
    EXPECT_FALSE(w.StepLabel()->isVisible());
    EXPECT_FALSE(w.iSteps()->isVisible());
    EXPECT_EQ(w.iSteps()->toPlainText(), QStringLiteral("n/a"));
    EXPECT_EQ(w.iDescription()->height(), 269);
    const QStringList report = w.MakeReport();
    const qsizetype steps = report.indexOf(QStringLiteral("Steps:"));
    ASSERT_GT(steps, 0);
    EXPECT_EQ(report.at(steps + 1), QStringLiteral("n/a"));
}

TEST_F(BugReporterWindowTest, ControlsKeepTheirEdgesWhenTheWindowGrows)
{
    BugReporterWindow w;
    w.show();
    ASSERT_TRUE(RunEventsUntil([&] { return w.isVisible(); }));
    // Designed places, in the coordinates of the window below its bar.
    const auto at = [&](QWidget *c) { return QRect(c->mapTo(w.Content(), QPoint(0, 0)), c->size()); };
    EXPECT_EQ(at(w.iDescription()), QRect(40, 134, 520, 136));
    EXPECT_EQ(at(w.Reason()), QRect(40, 55, 520, 35));
    EXPECT_EQ(at(w.Status()), QRect(20, 460, 346, 20));
    const QRect send = at(w.SendButton());
    EXPECT_EQ(send.right(), 485 + 95 - 1);
    EXPECT_EQ(send.bottom(), 460 + 20 - 1);
    const QRect steps = at(w.iSteps());
    const QRect stepLabel = at(w.StepLabel());

    const int barHeight = w.Content()->y();
    w.resize(700, 560 + barHeight);
    ASSERT_TRUE(RunEventsUntil([&] { return w.Content()->size() == QSize(700, 560); }));
    EXPECT_EQ(at(w.Tab()), QRect(20, 14, 660, 494));
    EXPECT_EQ(at(w.iDescription()).size(), QSize(620, 196));
    EXPECT_EQ(at(w.iSteps()), steps.translated(0, 60).adjusted(0, 0, 100, 0));
    EXPECT_EQ(at(w.StepLabel()), stepLabel.translated(0, 60).adjusted(0, 0, 100, 0));
    EXPECT_EQ(at(w.SendButton()), send.translated(100, 60));
    EXPECT_EQ(at(w.Status()), QRect(20, 460, 346, 20));
    EXPECT_EQ(at(w.Reason()).width(), 620);
    w.Tab()->setCurrentIndex(1);
    EXPECT_EQ(at(w.iName()), QRect(187, 55, 473, 22));
    EXPECT_EQ(at(w.LabelName()), QRect(40, 57, 135, 20));
    EXPECT_EQ(at(w.iComment()), QRect(187, 254, 473, 237));

    const QString shots = qEnvironmentVariable("TB_SHOT_DIR");
    if (!shots.isEmpty()) {
        w.Tab()->setCurrentIndex(0);
        w.resize(600, 500 + barHeight);
        RunEventsUntil([&] { return w.Content()->size() == QSize(600, 500); });
        w.grab().save(shots + QStringLiteral("/bugreporter-description.png"));
        w.Tab()->setCurrentIndex(1);
        w.grab().save(shots + QStringLiteral("/bugreporter-details.png"));
    }
}

// The reason is given after the window is built, as each command opens it:
// the whole text shows above the description's label, however many lines it
// takes, and the description's field still starts below its label.
TEST_F(BugReporterWindowTest, TheWholeReasonShowsAboveTheDescription)
{
    const QString reasons[] = {
        BugReporter::kReasonBugReport(),
        BugReporter::kReasonCrash(),
        BugReporter::kReasonFeature(),
        BugReporter::kReasonException()
            + QStringLiteral("RuntimeException: the time database could not be opened "
                             "because its folder is not writable by this user account"),
    };
    for (const QString &reason : reasons) {
        SCOPED_TRACE(reason.toStdString());
        BugReporterWindow w;
        w.Reason()->setText(reason);
        w.show();
        ASSERT_TRUE(RunEventsUntil([&] { return w.isVisible(); }));
        const auto at = [&](QWidget *c) { return QRect(c->mapTo(w.Content(), QPoint(0, 0)), c->size()); };
        const QRect shown = at(w.Reason());
        EXPECT_GE(shown.height(), w.Reason()->heightForWidth(shown.width()));
        EXPECT_LT(shown.bottom(), at(w.StaticText4()).top());
        EXPECT_LT(at(w.StaticText4()).bottom(), at(w.iDescription()).top());
        EXPECT_LE(at(w.Tab()).bottom(), at(w.SendButton()).top());
        EXPECT_GE(w.Content()->height(), 500);
    }
}

TEST_F(BugReporterWindowTest, TheApplicationsBarStandsAboveTheDesignedContent)
{
    BugReporterWindow w;
    w.show();
    ASSERT_TRUE(RunEventsUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
    MainMenuBar *bar = w.Menu();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_GT(bar->height(), 0);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 600, bar->height()));
    EXPECT_EQ(w.Content()->geometry(), QRect(0, bar->height(), 600, 500));
    EXPECT_EQ(w.minimumSize(), QSize(600, 500 + bar->height()));
    EXPECT_EQ(QRect(w.Tab()->mapTo(w.Content(), QPoint(0, 0)), w.Tab()->size()), QRect(20, 14, 560, 434));
    for (const char *name :
         {"FileClose", "FileQuit", "EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}) {
        QAction *item = bar->Item(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }

    // The Edit items act on the field being typed in.
    QApplication::setActiveWindow(&w);
    w.iDescription()->setFocus();
    ASSERT_TRUE(RunEventsUntil([&] { return w.iDescription()->hasFocus(); }));
    w.iDescription()->setPlainText(QStringLiteral("it broke"));
    bar->Item(QStringLiteral("EditSelectAll"))->trigger();
    bar->Item(QStringLiteral("EditCut"))->trigger();
    EXPECT_EQ(w.iDescription()->toPlainText(), QString());
    bar->Item(QStringLiteral("EditPaste"))->trigger();
    EXPECT_EQ(w.iDescription()->toPlainText(), QStringLiteral("it broke"));

    // Close Window, as the keyboard sends it, is Cancel: once, whatever has
    // the focus.
    QTest::keyClick(w.iDescription(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(BugReporterWindowTest, EscapeAndReturn)
{
    BugReporterWindow w;
    w.show();
    w.iDescription()->setFocus();
    // Return in a text area is a line break, never a push of Send.
    w.iDescription()->insertPlainText(QStringLiteral("a"));
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(w.iDescription(), &ret);
    EXPECT_EQ(w.iDescription()->toPlainText(), QStringLiteral("a\n"));
    EXPECT_TRUE(w.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(BugReporterWindowTest, WhatIsTypedFirstGoesIntoTheDescription)
{
    const struct {
        const char *name;
        std::function<void()> open;
    } cases[] = {
        {"bug report", [] { BugReporter().showBugReport(); }},
        {"feature request", [] { BugReporter().showFeatureRequest(); }},
        {"exception", [] { BugReporter::ShowExceptionReporter(QStringLiteral("test"), {}, nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString typed;
        respond = [&typed](BugReporterWindow &w) {
            // As a window manager does with a new window.
            w.activateWindow();
            ASSERT_TRUE(RunEventsUntil([&w] { return w.isActiveWindow() && QApplication::focusWidget(); }));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("it broke"));
            typed = w.iDescription()->toPlainText();
        };
        c.open();
        EXPECT_EQ(typed, QStringLiteral("it broke"));
    }
}

// ---------------------------------------------------------------- saving

TEST_F(BugReporterWindowTest, SaveWritesTheReportWithALineEndAfterEachLine)
{
    App().Engine->Log(QStringLiteral("APP"), QStringLiteral("GET https://h.example/p?token=abc"), false);
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/Report.txt");
    recorder.PushTextAnswer(path);
    QStringList expected;
    respond = [&](BugReporterWindow &w) {
        w.iDescription()->setPlainText(QStringLiteral("it broke"));
        w.HaveInternet = false;
        expected = w.MakeReport();
        w.SendButton()->click();
        EXPECT_FALSE(w.isVisible());
    };
    BugReporter().showBugReport();
    EXPECT_EQ(windowsShown, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\n\n"));
    EXPECT_EQ(QString::fromUtf8(bytes), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_TRUE(bytes.startsWith("Reason: Please enter your bug report in this form:\nName: "));
    EXPECT_FALSE(bytes.contains("token=abc"));
    const QList<DialogRecord> records = recorder.Records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).kind, QStringLiteral("SaveFileDialog"));
    EXPECT_EQ(records.at(0).message, QStringLiteral("Report.txt"));
    EXPECT_EQ(records.at(1).message, QStringLiteral("The file was saved.\n\nPlease email it to ")
                                         + BuildSettings::SupportEmail() + QStringLiteral(". Thank you."));
}

TEST_F(BugReporterWindowTest, FailedSavesKeepTheWindowAndLeaveNoFile)
{
    const QString folder = TestEnvironment::NewFolder();
    QFile plain(folder + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString targets[] = {folder + QStringLiteral("/missing/Report.txt"),
                               folder + QStringLiteral("/plain/Report.txt"), folder};
    for (const QString &target : targets) {
        recorder.PushTextAnswer(target);
        bool stillOpen = false;
        respond = [&](BugReporterWindow &w) {
            w.HaveInternet = false;
            w.SendButton()->click();
            stillOpen = w.isVisible();
        };
        const int before = recorder.Count();
        BugReporter().showBugReport();
        EXPECT_TRUE(stillOpen) << target.toStdString();
        ASSERT_EQ(recorder.Count(), before + 2);
        EXPECT_EQ(recorder.Last().message, BugReporter::kFailedToCreateTextFile()) << target.toStdString();
        EXPECT_FALSE(QFileInfo(target).isFile()) << target.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("plain")});
}

TEST_F(BugReporterWindowTest, CancelledSaveDialogWritesNothingAndKeepsTheWindow)
{
    recorder.PushTextAnswer(QString());
    bool stillOpen = false;
    respond = [&](BugReporterWindow &w) {
        w.HaveInternet = false;
        w.SendButton()->click();
        stillOpen = w.isVisible();
    };
    BugReporter().showBugReport();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().kind, QStringLiteral("SaveFileDialog"));
}
