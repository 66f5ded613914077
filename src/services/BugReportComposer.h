#pragma once

#include <QString>
#include <QStringList>

// The text of a bug report, composed from what the reporter window holds and
// the application log. Kept apart from the window so the layout can be
// checked (and measured) without one.
class BugReportComposer {
public:
    struct Fields {
        QString reason;          // the sentence shown above the form
        QString name, company, email, computer, product, classification;
        QString description, steps, comment;
        QString details;         // the system-details block
    };

    // The report as lines: the seven value lines, the four texts under their
    // headings, "Log: " and every log line (redacted), then one empty line.
    static QStringList MakeReport(const Fields &fields, const QStringList &log);

    // A text cut at its line ends: CR LF, a lone CR and a lone LF each end a
    // line; consecutive ends give empty lines; "" gives no line at all.
    static QStringList SplitLines(const QString &text);

    // A log line with its secrets taken out: URLs lose their user part, query
    // and fragment, "user:password@" before a host loses the credentials, and
    // the value of a key=value (or key: value) whose key names a secret
    // becomes "<redacted>". Everything else of the line stays as it was.
    static QString RedactLogLine(const QString &line);
};
