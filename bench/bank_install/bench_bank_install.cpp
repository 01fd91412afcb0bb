// bench_bank_install [--questions N] [--runs N]
//
// Makes a large bank (bankgen --large, or a synthetic SQLite file of 50+ MB), encrypts it with the
// command-line tools as the service does (gzip | openssl enc -aes-256-ecb | base64), then times
//   reference: base64 -d | openssl enc -d -aes-256-ecb -K <key> | gunzip > file
//   install:   QuestionDatabaseProvider::installArchive (decode, check, swap, reopen)
// on the same file in the same run, with the extra peak memory of the install and the timers of
// the interface thread (a 20 ms probe and the progress ticker) while it runs.
// Judged by the median run of each (5 runs by default): exit status 0, and OK on the RESULT line,
// when the install's median is no slower than the pipeline's, it stays under 64 MB of extra memory
// and the interface thread kept serving its timers; else exit status 1 and MISS.
#include "../../tests/support/bank_shape.h"
#include "bank/file/bank_key.h"
#include "bank/file/question_database_provider.h"
#include "core/net/app_config.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/sqlite.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

qint64 procStatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

bool sh(const QString &command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString q(const QString &path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

void makeSyntheticBank(const QString &path, int questions)
{
    SqliteDatabase db(path);
    db.exec(QString::fromUtf8(BankShape::tables()));
    SqliteTransaction tx(db);
    auto ins = db.prepare(QStringLiteral("INSERT INTO app_question(id, questionId, categoryId, content, analysisText) VALUES(?, ?, 1, ?, ?)"));
    QRandomGenerator rng(7);
    for (int i = 1; i <= questions; ++i) {
        QString text;
        for (int w = 0; w < 120; ++w)
            text += QStringLiteral("词%1 ").arg(rng.bounded(5000));
        ins.bind(1, i).bind(2, 100000 + i).bind(3, text).bind(4, text);
        ins.run();
        ins.reset();
    }
    tx.commit();
}

QCoro::Task<void> install(QuestionVersionData data, QString archive, int *ticks)
{
    co_await QuestionDatabaseProvider::db().installArchive(std::move(data), archive,
                                                           [ticks](int done, int total) {
                                                               if (total == 100 && done < 100)
                                                                   ++*ticks;
                                                           });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto argInt = [&](const char *flag, int fallback) {
        const int i = args.indexOf(QLatin1String(flag));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int questions = argInt("--questions", 60000);
    const int runs = std::max(1, argInt("--runs", 5));
    static constexpr qint64 kExam = 101;

    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    Preferences::resetShared();
    const QString source = dir.filePath(QStringLiteral("large.db"));
#ifdef BANKGEN_PATH
    sh(QStringLiteral("%1 --large %2 --questions %3 > /dev/null").arg(q(QStringLiteral(BANKGEN_PATH)), q(source)).arg(questions));
#endif
    if (!QFile::exists(source))
        makeSyntheticBank(source, questions / 3);
    const qint64 bankBytes = QFile(source).size();

    const QString keyHex = QString::fromLatin1(BankKey::derive(AppConfig::bankKeyPrefix(), kExam).toHex());
    const QString archive = dir.filePath(QStringLiteral("question_101.db.gz"));
    if (!sh(QStringLiteral("gzip -c %1 | openssl enc -aes-256-ecb -K %2 | base64 > %3").arg(q(source), keyHex, q(archive)))) {
        std::fprintf(stderr, "could not encrypt the bank with the command-line tools\n");
        return 2;
    }
    const qint64 archiveBytes = QFile(archive).size();

    Json m = Json::object();
    m["examId"] = kExam;
    m["buildCode"] = 2;
    m["aliPath"] = "https://files.example.com/question_101.db.gz";
    m["encryptPath"] = "https://files.example.com/enc/question_101.db.gz";
    m["clearHistory"] = 0;
    m["updatedCountChapter"] = 0;
    m["updatedCountZTi"] = 0;
    m["updatedCountExpand"] = 0;
    m["size"] = archiveBytes;
    m["updated_at"] = "2024-05-03T08:30:00";
    m["created_at"] = "2024-05-03T08:30:00";
    const QuestionVersionData record = QuestionVersionData::fromMap(m);

    auto &provider = QuestionDatabaseProvider::db();
    provider.linkAccount(std::make_shared<FixedExamLink>(kExam));
    provider.setTickerInterval(50); // short, to see it tick while the file is decoded

    QList<qint64> references, installs;
    qint64 worstExtraKb = 0;
    int minProbeFires = INT_MAX, maxGapMs = 0, minTicks = INT_MAX;
    for (int run = 0; run < runs; ++run) {
        const QString out = dir.filePath(QStringLiteral("reference.db"));
        QElapsedTimer t;
        t.start();
        if (!sh(QStringLiteral("base64 -d < %1 | openssl enc -d -aes-256-ecb -K %2 | gunzip > %3").arg(q(archive), keyHex, q(out)))) {
            std::fprintf(stderr, "the reference pipeline failed\n");
            return 2;
        }
        const qint64 reference = t.elapsed();
        QFile::remove(out);

        resetPeakRss();
        const qint64 baseKb = procStatusKb("VmRSS:");
        int fires = 0, gap = 0, ticks = 0;
        QElapsedTimer since;
        since.start();
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            ++fires;
            gap = std::max(gap, int(since.restart()));
        });
        probe.start();
        t.restart();
        QCoro::waitFor(install(record, archive, &ticks));
        const qint64 took = t.elapsed();
        probe.stop();
        const qint64 extraKb = procStatusKb("VmHWM:") - baseKb;
        provider.closeDatabase();

        std::printf("run %d: reference %lld ms, install %lld ms, extra peak memory %lld KiB, probe %d fires (max gap %d ms), %d ticks\n",
                    run + 1, (long long)reference, (long long)took, (long long)extraKb, fires, gap, ticks);
        references << reference;
        installs << took;
        worstExtraKb = std::max(worstExtraKb, extraKb);
        minProbeFires = std::min(minProbeFires, fires);
        maxGapMs = std::max(maxGapMs, gap);
        minTicks = std::min(minTicks, ticks);
    }

    // Judged by the median run of each: one lucky run proves nothing on a busy machine.
    const auto median = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        const qsizetype n = v.size();
        return n % 2 ? double(v[n / 2]) : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    };
    const double medianReference = median(references), medianInstall = median(installs);
    const bool fastEnough = medianInstall <= medianReference;
    const bool smallEnough = worstExtraKb < 64 * 1024;
    const bool responsive = minProbeFires > 0 && minTicks > 0;
    std::printf("bank %lld bytes, archive %lld bytes\n", (long long)bankBytes, (long long)archiveBytes);
    std::printf("median of %d runs: reference %.0f ms, install %.0f ms -> %s\n", runs, medianReference, medianInstall,
                fastEnough ? "ok" : "SLOWER");
    std::printf("extra peak memory %lld KiB -> %s\n", (long long)worstExtraKb, smallEnough ? "ok" : "TOO MUCH");
    std::printf("interface thread: probe max gap %d ms, ticks per install >= %d -> %s\n", maxGapMs, minTicks,
                responsive ? "ok" : "BLOCKED");
    const bool ok = fastEnough && smallEnough && responsive;
    std::printf("RESULT install_median_ms=%.0f reference_median_ms=%.0f ratio=%.2f extra_peak_kib=%lld max_gap_ms=%d %s\n",
                medianInstall, medianReference, medianReference > 0 ? medianInstall / medianReference : 0.0,
                (long long)worstExtraKb, maxGapMs, ok ? "OK" : "MISS");
    return ok ? 0 : 1;
}
