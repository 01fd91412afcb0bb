// Parsing rules of the question-bank version record.
#include "bank/file/question_version_data.h"

#include <QtTest>

// Feeds QuestionVersionData::fromMap() one complete record, either whole or with a single key
// changed, then compares the fields or expects a VersionRecordError. full() is the common base, so
// a failing row points at the one key it changed. Strictness differs from key to key: clearHistory
// accepts a number written as text, while buildCode and size do not. Which download address is
// used follows from the encryptPath of the record.
class TstBankVersionRecord : public QObject
{
    Q_OBJECT

    static Json full()
    {
        // Parsed anew on every call, so a test may change its copy freely. Most numbers differ
        // from each other, which makes two mixed-up fields show.
        return Json::parse(R"({"examId": 101, "buildCode": 8, "releaseNotes": "新增章节", "releaseTips": "",
            "aliPath": "https://files.example.com/question_101.db.gz", "encryptPath": "https://files.example.com/e/question_101.db.gz",
            "forceUpdate": 1, "clearHistory": 3, "updatedCountChapter": 5, "updatedCountZTi": 12,
            "updatedCountExpand": 0, "size": 1234, "updated_at": "2024-05-03T08:30:00Z", "created_at": "2024-05-01T00:00:00Z"})");
    }

private slots:
    void readsEveryField()
    {
        const auto d = QuestionVersionData::fromMap(full());
        QCOMPARE(d.examId, 101);
        QCOMPARE(d.buildCode, 8);
        QCOMPARE(d.releaseNotes, QStringLiteral("新增章节"));
        QCOMPARE(d.aliPath, QStringLiteral("https://files.example.com/question_101.db.gz"));
        QVERIFY(d.isEncrypted());
        // With both addresses present the encrypted one wins over aliPath.
        QCOMPARE(d.sourceUrl(), d.encryptPath);
        QVERIFY(d.forceUpdate);
        QCOMPARE(d.clearHistory, 3);
        QCOMPARE(d.updatedCountChapter, 5);
        QCOMPARE(d.updatedCountZTi, 12);
        // Both sides are turned into local time, so the comparison holds in whatever zone the test
        // runs.
        QCOMPARE(d.updatedAt, QDateTime(QDate(2024, 5, 3), QTime(8, 30), Qt::UTC).toLocalTime());
        // Needs its own check, because QDateTime compares moments: a value left in UTC would pass
        // the line above.
        QCOMPARE(d.updatedAt.timeSpec(), Qt::LocalTime);
        // Read back from what it keeps.
        QCOMPARE(QuestionVersionData::fromMap(d.toMap()).buildCode, 8);
    }

    void lenientAndStrictKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text; "-" removes the key
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("check"); // what to compare after parsing
        QTest::addColumn<QString>("expected");

        // Text is accepted when it holds a number, but the key itself is required, as the two rows
        // below show.
        QTest::newRow("clearHistory as text") << "clearHistory" << R"("3")" << true << "clearHistory" << "3";
        QTest::newRow("clearHistory not a number") << "clearHistory" << R"("three")" << false << "" << "";
        QTest::newRow("clearHistory missing") << "clearHistory" << "-" << false << "" << "";
        QTest::newRow("no encryptPath") << "encryptPath" << "-" << true << "encryptPath" << "";
        // Just the number 1 forces an update. 2, the text "1" and a missing key all mean false,
        // without an error.
        QTest::newRow("forceUpdate 2") << "forceUpdate" << "2" << true << "forceUpdate" << "false";
        QTest::newRow("forceUpdate text 1") << "forceUpdate" << R"("1")" << true << "forceUpdate" << "false";
        QTest::newRow("forceUpdate missing") << "forceUpdate" << "-" << true << "forceUpdate" << "false";
        QTest::newRow("no release notes") << "releaseNotes" << "-" << true << "releaseNotes" << "";
        // A real without a fraction counts as an integer, so 9.0 gives 9, while 9.5 and the text
        // "9" are refused.
        QTest::newRow("buildCode integral real") << "buildCode" << "9.0" << true << "buildCode" << "9";
        QTest::newRow("buildCode as text") << "buildCode" << R"("9")" << false << "" << "";
        QTest::newRow("buildCode fraction") << "buildCode" << "9.5" << false << "" << "";
        QTest::newRow("no size") << "size" << "-" << false << "" << "";
        QTest::newRow("size as text") << "size" << R"("1234")" << false << "" << "";
        QTest::newRow("no aliPath") << "aliPath" << "-" << false << "" << "";
        QTest::newRow("aliPath a number") << "aliPath" << "5" << false << "" << "";
        // The key may be missing, yet a value of the wrong type is still an error and is not
        // treated as missing.
        QTest::newRow("releaseNotes a number") << "releaseNotes" << "5" << false << "" << "";
        QTest::newRow("bad updated_at") << "updated_at" << R"("yesterday")" << false << "" << "";
        // Carries no zone and is read as local time, so the hour stays 08:30 wherever the test
        // runs.
        QTest::newRow("updated_at with space") << "updated_at" << R"("2024-05-03 08:30:00")" << true << "updatedAt" << "2024-05-03 08:30";
        // Required although no test here reads a field made from it; the two counts below are
        // required as well.
        QTest::newRow("no created_at") << "created_at" << "-" << false << "" << "";
        QTest::newRow("no updatedCountExpand") << "updatedCountExpand" << "-" << false << "" << "";
        QTest::newRow("no updatedCountZTi") << "updatedCountZTi" << "-" << false << "" << "";
    }
    void lenientAndStrictKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, parses);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        Json map = full();
        // A lone "-" is not valid JSON, so it cannot be mistaken for a value.
        if (value == QLatin1String("-"))
            map.erase(key.toStdString());
        else
            map[key.toStdString()] = Json::parse(value.toStdString());
        // Rows that must fail end here, which is why their last two columns are never read.
        if (!parses) {
            QVERIFY_THROWS_EXCEPTION(VersionRecordError, QuestionVersionData::fromMap(map));
            return;
        }
        const auto d = QuestionVersionData::fromMap(map);
        // A new name in the check column needs its own branch below; without one, got stays empty
        // whatever was parsed.
        QString got;
        if (check == QLatin1String("clearHistory"))
            got = QString::number(d.clearHistory);
        else if (check == QLatin1String("encryptPath"))
            got = d.encryptPath;
        else if (check == QLatin1String("forceUpdate"))
            got = d.forceUpdate ? QStringLiteral("true") : QStringLiteral("false");
        else if (check == QLatin1String("releaseNotes"))
            got = d.releaseNotes;
        else if (check == QLatin1String("buildCode"))
            got = QString::number(d.buildCode);
        else if (check == QLatin1String("updatedAt"))
            got = d.updatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(got, expected);
    }

    void noEncryptPathMeansTheGzipFile()
    {
        Json map = full();
        map["encryptPath"] = "";
        const auto d = QuestionVersionData::fromMap(map);
        QVERIFY(!d.isEncrypted());
        // The other half of the choice tested in readsEveryField(): a record that is not encrypted
        // is fetched from aliPath.
        QCOMPARE(d.sourceUrl(), d.aliPath);
    }

    // Even a wrong outer type has to arrive as a VersionRecordError, so that callers need to catch
    // one type and not those of the JSON library.
    void notAMap() { QVERIFY_THROWS_EXCEPTION(VersionRecordError, QuestionVersionData::fromMap(Json::array())); }
};

QTEST_GUILESS_MAIN(TstBankVersionRecord)
#include "tst_bank_version_record.moc"
