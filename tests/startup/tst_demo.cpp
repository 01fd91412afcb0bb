// scripts/demo, the start path of scripts/run, on this build: it refuses to start without the
// sample banks, and with them, at its own timing, the application signs in by itself and ends
// on the home page of the sample exam, with its feature tiles; a home page that never shows is a
// failure said out loud; the demo's folder goes when it ends unless kept. And the command lines
// of the application and the service: --help and a wrong option or value start nothing.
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
        QTest::newRow("app bad --wait-limit") << app << QStringList{"--wait-for", "x", "--wait-limit=soon"} << 2
                                              << "--wait-limit needs a number";
        QTest::newRow("app --wait-limit alone") << app << QStringList{"--wait-limit", "100"} << 2
                                                << "--wait-limit needs --wait-for";
        // Every value of the service's options, in both spellings of an option.
        QTest::newRow("devservice --auto-confirm x") << dev << QStringList{"--auto-confirm", "x"} << 2
                                                     << "--auto-confirm needs a whole number of seconds";
        QTest::newRow("devservice --auto-confirm=-1") << dev << QStringList{"--auto-confirm=-1"} << 2
                                                      << "--auto-confirm needs a whole number of seconds";
        QTest::newRow("devservice --banks missing folder") << dev << QStringList{"--banks", "/nonexistent"} << 2
                                                           << "'/nonexistent' is no folder";
        QTest::newRow("devservice --banks= folder without banks") << dev << QStringList{"--banks=/"} << 2
                                                                  << "'/' holds none";
        QTest::newRow("devservice --client-ip=1.2.3") << dev << QStringList{"--client-ip=1.2.3"} << 2
                                                      << "--client-ip needs an address";
        QTest::newRow("devservice --client-ip host") << dev << QStringList{"--client-ip", "localhost"} << 2
                                                     << "--client-ip needs an address";
        QTest::newRow("devservice --now=yesterday") << dev << QStringList{"--now=yesterday"} << 2 << "--now needs";
        QTest::newRow("devservice empty --bank-key-prefix") << dev << QStringList{"--bank-key-prefix="} << 2
                                                            << "--bank-key-prefix needs";
        QTest::newRow("devservice empty --qr-text") << dev << QStringList{"--qr-text", ""} << 2 << "--qr-text needs";
        QTest::newRow("devservice --port=70000") << dev << QStringList{"--port=70000"} << 2 << "--port needs";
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

    // The whole start on this build's banks as scripts/run makes it (the demo's own timing), until
    // the home page shows the exam and its tiles.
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
        QMap<QString, QString> env{{QStringLiteral("QUORVEL_DEMO_SHOT"), shot}};
        if (keep)
            env.insert(QStringLiteral("QUORVEL_DEMO_KEEP"), QStringLiteral("1"));

        Demo demo;
        QVERIFY2(demo.run(m_build, {QStringLiteral("--texts"), textsPath}, env, 90000), "the demo did not end");
        QVERIFY2(demo.exitCode() == 0, qPrintable(demo.out + demo.err));

        // What was on screen when the screenshot was taken.
        QFile f(textsPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList texts = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(texts.contains(kExamTitle), qPrintable(texts.join(QLatin1Char('|'))));
        QStringList tiles;
        for (const QString &t : texts)
            if (kTiles.contains(t))
                tiles << t;
        QCOMPARE(tiles, kTiles);
        QVERIFY2(!texts.contains(QStringLiteral("加载失败")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(!texts.contains(QStringLiteral("扫码登录")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(!QImage(shot).isNull());
        QVERIFY2(demo.out.contains(QStringLiteral("the home page of the sample exam is on screen; screenshot at ") + shot),
                 qPrintable(demo.out));

        const QRegularExpression folderRe(QStringLiteral("\\(folder: (/tmp/quorvel-demo\\.\\w+)\\)"));
        const QString folder = folderRe.match(demo.out).captured(1);
        QVERIFY2(!folder.isEmpty(), qPrintable(demo.out));
        QCOMPARE(QDir(folder).exists(), keep);
        if (keep) {
            QVERIFY(demo.out.contains(QStringLiteral("kept the demo's folder ") + folder));
            // The first poll of the code already signed in.
            QFile log(folder + QStringLiteral("/devservice.log"));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY2(QString::fromUtf8(log.readAll()).contains(QStringLiteral("confirmed (auto-confirm, poll 1)")),
                     qPrintable(folder));
            QVERIFY(QDir(folder).removeRecursively());
        }
    }

    // A home page that does not show in time ends the demo with an error and the picture of
    // what was on screen, never with a screenshot passed off as the home page.
    void failsWhenHomeNeverShows()
    {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString shot = out.filePath(QStringLiteral("shown.png"));
        Demo demo;
        QVERIFY2(demo.run(m_build, {QStringLiteral("--wait-for"), QStringLiteral("没有这个页面")},
                          {{QStringLiteral("QUORVEL_DEMO_TIMEOUT"), QStringLiteral("3")},
                           {QStringLiteral("QUORVEL_DEMO_SHOT"), shot}},
                          60000),
                 "the demo did not end");
        QCOMPARE(demo.exitCode(), 1);
        QVERIFY2(demo.err.contains(QStringLiteral("did not show within 3 s")), qPrintable(demo.err));
        const QRegularExpression missing(QStringLiteral("still does not show: [^\n]*没有这个页面"));
        QVERIFY2(missing.match(demo.err).hasMatch(), qPrintable(demo.err));
        QVERIFY2(demo.err.contains(QStringLiteral("what was on screen instead: ") + shot), qPrintable(demo.err));
        QVERIFY(!QImage(shot).isNull());
        QVERIFY2(!demo.out.contains(QStringLiteral("screenshot at")), qPrintable(demo.out));
    }
};

QTEST_GUILESS_MAIN(TstDemo)
#include "tst_demo.moc"
