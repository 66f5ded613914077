#pragma once

// A real SMTP server on 127.0.0.1 for the SMTP client's tests: a child process
// (SMTPTestServer.py, Debian's aiosmtpd) that logs each session's events and
// keeps each accepted message. With TLS it offers STARTTLS with a throw-away
// certificate for the IP address 127.0.0.1, made with openssl when it starts;
// CAFile() names it for the client's peer verification.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

class SMTPTestServer {
public:
    struct Options {
        bool tls = false;
        bool requireTLS = false;
        QString user, password;  // AUTH offered when user is not empty
        QString rejectRecipient;
        bool silent = false;
        QString hangAt; // EHLO, MAIL, RCPT or DATA: no answer from there on
        QString speak; // a line of another protocol, then the connection closed
        double greetingDelaySeconds = 0; // waited before the greeting
        double replyDelaySeconds = 0; // waited before each later reply
    };

    explicit SMTPTestServer(Options options) : m_options(std::move(options))
    {
        m_folder = TestEnvironment::NewFolder(QStringLiteral("smtpserver"));
    }
    ~SMTPTestServer() { Stop(); }

    bool Start()
    {
        QStringList args{TestEnvironment::SourceFolder() + QStringLiteral("/platform/SMTPTestServer.py"), m_folder};
        if (m_options.tls) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                           QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                           QStringLiteral("-nodes"), QStringLiteral("-keyout"), m_folder + QStringLiteral("/key.pem"),
                           QStringLiteral("-out"), CAFile(), QStringLiteral("-days"), QStringLiteral("2"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=IP:127.0.0.1")});
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
                m_error = QString::fromUtf8(openssl.readAllStandardError());
                return false;
            }
            args << QStringLiteral("--tls") << CAFile() << m_folder + QStringLiteral("/key.pem");
        }
        if (m_options.requireTLS)
            args << QStringLiteral("--require-tls");
        if (!m_options.user.isEmpty())
            args << QStringLiteral("--auth") << m_options.user << m_options.password;
        if (!m_options.rejectRecipient.isEmpty())
            args << QStringLiteral("--reject-rcpt") << m_options.rejectRecipient;
        if (m_options.silent)
            args << QStringLiteral("--silent");
        if (!m_options.hangAt.isEmpty())
            args << QStringLiteral("--hang-at") << m_options.hangAt;
        if (!m_options.speak.isEmpty())
            args << QStringLiteral("--speak") << m_options.speak;
        if (m_options.greetingDelaySeconds > 0)
            args << QStringLiteral("--greeting-delay") << QString::number(m_options.greetingDelaySeconds);
        if (m_options.replyDelaySeconds > 0)
            args << QStringLiteral("--reply-delay") << QString::number(m_options.replyDelaySeconds);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Debian's interpreter: the package python3-aiosmtpd installs there.
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(20000))
            line += m_process.readAllStandardOutput();
        if (!line.startsWith("PORT ")) {
            m_error = QString::fromUtf8(line + m_process.readAllStandardError());
            return false;
        }
        m_port = line.mid(5).trimmed().toInt();
        return m_port > 0;
    }

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    int Port() const { return m_port; }
    QString CAFile() const { return m_folder + QStringLiteral("/cert.pem"); }
    const QString &Error() const { return m_error; }
    // What the server's process wrote to its standard error so far.
    QByteArray ServerErrors() { return m_process.readAllStandardError(); }

    QStringList Events() const
    {
        QFile f(m_folder + QStringLiteral("/events.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray Message(int n) const
    {
        QFile f(m_folder + QStringLiteral("/message-%1.eml").arg(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every file the server wrote, for checks that a secret is in none.
    QByteArray AllFiles() const
    {
        QByteArray all;
        for (const QString &name : QDir(m_folder).entryList({QStringLiteral("*.log"), QStringLiteral("*.eml")}, QDir::Files)) {
            QFile f(m_folder + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

private:
    Options m_options;
    QString m_folder;
    QString m_error;
    QProcess m_process;
    int m_port = 0;
};
