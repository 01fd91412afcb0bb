// Cold start to the first frame of the sign-in page, and resident memory there.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;

    QProcess dev;
    dev.start(QStringLiteral(QUORVEL_DEV), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                             dir.filePath(QStringLiteral("service"))});
    QString base;
    QByteArray out;
    QElapsedTimer wait;
    wait.start();
    static const QRegularExpression re(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    while (base.isEmpty() && wait.elapsed() < 10000) {
        dev.waitForReadyRead(200);
        out += dev.readAllStandardOutput();
        auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            base = m.captured(1);
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "bench_startup: the local service did not start\n");
        return 1;
    }

    QList<double> times, memory;
    for (int i = 0; i < runs; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("QUORVEL_SERVICE_URL"), base);
        env.insert(QStringLiteral("QUORVEL_PARTNER_URL"), base + QStringLiteral("/partner/"));
        env.insert(QStringLiteral("QUORVEL_HOME"), dir.filePath(QStringLiteral("home%1").arg(i)));
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(QUORVEL_APP), {QStringLiteral("--startup-report"), QStringLiteral("--quit-after"),
                                               QStringLiteral("0")});
        QByteArray text;
        double firstFrame = -1;
        static const QRegularExpression line(QStringLiteral("first frame after \\d+ ms, resident memory ([0-9.]+) MB"));
        while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
            p.waitForReadyRead(50);
            text += p.readAllStandardOutput();
            auto m = line.match(QString::fromUtf8(text));
            if (m.hasMatch() && firstFrame < 0) {
                firstFrame = t.elapsed();
                memory << m.captured(1).toDouble();
            }
            if (t.elapsed() > 20000)
                break;
        }
        p.waitForFinished(5000);
        if (firstFrame < 0) {
            std::fprintf(stderr, "bench_startup: run %d reported no first frame\n", i + 1);
            return 1;
        }
        times << firstFrame;
    }
    dev.kill();
    dev.waitForFinished();

    std::sort(times.begin(), times.end());
    std::sort(memory.begin(), memory.end());
    const double medianMs = times.at(times.size() / 2);
    const double medianMb = memory.at(memory.size() / 2);
    std::printf("cold start to first frame: median %.0f ms (min %.0f, max %.0f) over %d runs  goal < 400 ms: %s\n",
                medianMs, times.first(), times.last(), runs, medianMs < 400 ? "met" : "MISSED");
    std::printf("resident memory at the sign-in page: median %.1f MB  goal < 120 MB: %s\n", medianMb,
                medianMb < 120 ? "met" : "MISSED");
    return 0;
}
