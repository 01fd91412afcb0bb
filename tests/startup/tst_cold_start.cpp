// The application started as a process against a service that cannot be reached: its port
// closed, or a service that takes the connection and never answers. The first frame of the
// sign-in page must not wait for the service; the process reports it (--startup-report) and
// quits right after it (--quit-after 0).
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TstColdStart : public QObject
{
    Q_OBJECT

private slots:
    void firstFrameWithoutService_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("closed port") << false;
        QTest::newRow("service that never answers") << true;
    }
    void firstFrameWithoutService()
    {
        QFETCH(bool, silent);
        // The silent service: connections are taken and held, requests read and never answered.
        QTcpServer server;
        QList<QTcpSocket *> held;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
                held << s;
            }
        });
        if (!silent)
            server.close(); // nothing listens on the port any more

        QTemporaryDir home;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_SERVICE_URL"), base);
        env.insert(QStringLiteral("QUORVEL_PARTNER_URL"), base + QStringLiteral("/partner/"));
        env.insert(QStringLiteral("QUORVEL_HOME"), home.path());
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUORVEL_APP), {QStringLiteral("--startup-report"), QStringLiteral("--quit-after"),
                                                QStringLiteral("0")});
        QVERIFY(app.waitForStarted(5000));
        QByteArray out;
        // The event loop runs meanwhile, so the silent service takes its connections.
        QTRY_VERIFY_WITH_TIMEOUT((out += app.readAllStandardOutput()).contains("first frame after")
                                     || app.state() == QProcess::NotRunning,
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 5000);
        out += app.readAllStandardOutput();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        static const QRegularExpression line(QStringLiteral("first frame after (\\d+) ms"));
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(out));
        QVERIFY2(m.hasMatch(), out.constData());
        // From the process's start of its own work to the first frame: well under a second even on
        // a loaded machine (a live service gives 0.2 s); the service's time-outs are many seconds.
        const int ms = m.captured(1).toInt();
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("first frame after %1 ms").arg(ms)));
        qDeleteAll(held);
    }
};

QTEST_GUILESS_MAIN(TstColdStart)
#include "tst_cold_start.moc"
