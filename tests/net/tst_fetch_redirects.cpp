// Files fetched from addresses the service hands out (the bank file, a picture of a question, the
// signed-in user's avatar) follow one rule for the first address and every redirect: https to any
// host, plain http only to the local service, at most three redirects, relative ones resolved
// against the address they came from. The local service stands in for every host: the clients'
// connections are routed to it, each request still naming its host.
#include "bank_fixture.h"
#include "bank_test_support.h"
#include "await_task.h"
#include "devservice_process.h"

#include "app/question/question_html.h"
#include "bank/file/question_database_provider.h"
#include "core/net/bare_http.h"
#include "core/paths.h"
#include "core/preferences.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
// The same 101 appears in the bank's file name and in the archive and preference checks, so they
// have to change together.
constexpr qint64 kExam = 101;
const QString kBankFile = QStringLiteral("/files/question_101.db.gz");
const QString kPicture = QStringLiteral("/files/pictures/p.png");
} // namespace

class TstFetchRedirects : public QObject
{
    Q_OBJECT

    DevServiceProcess m_service;
    QTemporaryDir m_banks;
    std::unique_ptr<QTemporaryDir> m_root;
    // 0 until initTestCase() has started the service. router() copies the value, so a router made
    // earlier would keep the 0.
    quint16 m_port = 0;

    // Ignores the URL: whatever host is asked for, the connection goes to the local service, and
    // the host is then known from the request's header.
    BareRouter router() const
    {
        return [port = m_port](const QUrl &) { return BareRoute{QStringLiteral("127.0.0.1"), port, false}; };
    }
    QString local() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // The hosts each request for path was sent to ("host" header), in order.
    QStringList hostsAsked(const QString &path)
    {
        QStringList hosts;
        for (const auto &r : m_service.requests())
            if (QString::fromStdString(r.value("path", std::string())) == path)
                hosts << QString::fromStdString(r["headers"].value("host", std::string()));
        return hosts;
    }
    // Covers the redirect steps as well as the file itself, which shows whether a forbidden host
    // was contacted at any point.
    QStringList everyHost()
    {
        QStringList hosts;
        for (const auto &r : m_service.requests())
            hosts << QString::fromStdString(r["headers"].value("host", std::string()));
        return hosts;
    }

    // Whether the target fetched its file from address, by the client the application uses for it.
    bool fetch(const QString &target, const QString &address)
    {
        if (target == QLatin1String("bank")) {
            QuestionDatabaseProvider &provider = QuestionDatabaseProvider::db();
            // An empty error text means success. The 2 in the record is the number the test later
            // expects in the preferences.
            const QString error = testsupport::awaitTask(
                support::errorOf(provider.downloadDatabaseFile(support::record(kExam, 2, 0, address))), 10000);
            if (!error.isEmpty())
                qDebug().noquote() << "bank download:" << error;
            return error.isEmpty();
        }
        if (target == QLatin1String("picture")) {
            std::unique_ptr<QNetworkAccessManager> nam(QuestionHtml::newGuardedManager(nullptr, router()));
            // Declared after the manager, so it is destroyed before it.
            std::unique_ptr<QNetworkReply> reply(nam->get(QNetworkRequest(QUrl(address))));
            if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
                return false;
            // Decoding the bytes shows that the picture itself arrived and not just some reply
            // without an error.
            return reply->error() == QNetworkReply::NoError && !QImage::fromData(reply->readAll()).isNull();
        }
        // The avatar: an Image of the engine, as the frame shows it.
        QQmlEngine engine;
        // Installed before any QML is loaded, so the Image's request already goes through the
        // guard.
        QuestionHtml::installNetworkGuard(&engine, router());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { asynchronous: true }", QUrl());
        std::unique_ptr<QObject> image(component.create());
        if (!image)
            return false;
        image->setProperty("source", QUrl(address));
        // Image.Null is 0, Ready 1, Loading 2 and Error 3: the wait ends at 1 or 3.
        if (!QTest::qWaitFor([&] { return image->property("status").toInt() >= 1 && image->property("status").toInt() != 2; }, 10000))
            return false;
        return image->property("status").toInt() == 1; // Image.Ready
    }

private slots:
    void initTestCase()
    {
        fixture::makeBank(m_banks.filePath(QStringLiteral("questions_101.db")), QStringLiteral("bank101"), 20);
        QVERIFY(QDir(m_banks.path()).mkpath(QStringLiteral("pictures")));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(m_banks.filePath(QStringLiteral("pictures/p.png"))));
        QVERIFY(m_service.start({QStringLiteral("--banks"), m_banks.path()}));
        m_port = quint16(QUrl(m_service.baseUrl()).port());
        qputenv("QUORVEL_SERVICE_URL", m_service.baseUrl().toUtf8());
        // Comes after m_port is set, since the router holds a copy of the port.
        QuestionDatabaseProvider::db().setNetworkRouter(router());
        QuestionDatabaseProvider::db().setTickerInterval(20);
        QuestionDatabaseProvider::db().linkAccount(std::make_shared<FixedExamLink>(kExam));
    }

    void init()
    {
        // Forgets the requests of the previous row; the host checks look at everything recorded
        // since.
        m_service.reset();
        // A fresh root for each row: an archive or build number left by an earlier download would
        // falsify the checks at the end.
        m_root = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_root->path());
        Preferences::resetShared();
        QuestionDatabaseProvider::db().closeDatabase();
    }
    // Runs after a failed row too, so the database is closed before init() replaces the directory.
    void cleanup() { QuestionDatabaseProvider::db().closeDatabase(); }

    void oneRuleForEveryStep_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("servedBy"); // the host the file comes from; empty: refused
        // The target is percent-encoded so that its own "?" and "=" stay inside the value. Nested
        // calls encode again, "?" becoming "%3F" and then "%253F", and each redirect takes one
        // layer off.
        const auto moved = [](const QString &from, const QString &to) {
            return from + QStringLiteral("/files/moved?to=") + QString::fromLatin1(QUrl::toPercentEncoding(to));
        };
        const QString files = QStringLiteral("https://files.example.com");
        const QString localHost = local().mid(int(qstrlen("http://")));
        for (const QString &target : {QStringLiteral("bank"), QStringLiteral("picture"), QStringLiteral("avatar")}) {
            const QString file = target == QLatin1String("bank") ? kBankFile : kPicture;
            // Starts the row with its target and returns it, so that each line below adds the two
            // remaining columns. Eight rows for three targets make 24.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(target + QStringLiteral(": ") + QLatin1String(name))) << target;
            };
            row("same host over https") << moved(files, files + file) << "files.example.com";
            row("a relative redirect") << moved(files, file) << "files.example.com";
            row("another host over https") << moved(files, "https://cdn.example.net" + file) << "cdn.example.net";
            row("plain http to the local service") << moved(files, local() + file) << localHost;
            // Begins at the local service, where plain http is allowed, so the refusal can only
            // come from the redirect.
            row("plain http to a foreign host") << moved(local(), "http://trap.example.org" + file) << "";
            row("three redirects") << moved(files, moved(files, moved(files, files + file))) << "files.example.com";
            // One layer more than the row above: the fourth redirect is not followed and the file
            // is not asked for.
            row("a fourth redirect") << moved(files, moved(files, moved(files, moved(files, files + file)))) << "";
            row("plain http to a foreign host first") << "http://trap.example.org" + file << "";
        }
    }
    void oneRuleForEveryStep()
    {
        QFETCH(QString, target);
        QFETCH(QString, address);
        QFETCH(QString, servedBy);
        const QString file = target == QLatin1String("bank") ? kBankFile : kPicture;

        QCOMPARE(fetch(target, address), !servedBy.isEmpty());
        const QStringList asked = everyHost();
        QVERIFY2(!asked.contains(QStringLiteral("trap.example.org")), qPrintable(asked.join(' ')));
        // For a refused row the file's path must not have been requested from any host; otherwise
        // exactly once, from the expected one.
        QCOMPARE(hostsAsked(file), servedBy.isEmpty() ? QStringList() : QStringList{servedBy});
        if (target == QLatin1String("bank")) {
            // The build number is stored when the download succeeds; after a refusal the key is
            // absent and reads as 0.
            QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)).value_or(0),
                     servedBy.isEmpty() ? 0 : 2);
            // No partial archive may stay behind, whether the download succeeded or was refused.
            QVERIFY(!QFile::exists(QuestionDatabaseProvider::archivePath(kExam) + ".new"));
        }
    }
};

// The avatar's Image needs a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TstFetchRedirects)
#include "tst_fetch_redirects.moc"
