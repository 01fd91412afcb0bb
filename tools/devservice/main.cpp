// The local stand-in for the question-bank service: `devservice --port N --data DIR [area flags]`.
#include "devservice.h"
#include "server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    DevService service;
    // --now yyyy-MM-ddTHH:mm:ss: the dates and stamps the service answers are that local time.
    if (const int nowIndex = args.indexOf(QStringLiteral("--now")); nowIndex >= 0) {
        const QDateTime fixed = QDateTime::fromString(args.value(nowIndex + 1), Qt::ISODate);
        if (!fixed.isValid()) {
            std::fprintf(stderr, "devservice: --now needs a local time such as 2026-03-02T09:30:00\n");
            return 2;
        }
        setDevNow(fixed);
    }
    int portIndex = args.indexOf(QStringLiteral("--port"));
    quint16 port = portIndex >= 0 && portIndex + 1 < args.size() ? args.at(portIndex + 1).toUShort() : 0;

    QTemporaryDir tempDir;
    int dataIndex = args.indexOf(QStringLiteral("--data"));
    QString dataDir = dataIndex >= 0 && dataIndex + 1 < args.size() ? args.at(dataIndex + 1) : tempDir.path();
    QDir().mkpath(dataDir);

    DevHttpServer server(service);
    quint16 bound = server.listen(QHostAddress::LocalHost, port);
    if (bound == 0) {
        std::fprintf(stderr, "devservice: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    service.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(bound));
    service.setup(args, QDir(dataDir).absolutePath());
    DevService::say(QStringLiteral("devservice listening on ") + service.baseUrl());
    return app.exec();
}
