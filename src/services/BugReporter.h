#pragma once

#include "core/services/BugReporterService.h"

#include <QString>
#include <QStringList>

#include <functional>

class BugReporterWindow;
class RuntimeException;

// The bug reporter: installs the crash handling at start-up and opens the
// report window for a bug report, a feature request, an exception that
// nothing caught, a native C++ exception, or the crash file a fatal signal
// left behind. Nothing is sent that the user has not seen and confirmed.
//
// The class-level state and the entry points live here; the window is
// BugReporterWindow, made anew for every report.
class BugReporter : public BugReporterService {
public:
    // How many crash files are kept; older ones are deleted at start-up.
    static constexpr int kCrashFilesKept = 5;

    // BugReporterService
    void init() override;
    bool UnhandledException(const RuntimeException &error) override;
    void showBugReport() override;
    void showFeatureRequest() override;

    // Opens a report for a native failure (reason "C++ exception"). With
    // neither a backtrace nor an exception, the stack is taken here; an
    // exception given goes into the details with its type and message.
    static void ShowExceptionReporter(const QString &reason, const QStringList &backtrace,
                                      const RuntimeException *exception = nullptr);
    // Offers the newest crash file of the data folder's "Crashes" for a
    // report; its lines are copied and the file is deleted.
    static void CheckForCrashes();
    static QString CrashFolder();

    static void SetCompanyName(const QString &name, bool readOnly);
    static void SetEmailAddress(const QString &address, bool readOnly);
    static void SetCustomData(const QString &data);
    static QString CompanyName();
    static bool CompanyNameReadOnly();
    static QString EmailAddress();
    static bool EmailAddressReadonly();
    static QString CustomData();

    // True while a report window is open: a failure inside the reporter is
    // logged and never opens a second one.
    static bool ReportOpen();

    // Test seams. The responder gets each window once it is on screen (its
    // modal loop running) and answers it; the exit function replaces ending
    // the process.
    using Responder = std::function<void(BugReporterWindow &)>;
    static void SetResponder(Responder responder);
    static void SetExitFunction(std::function<void(int)> exit);

    // The window in its modal loop until it closes.
    static void RunModal(BugReporterWindow &window);
    static void Exit(int code);

    // The 43 texts, each looked up under "BugReporter." + its name with its
    // default text.
    static QString kBugReporterTitle(const QString &language = QString());
    static QString kCancel(const QString &language = QString());
    static QString kClassification(const QString &language = QString());
    static QString kClassificationApplicationFreezed(const QString &language = QString());
    static QString kClassificationBug(const QString &language = QString());
    static QString kClassificationCrash(const QString &language = QString());
    static QString kClassificationDataLoss(const QString &language = QString());
    static QString kClassificationFeatureOrder(const QString &language = QString());
    static QString kClassificationFeatureRequest(const QString &language = QString());
    static QString kClassificationImportantBug(const QString &language = QString());
    static QString kClassificationNotSet(const QString &language = QString());
    static QString kClassificationPerformance(const QString &language = QString());
    static QString kClassificationSecurityProblem(const QString &language = QString());
    static QString kClassificationUsability(const QString &language = QString());
    static QString kClassificationUserInterface(const QString &language = QString());
    static QString kClassificationWish(const QString &language = QString());
    static QString kCompanyLabel(const QString &language = QString());
    static QString kComputer(const QString &language = QString());
    static QString kContinueExplanation(const QString &language = QString());
    static QString kContinueLabel(const QString &language = QString());
    static QString kContinueQuestion(const QString &language = QString());
    static QString kDescription(const QString &language = QString());
    static QString kEmailLabel(const QString &language = QString());
    static QString kFailedToCreateTextFile(const QString &language = QString());
    static QString kFeatureRequest(const QString &language = QString());
    static QString kFileSaved(const QString &language = QString());
    static QString kInternetTrouble(const QString &language = QString());
    static QString kNameLabel(const QString &language = QString());
    static QString kProblemDescription(const QString &language = QString());
    static QString kProduct(const QString &language = QString());
    static QString kquitLabel(const QString &language = QString());
    static QString kReasonBugReport(const QString &language = QString());
    static QString kReasonCrash(const QString &language = QString());
    static QString kReasonException(const QString &language = QString());
    static QString kReasonFeature(const QString &language = QString());
    static QString kReproduce(const QString &language = QString());
    static QString kSave(const QString &language = QString());
    static QString kSend(const QString &language = QString());
    static QString kShowdetails(const QString &language = QString());
    static QString kSubject(const QString &language = QString());
    static QString kTabPanelApplicationDetails(const QString &language = QString());
    static QString kTabPanelDescription(const QString &language = QString());
    static QString kTabPanelYourDetails(const QString &language = QString());

private:
    static void ReportOnMainThread(const RuntimeException &error);
    static void TakeDeferred();
};
