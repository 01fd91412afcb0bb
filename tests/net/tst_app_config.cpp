// The fixed settings and their overrides.
#include "core/net/app_config.h"

#include <QtTest>

// Sets environment variables and compares what the static AppConfig getters return right after.
// The service and partner URLs have built-in https values that an acceptable override replaces,
// while the object-storage endpoint and keys are empty until set. isOwnHost() builds on both, as
// the service host and the bucket with its endpoint decide which URLs count as own. cleanup()
// takes the two URL overrides away after each function and data row; the storage variables are
// unset within the tests that use them.
class TstAppConfig : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        qunsetenv("QUORVEL_SERVICE_URL");
        qunsetenv("QUORVEL_PARTNER_URL");
    }

    void defaultsAreHttps()
    {
        // The environment the test is started in may already hold an override, and cleanup() runs
        // only after a test.
        qunsetenv("QUORVEL_SERVICE_URL");
        qunsetenv("QUORVEL_PARTNER_URL");
        QVERIFY(AppConfig::serviceHost().startsWith("https://"));
        QCOMPARE(AppConfig::serviceBaseUrl(), AppConfig::serviceHost() + "/api/");
        QVERIFY(AppConfig::partnerBaseUrl().startsWith("https://"));
        QVERIFY(AppConfig::partnerBaseUrl().endsWith('/'));
        QCOMPARE(AppConfig::defaultBundleId(), QStringLiteral("com.plimb.tiku.vorlanex"));
        QCOMPARE(AppConfig::bankKeyPrefix().size(), 6);
        QCOMPARE(AppConfig::ossBucket(), QStringLiteral("oss-vorlanex-res"));
    }

    // No built-in object-storage endpoint or keys: only what the deployment sets.
    void objectStorageValuesComeFromTheDeployment()
    {
        for (const char *name : {"QUORVEL_OSS_ENDPOINT", "QUORVEL_OSS_ACCESS_KEY_ID", "QUORVEL_OSS_ACCESS_KEY_SECRET"})
            qunsetenv(name);
        QCOMPARE(AppConfig::ossEndpoint(), QString());
        QCOMPARE(AppConfig::ossAccessKeyId(), QString());
        QCOMPARE(AppConfig::ossAccessKeySecret(), QString());
        // Set after the getter has already returned empty, so the next check also shows that the
        // value is not kept from the first call.
        qputenv("QUORVEL_OSS_ENDPOINT", "storage.example.org");
        QCOMPARE(AppConfig::ossEndpoint(), QStringLiteral("storage.example.org"));
        qunsetenv("QUORVEL_OSS_ENDPOINT");
    }

    // An https address elsewhere is accepted, but http only with the numeric loopback address: the
    // name localhost is refused even with the same port.
    void overrides_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("loopback http") << "http://127.0.0.1:8080" << true;
        QTest::newRow("loopback http, slash") << "http://127.0.0.1:8080/" << true;
        QTest::newRow("https elsewhere") << "https://staging.example.org" << true;
        QTest::newRow("http elsewhere") << "http://staging.example.org" << false;
        QTest::newRow("http localhost name") << "http://localhost:8080" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
        QTest::newRow("garbage") << "::::" << false;
    }
    void overrides()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        qputenv("QUORVEL_SERVICE_URL", value.toUtf8());
        qputenv("QUORVEL_PARTNER_URL", value.toUtf8());
        // One trailing slash is dropped, so both spellings give the same base, with a single slash
        // before api/.
        QString trimmed = value.endsWith('/') ? value.chopped(1) : value;
        if (accepted) {
            QCOMPARE(AppConfig::serviceBaseUrl(), trimmed + "/api/");
            QCOMPARE(AppConfig::partnerBaseUrl(), trimmed + "/");
        } else {
            // A refused value is ignored as a whole, and the getters return an https address
            // again.
            QVERIFY(AppConfig::serviceBaseUrl().startsWith("https://"));
            QVERIFY(AppConfig::serviceBaseUrl() != trimmed + "/api/");
            QVERIFY(AppConfig::partnerBaseUrl().startsWith("https://"));
        }
    }

    // The service's own hosts: its host, the other hosts of its domain and the bucket's host.
    void ownHosts_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("own");
        const QString dflt; // the built-in service host, api.vorlanex.com
        QTest::newRow("the service host") << dflt << "" << "https://api.vorlanex.com/data/a.png" << true;
        QTest::newRow("host in other case") << dflt << "" << "https://API.Vorlanex.com/a.png" << true;
        QTest::newRow("another host of the domain") << dflt << "" << "https://img.vorlanex.com/a.png" << true;
        QTest::newRow("the domain itself") << dflt << "" << "https://vorlanex.com/a.png" << true;
        // Ends in the same letters as the domain but has no dot before them, so comparing the
        // endings alone would match it.
        QTest::newRow("a name ending alike") << dflt << "" << "https://evilvorlanex.com/a.png" << false;
        QTest::newRow("the domain inside a foreign one") << dflt << "" << "https://vorlanex.com.evil.net/a.png" << false;
        QTest::newRow("a foreign host") << dflt << "" << "https://avatars.example.net/a.png" << false;
        // What stands before the @ is user info; the host is what follows it.
        QTest::newRow("user info posing as the host") << dflt << "" << "https://api.vorlanex.com@evil.net/a.png" << false;
        QTest::newRow("no host") << dflt << "" << "/data/a.png" << false;
        QTest::newRow("bucket host") << dflt << "oss-cn-hangzhou.aliyuncs.com"
                                     << "https://oss-vorlanex-res.oss-cn-hangzhou.aliyuncs.com/u/1.png" << true;
        QTest::newRow("another bucket there") << dflt << "oss-cn-hangzhou.aliyuncs.com"
                                              << "https://other.oss-cn-hangzhou.aliyuncs.com/u/1.png" << false;
        // The same URL as in the bucket row: with no endpoint set there is no bucket host to
        // match.
        QTest::newRow("bucket without an endpoint") << dflt << ""
                                                    << "https://oss-vorlanex-res.oss-cn-hangzhou.aliyuncs.com/u/1.png" << false;
        QTest::newRow("local stand-in: its address") << "http://127.0.0.1:8123" << "" << "http://127.0.0.1:8123/a.png" << true;
        // With a numeric service address, a neighbouring address is not own: there is no domain
        // for the two to share.
        QTest::newRow("local stand-in: another address") << "http://127.0.0.1:8123" << "" << "http://127.0.0.2/a.png" << false;
        QTest::newRow("two-label service: its own hosts") << "https://vorlanex.com" << "" << "https://img.vorlanex.com/a.png" << true;
        // Dropping the first label of a three-label host leaves its domain, but here it would
        // leave just com, and x.com would then count as own.
        QTest::newRow("two-label service: not the top domain") << "https://vorlanex.com" << "" << "https://x.com/a.png" << false;
    }
    void ownHosts()
    {
        QFETCH(QString, service);
        QFETCH(QString, endpoint);
        QFETCH(QString, url);
        QFETCH(bool, own);
        // An empty column leaves the variable unset, so the row runs with the built-in service
        // host.
        if (!service.isEmpty())
            qputenv("QUORVEL_SERVICE_URL", service.toUtf8());
        if (!endpoint.isEmpty())
            qputenv("QUORVEL_OSS_ENDPOINT", endpoint.toUtf8());
        QCOMPARE(AppConfig::isOwnHost(QUrl(url)), own);
        qunsetenv("QUORVEL_OSS_ENDPOINT");
    }
};

QTEST_GUILESS_MAIN(TstAppConfig)
#include "tst_app_config.moc"
