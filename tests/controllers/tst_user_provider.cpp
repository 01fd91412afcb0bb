// The exam calendar's rules with a fixed clock, the stored province, and the picture pick with
// its HEIC conversion.
#include "manual_clock.h"
#include "core/account/heic_converter.h"
#include "core/account/user_provider.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <libheif/heif.h>

// Lets the calendar table hold JSON bodies as a column and hand them to QFETCH.
Q_DECLARE_METATYPE(Json)

namespace {
// 2026-12-15 14:30 local.
const QDateTime kNow(QDate(2026, 12, 15), QTime(14, 30));

// Milliseconds since the epoch for a local date and time, the form in which startTime is given.
// The time defaults to 09:00, which is earlier in the day than kNow.
qint64 ms(QDate d, QTime t = QTime(9, 0)) { return QDateTime(d, t).toMSecsSinceEpoch(); }

// Wraps the entries in the partner's envelope. Code 0 is an accepted reply; a row passes another
// code to have otherwise good entries ignored.
Json partner(Json entries, int code = 0)
{
    return Json{{"status", {{"code", code}}}, {"data", {{"eKTimeList", std::move(entries)}}}};
}
} // namespace

// The provider is a single shared instance, so a picker or clock set by one test stays in place
// for the next. Each test therefore installs what it needs before calling it.
class TstUserProvider : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        AppPaths::setRoot(m_dir.path());
        Preferences::resetShared();
    }

    void calendar_data()
    {
        // Each row gives the partner's reply, the exam's own dates and the expected outcome. The
        // partner's date wins when it is usable; otherwise the own dates are tried.
        QTest::addColumn<Json>("body");
        QTest::addColumn<QStringList>("examTimes");
        QTest::addColumn<QDate>("date"); // null: no date
        QTest::addColumn<int>("daysLeft");
        const QStringList own{QStringLiteral("2027-03-01")};
        // The type 1 entry is earlier but does not count. From 15 to 25 December makes 10 days.
        QTest::newRow("partner date in 10 days")
            << partner(Json::array({Json{{"type", "1"}, {"startTime", ms(QDate(2026, 12, 20))}},
                                    Json{{"type", "5"}, {"startTime", ms(QDate(2026, 12, 25))}}}))
            << own << QDate(2026, 12, 25) << 10;
        // 08:00 has already passed at 14:30, yet the date still counts: days are compared, not
        // times, which gives 0 days left.
        QTest::newRow("partner date today") << partner(Json::array({Json{{"type", "5"}, {"startTime", ms(QDate(2026, 12, 15), QTime(8, 0))}}}))
                                            << own << QDate(2026, 12, 15) << 0;
        // A partner date in the past is dropped in favour of 2027-03-01: 16 days to the end of
        // December, then 31, 28 and 1, which makes 76.
        QTest::newRow("partner date yesterday: own dates")
            << partner(Json::array({Json{{"type", "5"}, {"startTime", ms(QDate(2026, 12, 14))}}})) << own << QDate(2027, 3, 1) << 76;
        QTest::newRow("type as number does not match")
            << partner(Json::array({Json{{"type", 5}, {"startTime", ms(QDate(2026, 12, 25))}}})) << own << QDate(2027, 3, 1) << 76;
        // The first type 5 entry has no startTime. The search does not go on to the second, valid
        // one but falls back to the own dates.
        QTest::newRow("only the first type 5 entry counts")
            << partner(Json::array({Json{{"type", "5"}}, Json{{"type", "5"}, {"startTime", ms(QDate(2026, 12, 25))}}}))
            << own << QDate(2027, 3, 1) << 76;
        QTest::newRow("partner refused") << partner(Json::array({Json{{"type", "5"}, {"startTime", ms(QDate(2026, 12, 25))}}}), 3)
                                         << own << QDate(2027, 3, 1) << 76;
        QTest::newRow("no partner reply") << Json() << own << QDate(2027, 3, 1) << 76;
        // Only 18 and a half hours away, but the date is the next day, so it counts as 1.
        QTest::newRow("tomorrow 09:00 is one day")
            << Json() << QStringList{QStringLiteral("2026-12-16T09:00:00")} << QDate(2026, 12, 16) << 1;
        QTest::newRow("first future own date")
            << Json() << QStringList{QStringLiteral("2026-11-01"), QStringLiteral("2027-01-10"), QStringLiteral("2027-02-01")}
            << QDate(2027, 1, 10) << 26;
        // One year on, the dates become 2026-06-01, 2027-03-01 and 2027-04-01. The first is still
        // past, so the second is taken.
        QTest::newRow("all past: a year on")
            << Json() << QStringList{QStringLiteral("2025-06-01"), QStringLiteral("2026-03-01"), QStringLiteral("2026-04-01")}
            << QDate(2027, 3, 1) << 76;
        QTest::newRow("unreadable date skipped")
            << Json() << QStringList{QStringLiteral("明年三月"), QStringLiteral("2027-03-01")} << QDate(2027, 3, 1) << 76;
        QTest::newRow("no dates") << Json() << QStringList{} << QDate() << 0;
    }
    void calendar()
    {
        QFETCH(Json, body);
        QFETCH(QStringList, examTimes);
        QFETCH(QDate, date);
        QFETCH(int, daysLeft);
        // The time is passed in as an argument, so the expected day counts hold whenever the test
        // runs.
        ExamCalendarData cal = UserProvider::buildCalendar(body, examTimes, kNow);
        QCOMPARE(cal.examDate ? cal.examDate->date() : QDate(), date);
        QCOMPARE(cal.daysLeft, daysLeft);
    }

    void provinceDefaultAndFallback_data()
    {
        QTest::addColumn<QString>("stored"); // empty: none
        QTest::addColumn<QString>("title");
        QTest::newRow("none stored") << "" << "北京";
        QTest::newRow("stored") << R"({"name":"sh","title":"上海","code":310000,"zr_id":9})" << "上海";
        // Valid JSON, but code and zr_id are missing, so the record is rejected as a whole and its
        // title is not used.
        QTest::newRow("unreadable") << R"({"name":"sh","title":"上海"})" << "北京";
        QTest::newRow("no JSON") << "上海" << "北京";
    }
    void provinceDefaultAndFallback()
    {
        QFETCH(QString, stored);
        QFETCH(QString, title);
        // An empty column removes the key, because a missing entry and a stored empty string are
        // different cases.
        if (stored.isEmpty())
            Preferences::shared().remove(UserProvider::provinceKey);
        else
            Preferences::shared().setString(UserProvider::provinceKey, stored);
        UserProvider::instance().setClock(testsupport::wallClock([] { return kNow; }));
        testsupport::awaitTask(UserProvider::instance().initUserInstance()); // no current exam: no calendar request
        QCOMPARE(UserProvider::instance().province()->title, title);
        // Falling back also writes the default over what was stored, so the bad text is gone
        // afterwards. A readable record stays exactly as it was.
        QString expected = title == QStringLiteral("北京") ? QStringLiteral(R"({"name":"bj","title":"北京","code":110000,"zr_id":1})")
                                                           : stored;
        QCOMPARE(Preferences::shared().getString(UserProvider::provinceKey).value_or(QString()), expected);
        // Without an exam there is still a calendar object, only with no date in it; pages can
        // tell "none" from "not loaded yet".
        QVERIFY(UserProvider::instance().examCalendar());
        QVERIFY(!UserProvider::instance().examCalendar()->examDate);
    }

    void pictureWithoutHeicIsUsedAsItIs()
    {
        UserProvider::instance().setImagePicker([]() -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("/pictures/site.png");
        });
        QCOMPARE(testsupport::awaitTask(UserProvider::pickerImageFromGallery()), std::optional<QString>(QStringLiteral("/pictures/site.png")));
        UserProvider::instance().setImagePicker([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        QVERIFY(!testsupport::awaitTask(UserProvider::pickerImageFromGallery()));
        // A picker that throws must look like a pick without a result; the exception does not
        // reach the caller. The co_return after the throw is never reached, but it makes the
        // lambda a coroutine.
        UserProvider::instance().setImagePicker([]() -> QCoro::Task<std::optional<QString>> {
            throw std::runtime_error("picker broke");
            co_return std::nullopt;
        });
        QVERIFY(!testsupport::awaitTask(UserProvider::pickerImageFromGallery()));
        QVERIFY(HeicConverter::isHeicPath(QStringLiteral("/a/IMG_0001.HEIC")));
        QVERIFY(HeicConverter::isHeicPath(QStringLiteral("/a/b.heif")));
        // Only the file's own ending decides; a folder name that starts in a similar way does not.
        QVERIFY(!HeicConverter::isHeicPath(QStringLiteral("/a/.hello/b.png")));
    }

    void heicIsConvertedToJpeg()
    {
        // Write a small HEIC with libheif's encoder (when this machine has one).
        heif_encoder *encoder = nullptr;
        // Owns the context, so it is freed on every way out, including the return inside QSKIP.
        std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
        if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &encoder).code != heif_error_Ok)
            QSKIP("no HEVC encoder");
        heif_image *img = nullptr;
        heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
        heif_image_add_plane(img, heif_channel_interleaved, 64, 48, 8);
        // Rows may be padded, so pixels are addressed through the stride that libheif reports and
        // not through 64 * 3 = 192 bytes. Pixel (32, 24) starts at 24 * stride + 96.
        int stride = 0;
        uint8_t *p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                p[y * stride + x * 3] = 200;
                p[y * stride + x * 3 + 1] = 40;
                p[y * stride + x * 3 + 2] = 40;
            }
        // The encoded picture is kept in the context, which is why the encoder and the raw image
        // can be released before the file is written.
        heif_context_encode_image(ctx.get(), img, encoder, nullptr, nullptr);
        heif_encoder_release(encoder);
        heif_image_release(img);
        QString heic = m_dir.filePath(QStringLiteral("IMG_0001.HEIC"));
        QCOMPARE(heif_context_write_to_file(ctx.get(), QFile::encodeName(heic).constData()).code, heif_error_Ok);

        UserProvider::instance().setImagePicker([heic]() -> QCoro::Task<std::optional<QString>> { co_return heic; });
        auto path = testsupport::awaitTask(UserProvider::pickerImageFromGallery());
        QVERIFY(path);
        QVERIFY(path->endsWith(QStringLiteral(".jpg")));
        QImage jpeg(*path);
        QCOMPARE(jpeg.size(), QSize(64, 48));
        // HEVC and JPEG both lose detail, so the red value of 200 is only checked against a lower
        // bound.
        QVERIFY(qRed(jpeg.pixel(32, 24)) > 150);
        QFile::remove(*path);

        // A damaged HEIC is not converted; the file is used as it is.
        QString broken = m_dir.filePath(QStringLiteral("broken.heic"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        // Closing flushes the text to disk before the converter opens the file.
        f.close();
        QVERIFY(!HeicConverter::toJpeg(broken));
    }
};

QTEST_MAIN(TstUserProvider)
#include "tst_user_provider.moc"
