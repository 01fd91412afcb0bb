#pragma once
// Starts tools/devservice on a free loopback port for an integration test and talks to its
// control endpoints ("/__dev/..."). The binary comes from $QUORVEL_DEVSERVICE (set by CTest).
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <nlohmann/json.hpp>

class DevServiceProcess
{
public:
    using Json = nlohmann::ordered_json;

    ~DevServiceProcess() { stop(); }

    // extraArgs are passed to devservice as they are (e.g. "--auto-confirm", "0").
    bool start(const QStringList &extraArgs = {})
    {
        QString bin = qEnvironmentVariable("QUORVEL_DEVSERVICE");
        if (bin.isEmpty())
            return false;
        m_proc.setProgram(bin);
        m_proc.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                        m_dir.path()} + extraArgs);
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray out;
        static const QRegularExpression re(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        while (t.elapsed() < 10000) {
            if (!m_proc.waitForReadyRead(200) && m_proc.state() != QProcess::Running)
                return false;
            out += m_proc.readAllStandardOutput();
            auto m = re.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                m_base = m.captured(1);
                return true;
            }
        }
        return false;
    }

    void stop()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

    // Talks to a service that another process (of the same test) started, at its base URL.
    void attach(const QString &baseUrl) { m_base = baseUrl; }

    // "http://127.0.0.1:PORT" (no trailing slash).
    QString baseUrl() const { return m_base; }
    QString dataDir() const { return m_dir.path(); }

    // Synchronous control call; answers the parsed JSON body (null when none).
    Json control(const QString &method, const QString &path, const Json &body = nullptr)
    {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(m_base + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = nullptr;
        QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        if (method == QLatin1String("GET"))
            reply = nam.get(req);
        else
            reply = nam.post(req, payload);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        QByteArray bytes = reply->readAll();
        reply->deleteLater();
        Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        return j.is_discarded() ? Json() : j;
    }

    // Every request the service received since start or the last reset, oldest first:
    // [{"method", "path", "query": {...}, "headers": {...}, "body": text}]
    Json requests() { return control(QStringLiteral("GET"), QStringLiteral("/__dev/requests")); }
    // Requests to one API path ("qmr_info_v4"), oldest first.
    Json requestsTo(const QString &apiPath)
    {
        Json out = Json::array();
        for (const auto &r : requests())
            if (r.value("path", std::string()) == "/api/" + apiPath.toStdString())
                out.push_back(r);
        return out;
    }
    void reset() { control(QStringLiteral("POST"), QStringLiteral("/__dev/reset")); }
    // Scripts the replies of one path, see tools/devservice/README.md.
    void script(const Json &rule) { control(QStringLiteral("POST"), QStringLiteral("/__dev/script"), rule); }

private:
    QProcess m_proc;
    QTemporaryDir m_dir;
    QString m_base;
};
