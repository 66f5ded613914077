#include "services/BugReportComposer.h"

#include "platform/HTTPClient.h"

#include <QRegularExpression>

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

void appendSection(QStringList &lines, const QString &heading, const QString &text)
{
    lines << QString() << heading;
    lines << BugReportComposer::SplitLines(text);
}

// What a URL keeps in a report: scheme, host, port and path.
QString redactURL(const QString &url)
{
    QString redacted = HTTPClient::RedactURL(url);
    // A URL the parser refused is not trusted to be free of credentials.
    if (redacted.isEmpty())
        return kRedacted;
    return redacted;
}

}  // namespace

QStringList BugReportComposer::SplitLines(const QString &text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

QStringList BugReportComposer::MakeReport(const Fields &fields, const QStringList &log)
{
    QStringList lines;
    lines.reserve(log.size() + 64);
    lines << QStringLiteral("Reason: ") + fields.reason << QStringLiteral("Name: ") + fields.name
          << QStringLiteral("Company: ") + fields.company << QStringLiteral("Email: ") + fields.email
          << QStringLiteral("Computer: ") + fields.computer << QStringLiteral("Product: ") + fields.product
          << QStringLiteral("Classification: ") + fields.classification;
    appendSection(lines, QStringLiteral("Description:"), fields.description);
    appendSection(lines, QStringLiteral("Steps:"), fields.steps);
    appendSection(lines, QStringLiteral("Comment:"), fields.comment);
    appendSection(lines, QStringLiteral("Details:"), fields.details);
    lines << QString() << QStringLiteral("Log: ");
    // One element per log line, even when a line holds a line end.
    for (const QString &line : log)
        lines << RedactLogLine(line);
    lines << QString();
    return lines;
}

QString BugReportComposer::RedactLogLine(const QString &line)
{
    // Most log lines hold nothing to redact; the patterns run only where one
    // of their anchors occurs.
    const bool maybeURL = line.contains(QLatin1String("://"));
    const bool maybeCredentials = line.contains(QLatin1Char('@'));
    bool maybeKey = false;
    if (line.contains(QLatin1Char('=')) || line.contains(QLatin1Char(':'))) {
        static const char *const words[] = {"pass", "pwd", "secret", "token", "key", "auth", "credential",
                                            "session", "cookie"};
        for (const char *word : words)
            maybeKey = maybeKey || line.contains(QLatin1String(word), Qt::CaseInsensitive);
    }
    if (!maybeURL && !maybeCredentials && !maybeKey)
        return line;

    QString out = line;
    if (maybeURL) {
        static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
        QString rebuilt;
        qsizetype last = 0;
        auto it = url.globalMatch(out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            rebuilt += QStringView(out).mid(last, m.capturedStart() - last);
            rebuilt += redactURL(m.captured());
            last = m.capturedEnd();
        }
        rebuilt += QStringView(out).mid(last);
        out = rebuilt;
    }
    if (maybeCredentials) {
        // "user:password@host" outside a URL (a proxy setting, a connection text).
        static const QRegularExpression credentials(QStringLiteral(R"((?<![\w.\-])[^\s:/@"']+:[^\s/@"']+@(?=[\w\[]))"));
        out.replace(credentials, kRedacted + QLatin1Char('@'));
    }
    if (maybeKey) {
        // key=value, key: value and "key":"value" whose key names a secret; the
        // value runs to a blank, "&", ";", "," or a closing quote.
        static const QRegularExpression secret(
            QStringLiteral(R"re(((?:[\w\-]*(?:pass(?:word|wd)?|pwd|secret|token|api[_\-]?key|apikey|auth(?:orization)?|credentials?|session[_\-]?id|cookie|private[_\-]?key|access[_\-]?key)[\w\-]*)"?\s*(?:=|:)\s*"?(?:(?:Bearer|Basic|Token)\s+)?)(?!<redacted>)([^\s&;,"]+))re"),
            QRegularExpression::CaseInsensitiveOption);
        out.replace(secret, QStringLiteral("\\1") + kRedacted);
    }
    return out;
}
