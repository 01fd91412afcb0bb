// scripts/demo, the start path of scripts/run, on this build: it refuses to start without the
// sample banks, and with them the application signs in by itself and ends on the home page of
// the sample exam, with its feature tiles; the demo's folder goes when it ends unless kept. And
// the command lines of the application and the service: --help and a wrong option start nothing.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kExamTitle = QStringLiteral("一级建造师（建筑工程）");
// The home page's feature tiles of the sample exam, in their order.
const QStringList kTiles = {QStringLiteral("考点必刷"), QStringLiteral("智能组卷"), QStringLiteral("真题考练"),
                            QStringLiteral("专项练习"), QStringLiteral("高频错题"), QStringLiteral("考前密卷"),
                            QStringLiteral("错题·收藏")};

// scripts/demo in a process group of its own, so that a demo that does not end takes its service
// and application with it.
class Demo
{
public:
    Demo()
    {
        m_proc.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~Demo()
    {
        // SIGTERM first: the demo then removes its folder.
        const pid_t group = pid_t(m_proc.processId());
        if (m_proc.state() != QProcess::NotRunning) {
            ::kill(-group, SIGTERM);
            if (!m_proc.waitForFinished(5000)) {
                ::kill(-group, SIGKILL);
                m_proc.waitForFinished(3000);
            }
        }
    }

    // Runs scripts/demo buildDir appArgs with env added; false when it has not ended in timeoutMs.
    bool run(const QString &buildDir, const QStringList &appArgs, const QMap<QString, QString> &env, int timeoutMs)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.remove(QStringLiteral("QUORVEL_DEMO_KEEP"));
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        m_proc.setProcessEnvironment(e);
        m_proc.start(QStringLiteral("bash"),
                     QStringList{qEnvironmentVariable("QUORVEL_SOURCE_DIR") + QStringLiteral("/scripts/demo"), buildDir}
                         + appArgs);
        const bool ended = m_proc.waitForFinished(timeoutMs);
        out = QString::fromUtf8(m_proc.readAllStandardOutput());
        err = QString::fromUtf8(m_proc.readAllStandardError());
        return ended;
    }
    int exitCode() const { return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1; }

    QString out;
    QString err;

private:
    QProcess m_proc;
};

} // namespace

class TstDemo : public QObject
{
    Q_OBJECT
    const QString m_build = qEnvironmentVariable("QUORVEL_BUILD_DIR");

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected"); // on stdout for code 0, on stderr otherwise
        const QString app = QStringLiteral("src/quorvel");
        const QString dev = QStringLiteral("tools/devservice/devservice");
        QTest::newRow("app --help") << app << QStringList{"--help"} << 0 << "Usage: quorvel";
        QTest::newRow("app -h after a Qt option") << app << QStringList{"-platform", "offscreen", "-h"} << 0
                                                  << "--wait-for TEXT";
        QTest::newRow("app unknown option") << app << QStringList{"--screnshot", "x.png"} << 2
                                            << "Unknown option 'screnshot'";
        QTest::newRow("app bad --quit-after") << app << QStringList{"--quit-after", "soon"} << 2 << "--quit-after needs";
        QTest::newRow("app missing value") << app << QStringList{"--texts"} << 2 << "Missing value after '--texts'";
        QTest::newRow("app stray argument") << app << QStringList{"home"} << 2 << "Unexpected argument 'home'";
        QTest::newRow("devservice --help") << dev << QStringList{"--help"} << 0 << "--auto-confirm SECONDS";
        QTest::newRow("devservice unknown option") << dev << QStringList{"--auto-confrim", "3"} << 2
                                                   << "Unknown option 'auto-confrim'";
        QTest::newRow("devservice bad port") << dev << QStringList{"--port", "http"} << 2 << "--port needs";
    }
    void commandLine()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, expected);
        QProcess p;
        p.start(m_build + QLatin1Char('/') + program, args);
        QVERIFY2(p.waitForFinished(10000), "the program did not end by itself");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), code);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2((code == 0 ? out : err).contains(expected), qPrintable(out + err));
        // A wrong command line is answered with the usage too.
        QVERIFY2((code == 0 ? out : err).contains(QStringLiteral("Usage: ")), qPrintable(out + err));
        if (code != 0)
            QVERIFY(out.isEmpty());
    }

    // A build folder with the application and the service but not every sample bank.
    void refusesWithoutSampleBanks_data()
    {
        QTest::addColumn<QStringList>("banks");
        QTest::newRow("no samples folder") << QStringList();
        QTest::newRow("one exam's bank only") << QStringList{QStringLiteral("questions_101.db")};
    }
    void refusesWithoutSampleBanks()
    {
        QFETCH(QStringList, banks);
        QTemporaryDir build;
        QVERIFY(build.isValid());
        QVERIFY(QDir(build.path()).mkpath(QStringLiteral("src")));
        QVERIFY(QDir(build.path()).mkpath(QStringLiteral("tools/devservice")));
        QVERIFY(QFile::link(m_build + QStringLiteral("/src/quorvel"), build.filePath(QStringLiteral("src/quorvel"))));
        const QString dev = QStringLiteral("tools/devservice/devservice");
        QVERIFY(QFile::link(m_build + QLatin1Char('/') + dev, build.filePath(dev)));
        if (!banks.isEmpty())
            QVERIFY(QDir(build.path()).mkpath(QStringLiteral("samples")));
        for (const QString &bank : banks)
            QVERIFY(QFile::copy(m_build + QStringLiteral("/samples/") + bank, build.filePath(QStringLiteral("samples/") + bank)));

        Demo demo;
        QVERIFY2(demo.run(build.path(), {}, {}, 20000), "the demo did not end");
        QCOMPARE(demo.exitCode(), 1);
        QVERIFY2(demo.err.contains(QStringLiteral("sample banks are missing")) && demo.err.contains(QStringLiteral("sample_banks")),
                 qPrintable(demo.err));
        QVERIFY2(!demo.out.contains(QStringLiteral("local service at")), qPrintable(demo.out));
    }

    // The whole start on this build's banks, until the home page shows the exam and its tiles.
    void endsOnHomeOfSampleExam_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("folder removed") << false;
        QTest::newRow("QUORVEL_DEMO_KEEP=1 keeps it") << true;
    }
    void endsOnHomeOfSampleExam()
    {
        QFETCH(bool, keep);
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString shot = out.filePath(QStringLiteral("home.png"));
        const QString textsPath = out.filePath(QStringLiteral("texts.txt"));
        QStringList args{QStringLiteral("--texts"), textsPath, QStringLiteral("--wait-for"), kExamTitle};
        for (const QString &tile : kTiles)
            args << QStringLiteral("--wait-for") << tile;
        QMap<QString, QString> env{{QStringLiteral("QUORVEL_DEMO_MS"), QStringLiteral("0")},
                                   {QStringLiteral("QUORVEL_DEMO_SHOT"), shot}};
        if (keep)
            env.insert(QStringLiteral("QUORVEL_DEMO_KEEP"), QStringLiteral("1"));

        Demo demo;
        QVERIFY2(demo.run(m_build, args, env, 25000), "the home page never showed the sample exam and its tiles");
        QVERIFY2(demo.exitCode() == 0, qPrintable(demo.out + demo.err));

        QFile f(textsPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList texts = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(texts.contains(kExamTitle));
        QStringList tiles;
        for (const QString &t : texts)
            if (kTiles.contains(t))
                tiles << t;
        QCOMPARE(tiles, kTiles);
        QVERIFY2(!texts.contains(QStringLiteral("加载失败")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(!QImage(shot).isNull());
        QVERIFY(demo.out.contains(QStringLiteral("screenshot at ") + shot));

        const QRegularExpression folderRe(QStringLiteral("\\(folder: (/tmp/quorvel-demo\\.\\w+)\\)"));
        const QString folder = folderRe.match(demo.out).captured(1);
        QVERIFY2(!folder.isEmpty(), qPrintable(demo.out));
        QCOMPARE(QDir(folder).exists(), keep);
        if (keep) {
            QVERIFY(demo.out.contains(QStringLiteral("kept the demo's folder ") + folder));
            QVERIFY(QDir(folder).removeRecursively());
        }
    }
};

QTEST_GUILESS_MAIN(TstDemo)
#include "tst_demo.moc"
