// The local stand-in for the question-bank service: `devservice --port N --data DIR [area flags]`.
#include "devservice.h"
#include "server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const char kUsage[] =
    "Usage: devservice [options]\n"
    "The local stand-in for the question-bank and partner services, on 127.0.0.1 only.\n"
    "\n"
    "Options:\n"
    "  -h, --help                print this text and exit\n"
    "  --port N                  the port (0, the default: any free one); prints\n"
    "                            \"devservice listening on http://127.0.0.1:PORT\" once bound\n"
    "  --data DIR                the folder of the files the service writes (default: a temporary one)\n"
    "  --banks DIR               the banks served: every questions_<examId>.db in DIR (default: the\n"
    "                            build's samples when they exist)\n"
    "  --bank-key-prefix P       the prefix the encrypted banks' key is derived from\n"
    "  --client-ip A.B.C.D       the address the client-address endpoint answers\n"
    "  --now yyyy-MM-ddTHH:mm:ss the service's clock stands still at that local time\n"
    "  --auto-confirm SECONDS    a sign-in code confirms itself that long after it was shown\n"
    "  --qr-text TEXT            every QR code drawn encodes TEXT\n"
    "  --no-bundle-id            sign-in confirmations carry no bundleId\n"
    "  --sample-answers          user 10001 starts with answers to the first questions of exam 101\n"
    "\n"
    "tools/devservice/README.md describes the endpoints and the control API.\n";

int usageError(const QString &error)
{
    std::fprintf(stderr, "devservice: %s\n\n%s", qPrintable(error), kUsage);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    // The areas read their flags from args themselves; every flag they know is declared here, so
    // that a mistyped one is an error instead of a service that quietly ignores it.
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption portOption(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption nowOption(QStringLiteral("now"), QString(), QStringLiteral("TIME"));
    parser.addOptions({help, portOption, dataOption, nowOption});
    for (const char *valued : {"banks", "bank-key-prefix", "client-ip", "auto-confirm", "qr-text"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(valued), QString(), QStringLiteral("VALUE")));
    for (const char *flag : {"no-bundle-id", "sample-answers"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(flag)));
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

    DevService service;
    // --now yyyy-MM-ddTHH:mm:ss: the dates and stamps the service answers are that local time.
    if (parser.isSet(nowOption)) {
        const QDateTime fixed = QDateTime::fromString(parser.value(nowOption), Qt::ISODate);
        if (!fixed.isValid()) {
            std::fprintf(stderr, "devservice: --now needs a local time such as 2026-03-02T09:30:00\n");
            return 2;
        }
        setDevNow(fixed);
    }
    quint16 port = 0;
    if (parser.isSet(portOption)) {
        bool ok = false;
        port = parser.value(portOption).toUShort(&ok);
        if (!ok)
            return usageError(QStringLiteral("--port needs a port number, not '%1'.").arg(parser.value(portOption)));
    }

    QTemporaryDir tempDir;
    const QString dataDir = parser.isSet(dataOption) ? parser.value(dataOption) : tempDir.path();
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
