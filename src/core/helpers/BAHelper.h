#pragma once

#include <QString>

#include <functional>

class NamedStrings;

// Store-text and diagnostic-message helpers.
namespace BAHelper {

// The text stored under the key, "" when absent.
QString GetStr(const NamedStrings &store, const QString &key);

// What a shown message stands for. A failure whose cause the text names (a
// full disk, a read-only folder) is no fault to send in, so the log window
// then leaves out its request for a report.
enum class Cause { Unexpected, Told };

// Writes the text as it is, without a time stamp, to the operating system's
// log (standard error), not to the application log. With show on, the log
// window is brought up scrolled to its end and the text shown in a message
// box.
void DebugLog(const QString &text, bool show, Cause cause = Cause::Unexpected);

// The seam through which DebugLog brings up the log window: the application
// core installs its log window's ShowAndScrollToBottom here. Unset, no
// window is opened (the message box still is). Called on the main thread.
void SetShowLogWindow(std::function<void(Cause)> showAndScrollToBottom);

// A blank before every capital A to Z: "EntryRoundTo" -> " Entry Round To".
QString AddSpaces(const QString &text);
// A setting key as words a user reads: a blank where a word starts, capitals
// of an abbreviation kept together, "_" and "-" as blanks, the first letter
// capital: "baseURL" -> "Base URL", "APIToken" -> "API Token".
QString KeyWords(const QString &key);

}  // namespace BAHelper
