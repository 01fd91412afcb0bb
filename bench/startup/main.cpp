// Cold start to the first frame of the sign-in page, and resident memory there, against three
// services: the local service, a closed port (nothing listens: every request is refused at once)
// and a silent service (it takes the connection and never answers). Each is judged by its median
// run: the first frame in < 400 ms with the local service and in < 1000 ms without one, < 120 MB.
// One RESULT line with every figure and OK or MISS; exit status 1 on a miss.
//
//   bench_startup [runs]
#include "bench_median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

struct Figures
{
    QList<double> firstFrameMs; // as the process reports it, from its own start
    QList<double> memoryMb;
};

using benchsupport::median;

// runs cold starts against base; false when a run reported no first frame.
bool coldStarts(const QString &base, const QString &home, int runs, Figures &out)
{
    static const QRegularExpression line(
        QStringLiteral("first frame after (\\d+) ms, resident memory ([0-9.]+) MB"));
    for (int i = 0; i < runs; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("QUORVEL_SERVICE_URL"), base);
        env.insert(QStringLiteral("QUORVEL_PARTNER_URL"), base + QStringLiteral("/partner/"));
        env.insert(QStringLiteral("QUORVEL_HOME"), home + QStringLiteral("/home%1").arg(i));
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(QUORVEL_APP), {QStringLiteral("--startup-report"), QStringLiteral("--quit-after"),
                                               QStringLiteral("0")});
        QByteArray text;
        bool seen = false;
        while ((p.state() != QProcess::NotRunning || p.bytesAvailable()) && t.elapsed() < 20000) {
            p.waitForReadyRead(50);
            text += p.readAllStandardOutput();
            const auto m = line.match(QString::fromUtf8(text));
            if (m.hasMatch() && !seen) {
                seen = true;
                out.firstFrameMs << m.captured(1).toDouble();
                out.memoryMb << m.captured(2).toDouble();
            }
        }
        if (p.state() != QProcess::NotRunning)
            p.kill();
        p.waitForFinished(5000);
        if (!seen) {
            std::fprintf(stderr, "bench_startup: run %d against %s reported no first frame\n", i + 1, qPrintable(base));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;

    QProcess dev;
    dev.start(QStringLiteral(QUORVEL_DEV), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                             dir.filePath(QStringLiteral("service"))});
    QString live;
    QByteArray out;
    QElapsedTimer wait;
    wait.start();
    static const QRegularExpression re(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    while (live.isEmpty() && wait.elapsed() < 10000) {
        dev.waitForReadyRead(200);
        out += dev.readAllStandardOutput();
        auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            live = m.captured(1);
    }
    if (live.isEmpty()) {
        std::fprintf(stderr, "bench_startup: the local service did not start\n");
        return 1;
    }
    // Closed: a port that was just free and is closed again. Silent: the kernel completes the
    // connections into the listening socket's queue and nobody ever reads or answers them.
    QString closed, silent;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    QTcpServer quiet;
    quiet.setMaxPendingConnections(1000);
    if (!quiet.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "bench_startup: the silent service could not listen\n");
        return 1;
    }
    silent = QStringLiteral("http://127.0.0.1:%1").arg(quiet.serverPort());

    struct Case
    {
        const char *name;
        const char *key;
        QString base;
        double goalMs;
        Figures figures;
    };
    Case cases[] = {{"the local service", "live", live, 400, {}},
                    {"a closed port", "closed", closed, 1000, {}},
                    {"a service that never answers", "silent", silent, 1000, {}}};
    bool ok = true;
    QStringList result;
    for (Case &c : cases) {
        if (!coldStarts(c.base, dir.filePath(QString::fromLatin1(c.key)), runs, c.figures)) {
            ok = false;
            result << QStringLiteral("%1_first_frame_ms=none").arg(QLatin1String(c.key));
            continue;
        }
        const QList<double> &times = c.figures.firstFrameMs;
        const double ms = median(times), mb = median(c.figures.memoryMb);
        const bool met = ms < c.goalMs && mb < 120;
        ok = ok && met;
        std::printf("cold start to first frame against %s: median %.0f ms (min %.0f, max %.0f) over %d runs, goal < %.0f "
                    "ms: %s; resident memory there: median %.1f MB, goal < 120 MB: %s\n",
                    c.name, ms, *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), runs, c.goalMs, ms < c.goalMs ? "met" : "MISSED", mb,
                    mb < 120 ? "met" : "MISSED");
        result << QStringLiteral("%1_first_frame_ms=%2 %1_memory_mb=%3").arg(QLatin1String(c.key)).arg(ms, 0, 'f', 0).arg(mb, 0, 'f', 1);
    }
    dev.kill();
    dev.waitForFinished();
    std::printf("RESULT %s %s\n", qPrintable(result.join(QLatin1Char(' '))), ok ? "OK" : "MISS");
    return ok ? 0 : 1;
}
