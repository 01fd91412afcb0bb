// The fixed settings and their overrides.
#include "core/net/app_config.h"

#include <QtTest>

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
        qputenv("QUORVEL_OSS_ENDPOINT", "storage.example.org");
        QCOMPARE(AppConfig::ossEndpoint(), QStringLiteral("storage.example.org"));
        qunsetenv("QUORVEL_OSS_ENDPOINT");
    }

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
        QString trimmed = value.endsWith('/') ? value.chopped(1) : value;
        if (accepted) {
            QCOMPARE(AppConfig::serviceBaseUrl(), trimmed + "/api/");
            QCOMPARE(AppConfig::partnerBaseUrl(), trimmed + "/");
        } else {
            QVERIFY(AppConfig::serviceBaseUrl().startsWith("https://"));
            QVERIFY(AppConfig::serviceBaseUrl() != trimmed + "/api/");
            QVERIFY(AppConfig::partnerBaseUrl().startsWith("https://"));
        }
    }
};

QTEST_GUILESS_MAIN(TstAppConfig)
#include "tst_app_config.moc"
