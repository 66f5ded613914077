// The reporter's translatable texts: each is looked up under its key, and the
// text kept here is what a language without a translation gets.
#include "services/BugReporter.h"

#include <QCoreApplication>

namespace {

// Supplies the reporter's user-visible texts by asking the installed Qt translators first and
// falling back to a built-in default. A macro generates one static BugReporter method per text,
// and each of them passes its key and default to this one function. Nothing is cached, so a window
// built after a translator is installed shows the new texts, while labels already set keep theirs.
QString localized(const char *key, const QString &defaultText, const QString &language)
{
    // Translations are installed as Qt translators for the language in use;
    // a key they do not know comes back unchanged and means "no translation".
    Q_UNUSED(language);
    // The context is "BugReporter" and the key repeats it as a prefix, so a translation of the
    // Cancel caption must have the source text "BugReporter.kCancel" within that context.
    const QString found = QCoreApplication::translate("BugReporter", key);
    // A translation identical to its key also counts as missing and gives the default.
    return found == QLatin1String(key) ? defaultText : found;
}

}  // namespace

// The method name is stringized into the key: kSend looks up "BugReporter.kSend". Renaming a
// method therefore changes its key, and existing translations of that text stop matching without a
// build error. Default must be a string literal, because QStringLiteral builds its data at compile
// time.
#define TB_TEXT(Name, Default)                                                     \
    QString BugReporter::Name(const QString &language)                             \
    {                                                                              \
        return localized("BugReporter." #Name, QStringLiteral(Default), language); \
    }

// Callers depend on the form of some texts, in translations too. DoSave replaces every "%" in
// kFileSaved with the support address, so it can hold no other percent sign. ShowExceptionReporter
// appends the reason directly to kReasonException, which is why that text ends in a blank.
TB_TEXT(kBugReporterTitle, "BugReporter")
TB_TEXT(kCancel, "Cancel")
TB_TEXT(kClassification, "Classification:")
TB_TEXT(kClassificationApplicationFreezed, "Application frozen")
TB_TEXT(kClassificationBug, "Bug")
TB_TEXT(kClassificationCrash, "Crash")
TB_TEXT(kClassificationDataLoss, "Donn\u00e9e perdu")
TB_TEXT(kClassificationFeatureOrder, "Feature Order")
TB_TEXT(kClassificationFeatureRequest, "Feature Request")
TB_TEXT(kClassificationImportantBug, "Important bug")
TB_TEXT(kClassificationNotSet, "Not set")
TB_TEXT(kClassificationPerformance, "Performance")
TB_TEXT(kClassificationSecurityProblem, "Security problem")
TB_TEXT(kClassificationUsability, "Usability")
TB_TEXT(kClassificationUserInterface, "User interface")
TB_TEXT(kClassificationWish, "Wish")
TB_TEXT(kCompanyLabel, "Your Company:")
TB_TEXT(kComputer, "Your Computer:")
TB_TEXT(kContinueExplanation,
        "If you continue the application may not work correctly as the current state may be undefined.")
TB_TEXT(kContinueLabel, "Continue")
TB_TEXT(kContinueQuestion, "The application experienced an error. Do you want to quit or do you want to continue?")
TB_TEXT(kDescription, "Description:")
TB_TEXT(kEmailLabel, "Your email address:")
TB_TEXT(kFailedToCreateTextFile, "Impossible de cr\u00e9\u00e9 un fichier texte.")
TB_TEXT(kFeatureRequest, "Feature request:")
TB_TEXT(kFileSaved, "The file was saved.\n\nPlease email it to %. Thank you.")
TB_TEXT(kInternetTrouble,
        "There is a problem with the internet connection. You can now save the report and send it manually by email.")
TB_TEXT(kNameLabel, "Your name:")
TB_TEXT(kProblemDescription, "Problem Description:")
TB_TEXT(kProduct, "Product:")
TB_TEXT(kquitLabel, "Quit")
TB_TEXT(kReasonBugReport, "Please enter your bug report in this form:")
TB_TEXT(kReasonCrash, "This application crashed recently. You can send a bug report to us so we can fix it:")
TB_TEXT(kReasonException,
        "This application has produced an error. Please fill this form so we can locate the bug and fix it: ")
TB_TEXT(kReasonFeature,
        "We are happy to consider all feature requests. By submitting this form you agree that you are releasing all "
        "rights to the following feature request and placing it into the public domain.")
TB_TEXT(kReproduce, "Steps to reproduce:")
TB_TEXT(kSave, "Save...")
TB_TEXT(kSend, "Send")
TB_TEXT(kShowdetails, "Show details")
TB_TEXT(kSubject, "Short description:")
TB_TEXT(kTabPanelApplicationDetails, "Application details")
TB_TEXT(kTabPanelDescription, "Description")
TB_TEXT(kTabPanelYourDetails, "Your details")

#undef TB_TEXT
