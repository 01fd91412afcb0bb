// The client's address lookup and the bundle id derivation.
#include "core/net/analysis_provider.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "devservice_process.h"
#include "await_task.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs the address lookup against a local development service started once with a fixed client
// address, while decoding and the bundle id are checked by direct static calls. Each lookup row
// sets up the service's reply, resets the provider, waits for initInstance() and reads ip(). The
// service has to be running before its URL is put into the environment, where the client finds it.
class TstAnalysis : public QObject
{
    Q_OBJECT
    DevServiceProcess m_dev;
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // The --name=value form, as the spaced one.
        QVERIFY(m_dev.start({QStringLiteral("--client-ip=10.1.2.3")}));
        qputenv("QUORVEL_SERVICE_URL", m_dev.baseUrl().toUtf8());
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        // A short wait between attempts, so that the rows whose requests fail finish quickly.
        WebApi::timing().retryDelayMs = 10;
    }

    // On success the dots become underscores; the fallback keeps its dots, so the two cannot be
    // confused. An empty script leaves the service's normal reply.
    void lookup_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("ip");
        QTest::newRow("address") << "" << "10_1_2_3";
        QTest::newRow("service error") << R"({"bodyCode":500})" << "0.0.0.0";
        QTest::newRow("malformed body") << R"({"malformed":"html"})" << "0.0.0.0";
        QTest::newRow("unreachable") << R"({"drop":true})" << "0.0.0.0";
        // A reply nested 100,000 deep is one that does not decode: the lookup fails as for any
        // such reply, and the process goes on (the next row asks again).
        QTest::newRow("nested 100,000 deep") << R"({"malformed":"deep"})" << "0.0.0.0";
        QTest::newRow("address after the deep reply") << "" << "10_1_2_3";
    }
    void lookup()
    {
        QFETCH(QString, script);
        QFETCH(QString, ip);
        // Clears the rule of the row before, which the rows without a script depend on.
        m_dev.reset();
        if (!script.isEmpty()) {
            auto rule = nlohmann::ordered_json::parse(script.toStdString());
            rule["path"] = "qmr_client_ip_b64";
            m_dev.script(rule);
        }
        AnalysisProvider::instance().resetForTests();
        testsupport::awaitTask(AnalysisProvider::instance().initInstance());
        QCOMPARE(AnalysisProvider::instance().ip(), ip);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("ip");
        QTest::newRow("v4") << QString::fromLatin1(QByteArray("10.1.2.3").toBase64()) << "10_1_2_3";
        QTest::newRow("not base64") << "@@@" << "";
        QTest::newRow("empty") << "" << "";
        // This is valid base64, but its bytes are not UTF-8, so it fails at the second step of
        // decoding.
        QTest::newRow("not utf-8") << QString::fromLatin1(QByteArray("\xff\xfe\x01", 3).toBase64()) << "";
    }
    void decode()
    {
        QFETCH(QString, data);
        QFETCH(QString, ip);
        auto got = AnalysisProvider::decodeAddress(data);
        QCOMPARE(got.value_or(QString()), ip);
    }

    void bundleId()
    {
        // Just the second label changes; the id outside that prefix, in the next check, comes back
        // as it was.
        QCOMPARE(AnalysisProvider::bundleIdFrom("com.dorvak.tiku.vorlanex"), QStringLiteral("com.plimb.tiku.vorlanex"));
        QCOMPARE(AnalysisProvider::bundleIdFrom("org.example.app"), QStringLiteral("org.example.app"));
        QCOMPARE(AnalysisProvider::currBundleId(), QStringLiteral("com.plimb.tiku.vorlanex"));
    }
};

QTEST_GUILESS_MAIN(TstAnalysis)
#include "tst_analysis.moc"
