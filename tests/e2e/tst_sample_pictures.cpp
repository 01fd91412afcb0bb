// The sample banks' pictures as a client meets them: the bank the local service hands out names
// every picture by the service's own address, each of those addresses answers an image, and the
// bank file on disk keeps service-relative paths only.
#include "devservice_process.h"

#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

namespace {

// Starts the local service on the built sample banks and follows one bank as a client gets it:
// asks for the exam's record, downloads the gzipped file it names, unpacks it into a scratch
// folder, reads the picture addresses from its tables and downloads those too. fetch(), gunzip()
// and pictureSources() are the steps of that path. sampleFileKeepsServicePaths() skips the service
// and reads the bank files in the samples folder, while onlyPicturesAreServed() asks the service
// for paths it must refuse.
struct Fetched
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Blocks on a local event loop until the reply finishes or ten seconds pass. A request that got no
// response has no status code, so status is 0 and the callers' checks for 200 or 404 fail instead
// of hanging.
Fetched fetch(const QString &url)
{
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f;
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    f.body = reply->readAll();
    reply->deleteLater();
    return f;
}

QByteArray gunzip(const QByteArray &gz)
{
    z_stream zs{};
    // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer instead of a zlib one.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return {};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.constData()));
    zs.avail_in = uInt(gz.size());
    QByteArray out;
    char buf[1 << 16];
    int rc = Z_OK;
    // Each pass offers the whole 64 KiB buffer again and appends the part inflate filled. Input
    // that is cut short or damaged ends the loop with another code than Z_STREAM_END, and the
    // caller then gets an empty array rather than half a bank.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Every picture address in the bank's question texts, analyses and options.
QStringList pictureSources(const QString &bankPath)
{
    SqliteDatabase db(bankPath, SqliteDatabase::Mode::ReadOnly);
    static const QRegularExpression src(QStringLiteral("<img[^>]*\\bsrc=\"([^\"]*)\""));
    // Addresses are kept as often as they occur, so a picture used in two texts is listed twice.
    QStringList out;
    for (const char *sql : {"select content from app_question", "select analysisText from app_question",
                            "select content from app_option"}) {
        auto st = db.prepare(QString::fromLatin1(sql));
        while (st.step())
            for (auto it = src.globalMatch(st.text(0)); it.hasNext();)
                out << it.next().captured(1);
    }
    return out;
}

QString samplesDir() { return qEnvironmentVariable("QUORVEL_BUILD_DIR") + QStringLiteral("/samples"); }

} // namespace

class TestSamplePictures : public QObject
{
    Q_OBJECT

    DevServiceProcess service;
    QTemporaryDir scratch;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(samplesDir() + QStringLiteral("/questions_101.db")), "sample banks are built");
        QVERIFY(scratch.isValid());
        QVERIFY(service.start({QStringLiteral("--banks"), samplesDir()}));
    }

    void servedBankLoadsItsPicturesFromTheService_data()
    {
        QTest::addColumn<int>("examId");
        QTest::newRow("一级建造师") << 101;
        QTest::newRow("二级建造师") << 102;
    }
    void servedBankLoadsItsPicturesFromTheService()
    {
        QFETCH(int, examId);
        const auto record = service.control(QStringLiteral("GET"), QStringLiteral("/api/qmr_exam_gz_file_v2?examId=%1").arg(examId));
        QCOMPARE(record.value("code", -1), 0);
        const QString url = QString::fromStdString(record["data"].value("aliPath", std::string()));
        const Fetched file = fetch(url);
        QCOMPARE(file.status, 200);
        const QByteArray bank = gunzip(file.body);
        // An empty array from a failed gunzip() stops here too, before a broken file is written
        // and opened.
        QVERIFY(bank.startsWith("SQLite format 3"));
        const QString path = scratch.filePath(QStringLiteral("served_%1.db").arg(examId));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bank);
        // Closing flushes the buffered bytes, so that SQLite opens the complete file below.
        out.close();

        const QStringList sources = pictureSources(path);
        // Without a minimum, a bank with no pictures would pass the loops below unchecked.
        QVERIFY(sources.size() >= 5);
        const QString prefix = service.baseUrl() + QStringLiteral("/files/pictures/");
        QSet<QString> distinct;
        for (const QString &s : sources) {
            QVERIFY2(s.startsWith(prefix), qPrintable(s));
            distinct.insert(s);
        }
        // Repeated addresses were folded into the set, so one download per picture is enough.
        for (const QString &s : distinct) {
            const Fetched picture = fetch(s);
            QCOMPARE(picture.status, 200);
            const bool jpeg = s.endsWith(QLatin1String(".jpg"));
            QCOMPARE(picture.contentType, jpeg ? QByteArray("image/jpeg") : QByteArray("image/png"));
            // The leading bytes must agree with the extension as well: the content type alone is
            // just what the service says about the file.
            QVERIFY(jpeg ? picture.body.startsWith("\xff\xd8\xff") : picture.body.startsWith("\x89PNG\r\n\x1a\n"));
            const QImage image = QImage::fromData(picture.body);
            QVERIFY2(!image.isNull() && image.width() > 100, qPrintable(s));
        }
    }

    // The file on disk (read directly by tests and tools) names pictures relative to the
    // service host, and every one of them is among the drawn pictures.
    void sampleFileKeepsServicePaths()
    {
        for (int examId : {101, 102}) {
            const QStringList sources = pictureSources(samplesDir() + QStringLiteral("/questions_%1.db").arg(examId));
            QVERIFY(!sources.isEmpty());
            for (const QString &s : sources) {
                QVERIFY2(s.startsWith(QLatin1String("/files/pictures/")), qPrintable(s));
                // The prefix "/files/pictures/" is 16 characters long, so mid(16) leaves the file
                // name: "/files/pictures/a.png" gives "a.png".
                QVERIFY2(QFile::exists(samplesDir() + QStringLiteral("/pictures/") + s.mid(16)), qPrintable(s));
            }
        }
    }

    void onlyPicturesAreServed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing picture") << "/files/pictures/missing.png";
        QTest::newRow("other extension") << "/files/pictures/network_plan.gif";
        // The samples folder holds questions_101.db right above pictures, so this path and the
        // encoded one below aim at a file that exists.
        QTest::newRow("parent folder") << "/files/pictures/../questions_101.db";
        QTest::newRow("encoded parent folder") << "/files/pictures/%2e%2e%2fquestions_101.db";
        QTest::newRow("folder itself") << "/files/pictures/";
    }
    void onlyPicturesAreServed()
    {
        QFETCH(QString, path);
        const Fetched f = fetch(service.baseUrl() + path);
        // A request that times out has status 0, so a silent service does not count as a refusal.
        QCOMPARE(f.status, 404);
        QVERIFY(!f.body.startsWith("SQLite"));
    }
};

QTEST_MAIN(TestSamplePictures)
#include "tst_sample_pictures.moc"
