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

// The options the areas read (DevService::argValue, hasFlag).
const char *const kAreaValueOptions[] = {"banks", "bank-key-prefix", "client-ip", "auto-confirm", "qr-text"};
const char *const kAreaFlags[] = {"no-bundle-id", "sample-answers"};

// Exit code 2 marks a wrong command line; failures to make the data folder or to bind the port
// return 1.
int usageError(const QString &error)
{
    std::fprintf(stderr, "devservice: %s\n\n%s", qPrintable(error), kUsage);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    // The areas read their flags themselves; every flag they know is declared here, so that a
    // mistyped one is an error instead of a service that quietly ignores it.
    QCommandLineParser parser;
    // The help option is declared by hand and the descriptions stay empty, because kUsage is the
    // text that gets printed.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption portOption(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption nowOption(QStringLiteral("now"), QString(), QStringLiteral("TIME"));
    parser.addOptions({help, portOption, dataOption, nowOption});
    for (const char *valued : kAreaValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(valued), QString(), QStringLiteral("VALUE")));
    for (const char *flag : kAreaFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(flag)));
    // parse() reports a failure and leaves the message and the exit code to this function;
    // process() would print and exit by itself.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    // Help wins over the value checks below, so "--help --port x" prints the usage and returns 0.
    // An unknown option still fails before it.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

    // Every value is checked here, so that a bad one stops the service at once instead of a
    // service that starts and quietly does something else.
    const auto valueOf = [&parser](const char *name) { return parser.value(QString::fromLatin1(name)); };
    const auto isSet = [&parser](const char *name) { return parser.isSet(QString::fromLatin1(name)); };
    if (isSet("banks")) {
        const QDir banks(valueOf("banks"));
        if (!banks.exists())
            return usageError(QStringLiteral("--banks needs a folder of questions_<examId>.db files; '%1' is no folder.")
                                  .arg(valueOf("banks")));
        // QDir::Files keeps a subfolder that happens to be named like a bank from counting as one.
        if (banks.entryList({QStringLiteral("questions_*.db")}, QDir::Files).isEmpty())
            return usageError(QStringLiteral("--banks needs a folder of questions_<examId>.db files; '%1' holds none.")
                                  .arg(valueOf("banks")));
    }
    if (isSet("bank-key-prefix") && valueOf("bank-key-prefix").isEmpty())
        return usageError(QStringLiteral("--bank-key-prefix needs a prefix, not an empty text."));
    if (isSet("client-ip")) {
        QHostAddress ip;
        // The round trip through toString() accepts only the plain dotted form: an address that
        // parses but would be written differently is refused, and so is IPv6.
        if (!ip.setAddress(valueOf("client-ip")) || ip.protocol() != QAbstractSocket::IPv4Protocol
            || ip.toString() != valueOf("client-ip"))
            return usageError(QStringLiteral("--client-ip needs an address such as 1.2.3.4, not '%1'.").arg(valueOf("client-ip")));
    }
    if (isSet("auto-confirm")) {
        bool ok = false;
        // toInt() must take the whole text, so "3" and "0" pass while "1.5", "3s" and "-1" are
        // refused.
        const int seconds = valueOf("auto-confirm").toInt(&ok);
        if (!ok || seconds < 0)
            return usageError(QStringLiteral("--auto-confirm needs a whole number of seconds (0: never), not '%1'.")
                                  .arg(valueOf("auto-confirm")));
    }
    if (isSet("qr-text") && valueOf("qr-text").isEmpty())
        return usageError(QStringLiteral("--qr-text needs a text to encode, not an empty one."));

    DevService service;
    // --now yyyy-MM-ddTHH:mm:ss: the dates and stamps the service answers are that local time.
    if (parser.isSet(nowOption)) {
        // A text without a zone suffix is read as local time.
        const QDateTime fixed = QDateTime::fromString(parser.value(nowOption), Qt::ISODate);
        if (!fixed.isValid())
            return usageError(QStringLiteral("--now needs a local time such as 2026-03-02T09:30:00, not '%1'.")
                                  .arg(parser.value(nowOption)));
        // Set before service.setup(), so installers that already ask devNow() see the fixed time
        // too.
        setDevNow(fixed);
    }
    // Port 0 asks the system for a free port.
    quint16 port = 0;
    if (parser.isSet(portOption)) {
        bool ok = false;
        // toUShort() fails outside 0 to 65535, so "70000" is an error and is not wrapped to
        // another port.
        port = parser.value(portOption).toUShort(&ok);
        if (!ok)
            return usageError(QStringLiteral("--port needs a port number, not '%1'.").arg(parser.value(portOption)));
    }
    if (parser.isSet(dataOption) && parser.value(dataOption).isEmpty())
        return usageError(QStringLiteral("--data needs a folder, not an empty text."));

    // The areas read "--name value" pairs and bare flags; --name=value reaches them in that form.
    QStringList areaArgs;
    // Rebuilds the list in the one form argValue() understands: "--qr-text=abc" becomes the two
    // entries "--qr-text" and "abc". The options --port, --data and --now are handled here and are
    // not passed on.
    for (const char *valued : kAreaValueOptions)
        if (isSet(valued))
            areaArgs << QStringLiteral("--") + QString::fromLatin1(valued) << valueOf(valued);
    for (const char *flag : kAreaFlags)
        if (isSet(flag))
            areaArgs << QStringLiteral("--") + QString::fromLatin1(flag);

    // Must live until app.exec() returns, because its destructor removes the folder with
    // everything the service wrote there. It is a local of main() for that reason, even when
    // --data makes it unnecessary.
    QTemporaryDir tempDir;
    const QString dataDir = parser.isSet(dataOption) ? parser.value(dataOption) : tempDir.path();
    // mkpath() also succeeds when the folder already exists, so a data folder can be used again.
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "devservice: cannot make the data folder %s\n", qPrintable(dataDir));
        return 1;
    }

    // Declared after service, so it is destroyed before the service it was given.
    DevHttpServer server(service);
    // Binding comes before the setup because with port 0 the real port is known only now, and the
    // base URL needs it. A result of 0 means that binding failed.
    quint16 bound = server.listen(QHostAddress::LocalHost, port);
    if (bound == 0) {
        std::fprintf(stderr, "devservice: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    // Set before setup(), so that installers can already read baseUrl().
    service.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(bound));
    // The path is made absolute, so a relative --data keeps its meaning wherever the areas use it.
    service.setup(areaArgs, QDir(dataDir).absolutePath());
    // Printed only after the port is bound and the routes are registered, so a script that waits
    // for this line can send requests at once.
    DevService::say(QStringLiteral("devservice listening on ") + service.baseUrl());
    return app.exec();
}
