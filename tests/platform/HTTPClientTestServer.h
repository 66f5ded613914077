#pragma once

// A real HTTP(S) server on 127.0.0.1 for tests of the HTTP client and of the
// scripts that use it: a child process (HTTPClientTestServer.py) that answers
// from a routes file and records each request before it answers. The HTTPS
// variant uses a throw-away self-signed certificate made with openssl when
// the server starts; CAFile() names it for the client's peer verification.

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

class HTTPClientTestServer {
public:
    explicit HTTPClientTestServer(bool tls = true) : m_tls(tls)
    {
        m_folder = TestEnvironment::NewFolder(QStringLiteral("httpserver"));
        ::mkfifo(QFile::encodeName(LogPath() + QStringLiteral(".hang")).constData(), 0600);
        WriteRoutes();
    }

    ~HTTPClientTestServer() { Stop(); }

    // Starts the server; false (with Error()) when it could not.
    bool Start()
    {
        QStringList args{TestEnvironment::SourceFolder() + QStringLiteral("/platform/HTTPClientTestServer.py"),
                         m_folder + QStringLiteral("/routes.json"), LogPath()};
        if (m_tls) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                           QStringLiteral("-keyout"), m_folder + QStringLiteral("/key.pem"),
                           QStringLiteral("-out"), CAFile(), QStringLiteral("-days"), QStringLiteral("2"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                           QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
                m_error = QString::fromUtf8(openssl.readAllStandardError());
                return false;
            }
            args << CAFile() << m_folder + QStringLiteral("/key.pem");
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("python3"), args);
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        const QByteArray line = ReadLine();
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

    QString BaseURL() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port);
    }
    QString CAFile() const { return m_folder + QStringLiteral("/cert.pem"); }
    const QString &Error() const { return m_error; }

    // Adds or replaces the answer for a path ("/jobs", or "/jobs?x=1" for an
    // exact query).
    void Route(const QString &path, int status, const QString &body,
               const QList<QPair<QString, QString>> &headers = {}, bool hang = false)
    {
        QJsonObject route{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}};
        QJsonObject head;
        for (const auto &h : headers)
            head.insert(h.first, h.second);
        route.insert(QStringLiteral("headers"), head);
        if (hang)
            route.insert(QStringLiteral("hang"), true);
        m_routes.insert(path, route);
        WriteRoutes();
    }

    // A reply that declares `declaredLength` bytes but sends only `body`, then
    // closes the connection, or with stall keeps it open and sends no more.
    void RoutePartial(const QString &path, const QString &body, int declaredLength, bool stall)
    {
        QJsonObject route{{QStringLiteral("status"), 200},
                          {QStringLiteral("body"), body},
                          {QStringLiteral("declaredLength"), declaredLength}};
        if (stall)
            route.insert(QStringLiteral("stallAfterBody"), true);
        m_routes.insert(path, route);
        WriteRoutes();
    }

    // Like Route, with a body of any bytes (binary data, text that is not UTF-8).
    void RouteBytes(const QString &path, int status, const QByteArray &body)
    {
        QJsonObject route{{QStringLiteral("status"), status},
                          {QStringLiteral("body_base64"), QString::fromLatin1(body.toBase64())}};
        m_routes.insert(path, route);
        WriteRoutes();
    }

    // Every request received so far, oldest first: method, path, headers
    // (names in small letters) and body.
    QList<QJsonObject> Requests() const
    {
        QList<QJsonObject> out;
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }

    // The bodies of the requests received so far, oldest first.
    QStringList Bodies() const
    {
        QStringList bodies;
        for (const QJsonObject &request : Requests())
            bodies.append(request.value(QStringLiteral("body")).toString());
        return bodies;
    }

    // Blocks until the server reports, through a pipe, that a request
    // reached a hanging route; returns its line. Safe from any thread.
    QByteArray WaitForHang() const
    {
        QFile fifo(LogPath() + QStringLiteral(".hang"));
        if (!fifo.open(QIODevice::ReadOnly))
            return QByteArray();
        return fifo.readLine().trimmed();
    }

private:
    QString LogPath() const { return m_folder + QStringLiteral("/requests.jsonl"); }

    QByteArray ReadLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                return QByteArray();
        }
        return m_process.readLine().trimmed();
    }

    void WriteRoutes()
    {
        QSaveFile file(m_folder + QStringLiteral("/routes.json"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(m_routes).toJson());
            file.commit();
        }
    }

    bool m_tls;
    QString m_folder;
    QString m_error;
    QJsonObject m_routes;
    QProcess m_process;
    int m_port = 0;
};
