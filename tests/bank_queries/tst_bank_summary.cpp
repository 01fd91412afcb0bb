// The bank's summary is read once per bank and kept; these cases change the bank under it and
// check that the next read sees the change: another file put in the bank's place and opened
// again, a write by another connection, a write by the same connection. A summary read ahead on
// a worker is the one read in place, belongs to its own bank only, and is not taken once the
// bank changed.
#include "bank/query/bank_summary.h"
#include "bank_shape.h"
#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Category 7001: rows 11 (question 901, sort 2) and 12 (question 902, sort 1), filed under
// chapter 30 in that order; row 13 (question 903) is a past-paper question of paper 612.
void writeBank(const QString &path, int extraRows)
{
    QFile::remove(path);
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadWriteCreate);
    db.exec(QString::fromUtf8(BankShape::tables()));
    db.exec(QStringLiteral(
        "INSERT INTO app_paper (id, categoryId, type, name, total) VALUES (612, 7001, 3, '真题', 1);"
        "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort) VALUES"
        " (11, 901, 1, 0, 7001, 1, 0, 0, 2), (12, 902, 2, 0, 7001, 1, 0, 1, 1), (13, 903, 3, 0, 7001, 1, 1, 0, 3);"
        "INSERT INTO app_topic_question (questionId, chapterId) VALUES (11, 30), (12, 30);"
        "INSERT INTO app_paper_question (paperId, questionId) VALUES (612, 13);"));
    for (int i = 0; i < extraRows; ++i)
        db.exec(QStringLiteral("INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong,"
                               " type, sort) VALUES (%1, %2, 0, 0, 7001, 1, 0, 3, 0);"
                               "INSERT INTO app_topic_question (questionId, chapterId) VALUES (%1, 30);")
                    .arg(100 + i)
                    .arg(1000 + i));
}

// The question ids of the category's pool, in the bank's order, and of chapter 30's filings.
QString poolOf(SqliteDatabase &db)
{
    const auto summary = BankSummary::of(db);
    QStringList out;
    if (const auto *rows = summary->firstPerQuestion(7001))
        for (quint32 i : *rows)
            out << QString::number(summary->questions()[i].questionId);
    out << QStringLiteral("|");
    if (const auto *rows = summary->filedUnder(30))
        for (quint32 i : *rows)
            out << QString::number(summary->questions()[i].questionId);
    return out.join(QLatin1Char(' '));
}

// Rows of every shape the summary sorts out, in two categories: question ids out of row order
// and shared by two rows (11 and 15), a level and a com of NULL, a past-paper question (13,
// paper 612) and one linked to a mock paper only (14, paper 613), a heading (16), a child (17)
// and an inactive row (18); a chapter with a filing filed twice, the heading's filing and the
// filing of a missing row; a link to a missing paper. With farOff, a row whose id lies far from
// the others and whose type far from theirs (9000000, question 899, type 5000, filed under 31).
void writeAwkwardBank(const QString &path, bool farOff)
{
    QFile::remove(path);
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadWriteCreate);
    db.exec(QString::fromUtf8(BankShape::tables()));
    db.exec(QStringLiteral(
        "INSERT INTO app_paper (id, categoryId, type, name, total) VALUES (612, 7001, 3, '真题', 1), (613, 7001, 4, '模考', 1);"
        "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort, level, com,"
        " success) VALUES (11, 901, 1, 0, 7001, 1, 0, 0, 2, 1, 5, 3), (12, 902, 2, 0, 7001, 1, 0, 1, 1, NULL, NULL, 0),"
        " (13, 903, 3, 0, 7001, 1, 1, 0, 3, 2, 0, 0), (14, 904, 4, 0, 7001, 1, 1, 1, 3, 2, 0, 0),"
        " (15, 901, 5, 0, 7001, 1, 2, 3, 0, 3, 1, 1), (16, 905, 6, 0, 7001, 1, 0, -1, 0, NULL, 0, 0),"
        " (17, 906, 7, 11, 7001, 1, 0, 0, 0, NULL, 0, 0), (18, 907, 8, 0, 7001, 0, 0, 0, 0, NULL, 0, 0),"
        " (19, 900, 9, 0, 7002, 1, 0, 4, 5, 1, 2, 2);"
        "INSERT INTO app_topic_question (questionId, chapterId) VALUES (11, 30), (12, 30), (11, 30), (99, 30), (16, 30),"
        " (19, 31), (15, 31);"
        "INSERT INTO app_paper_question (paperId, questionId) VALUES (613, 14), (612, 13), (612, 11), (614, 12);"));
    if (farOff)
        db.exec(QStringLiteral(
            "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort) VALUES"
            " (9000000, 899, 10, 0, 7002, 1, 0, 5000, 4);"
            "INSERT INTO app_topic_question (questionId, chapterId) VALUES (9000000, 31);"));
}

// Everything a summary holds, as text: its questions and every list it keeps of the categories
// and chapters given.
QString contentsOf(const BankSummary &s, const QList<qint64> &categories, const QList<qint64> &chapters)
{
    QStringList out;
    for (const BankSummary::Question &q : s.questions())
        out << QStringLiteral("%1:%2/%3 t%4%5 l%6%7 b%8 c%9 s%10 o%11 p%12%13 pp%14%15 ch%16%17")
                   .arg(q.rowId).arg(q.questionId).arg(q.idPlace).arg(q.type).arg(q.hasType).arg(q.level)
                   .arg(q.hasLevel).arg(q.belong).arg(q.com).arg(q.success).arg(q.sort).arg(q.firstPaper)
                   .arg(q.hasPaper).arg(q.firstPastPaper).arg(q.hasPastPaper).arg(q.firstChapter).arg(q.hasChapter);
    out << QStringLiteral("ids %1").arg(s.distinctIds());
    const auto list = [&](const char *name, const std::vector<quint32> *rows) {
        QStringList items;
        if (rows)
            for (quint32 i : *rows)
                items << QString::number(s.questions()[i].rowId);
        out << QString::fromLatin1(name) + (rows ? QStringLiteral(": ") + items.join(QLatin1Char(' ')) : QStringLiteral(" none"));
    };
    for (qint64 c : categories) {
        list("bySort", s.bySort(c));
        list("first", s.firstPerQuestion(c));
        list("firstByType", s.firstPerQuestionByType(c));
        list("byQuestionId", s.byQuestionId(c));
    }
    for (qint64 c : chapters) {
        list("filedUnder", s.filedUnder(c));
        QStringList filed;
        if (const auto *f = s.filedQuestions(c))
            for (const BankSummary::FiledQuestion &q : *f)
                filed << QStringLiteral("%1/%2 t%3%4 b%5%6").arg(q.questionId).arg(q.idPlace).arg(q.type).arg(q.hasType)
                             .arg(q.belong).arg(q.hasQuestionId);
        out << QStringLiteral("filed: ") + filed.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('\n'));
}

// Holds a read ahead at one stage until released.
struct HeldRead
{
    explicit HeldRead(QByteArray at) : stage(std::move(at)) {}
    QByteArray stage;
    QSemaphore reached, go;
    BankSummary::ReadAheadHook hook()
    {
        return [this](const char *at) {
            if (stage == at) {
                reached.release();
                go.acquire();
            }
        };
    }
};

const QString kAddedRow = QStringLiteral("INSERT INTO app_question (id, questionId, topicId, parentId, categoryId,"
                                         " status, belong, type, sort) VALUES (14, 904, 4, 0, 7001, 1, 0, 0, 0)");

} // namespace

class TestBankSummary : public QObject
{
    Q_OBJECT

private slots:
    void readsTheBank()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        writeBank(path, 0);
        SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
        QCOMPARE(poolOf(db), QStringLiteral("902 901 903 | 901 902"));
        const auto summary = BankSummary::of(db);
        QCOMPARE(BankSummary::of(db).get(), summary.get()); // kept while the bank stays as it was
        const BankSummary::Question &past = summary->questions()[2];
        QCOMPARE(past.questionId, 903);
        QVERIFY(past.hasPastPaper);
        QCOMPARE(past.firstPastPaper, 612);
    }

    // Question ids out of row order, one of them on two rows: the two rows share a place, the
    // others have places of their own below distinctIds(), and a chapter's filed questions
    // follow its filings.
    void placesQuestionIds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_71.db"));
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::ReadWriteCreate);
            db.exec(QString::fromUtf8(BankShape::tables()));
            db.exec(QStringLiteral(
                "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort) VALUES"
                " (21, 905, 1, 0, 7001, 1, 0, 0, 1), (22, 903, 2, 0, 7001, 1, 2, 1, 2), (23, 905, 3, 0, 7002, 1, 0, 3, 3),"
                " (24, 904, 4, 0, 7001, 1, 0, 4, 4);"
                "INSERT INTO app_topic_question (questionId, chapterId) VALUES (23, 40), (21, 40), (22, 40), (99, 40);"));
        }
        SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
        const auto summary = BankSummary::of(db);
        const auto &q = summary->questions();
        QCOMPARE(q.size(), size_t(4));
        QCOMPARE(summary->distinctIds(), 3u);
        QCOMPARE(q[0].idPlace, q[2].idPlace);
        QSet<quint32> places;
        for (const BankSummary::Question &row : q) {
            QVERIFY(row.idPlace < summary->distinctIds());
            places.insert(row.idPlace);
        }
        QCOMPARE(places.size(), 3);

        const std::vector<quint32> *rows = summary->filedUnder(40);
        const std::vector<BankSummary::FiledQuestion> *filed = summary->filedQuestions(40);
        QVERIFY(rows && filed);
        QCOMPARE(filed->size(), rows->size()); // the filing of a row that is no question is in neither
        QCOMPARE(rows->size(), size_t(3));
        for (size_t i = 0; i < rows->size(); ++i) {
            const BankSummary::Question &row = q[(*rows)[i]];
            const BankSummary::FiledQuestion &f = (*filed)[i];
            QCOMPARE(f.questionId, row.questionId);
            QCOMPARE(f.idPlace, row.idPlace);
            QCOMPARE(f.belong, row.belong);
            QCOMPARE(f.hasType, row.hasType);
            QCOMPARE(f.type, row.type);
        }
        QCOMPARE((*filed)[0].questionId, 905);
        QCOMPARE((*filed)[0].type, 3);
        QCOMPARE((*filed)[2].belong, qint8(2));
        QVERIFY(!summary->filedQuestions(41));
    }

    void seesAChangedBank_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("another file in its place, opened again") << 0;
        QTest::newRow("written by another connection") << 1;
        QTest::newRow("written by the same connection") << 2;
    }
    void seesAChangedBank()
    {
        QFETCH(int, change);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        writeBank(path, 0);
        auto db = std::make_unique<SqliteDatabase>(path, change == 2 ? SqliteDatabase::Mode::ReadWrite
                                                                     : SqliteDatabase::Mode::ReadOnly);
        QCOMPARE(poolOf(*db), QStringLiteral("902 901 903 | 901 902"));
        const QString added = QStringLiteral("INSERT INTO app_question (id, questionId, topicId, parentId, categoryId,"
                                             " status, belong, type, sort) VALUES (14, 904, 4, 0, 7001, 1, 0, 0, 0)");
        switch (change) {
        case 0: {
            db.reset();
            // Written beside it and renamed into place, as an update installs a bank.
            const QString next = dir.filePath(QStringLiteral("next.db"));
            writeBank(next, 1);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(next, path));
            db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadOnly);
            QCOMPARE(poolOf(*db), QStringLiteral("1000 902 901 903 | 901 902 1000"));
            return;
        }
        case 1: {
            SqliteDatabase writer(path, SqliteDatabase::Mode::ReadWrite);
            writer.exec(added);
            break;
        }
        default:
            db->exec(added);
            break;
        }
        QCOMPARE(poolOf(*db), QStringLiteral("904 902 901 903 | 901 902"));
    }

    // The worker's summary is the one a read in place makes, and the first use takes it; both
    // hold the lists of the fixture's rows (written out by hand).
    void aSummaryReadAheadIsTheOneReadInPlace_data()
    {
        QTest::addColumn<bool>("farOff");
        QTest::addColumn<QString>("lists");
        QTest::newRow("row ids close together")
            << false
            << QStringLiteral("bySort: 15 12 11 13 14|first: 15 12 13|firstByType: 13 12 15|byQuestionId: 11 15 12 13 14|"
                              "bySort: 19|first: 19|firstByType: 19|byQuestionId: 19|"
                              "bySort none|first none|firstByType none|byQuestionId none|"
                              "filedUnder: 11 12 11|filed: 901/1 t01 b01 902/2 t11 b01 901/1 t01 b01|"
                              "filedUnder: 19 15|filed: 900/0 t41 b01 901/1 t31 b21|filedUnder none|filed: ");
        QTest::newRow("one row id and one type far off")
            << true
            << QStringLiteral("bySort: 15 12 11 13 14|first: 15 12 13|firstByType: 13 12 15|byQuestionId: 11 15 12 13 14|"
                              "bySort: 9000000 19|first: 9000000 19|firstByType: 19 9000000|byQuestionId: 9000000 19|"
                              "bySort none|first none|firstByType none|byQuestionId none|"
                              "filedUnder: 11 12 11|filed: 901/2 t01 b01 902/3 t11 b01 901/2 t01 b01|"
                              "filedUnder: 19 15 9000000|filed: 900/1 t41 b01 901/2 t31 b21 899/0 t50001 b01|"
                              "filedUnder none|filed: ");
    }
    void aSummaryReadAheadIsTheOneReadInPlace()
    {
        QFETCH(bool, farOff);
        QFETCH(QString, lists);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_72.db"));
        writeAwkwardBank(path, farOff);
        SqliteDatabase ahead(path, SqliteDatabase::Mode::ReadOnly);
        const auto reading = BankSummary::readAhead(ahead);
        QVERIFY(reading);
        const auto read = reading->wait();
        QVERIFY(read);
        QCOMPARE(BankSummary::of(ahead).get(), read.get());

        SqliteDatabase inPlace(path, SqliteDatabase::Mode::ReadOnly); // another connection: read anew
        const auto direct = BankSummary::of(inPlace);
        QVERIFY(direct.get() != read.get());
        const QList<qint64> categories{7001, 7002, 7003}, chapters{30, 31, 32};
        const QString contents = contentsOf(*direct, categories, chapters);
        QCOMPARE(contentsOf(*read, categories, chapters), contents);
        QCOMPARE(contents.section(QLatin1Char('\n'), farOff ? 8 : 7).replace(QLatin1Char('\n'), QLatin1Char('|')), lists);
        QCOMPARE(direct->distinctIds(), farOff ? 6u : 5u);
        // 12: linked to a missing paper only; 14: to a mock paper only; 15 and 19: filed under 31.
        const auto &q = direct->questions();
        QCOMPARE(contents.section(QLatin1Char('\n'), 1, 1).section(QLatin1Char(' '), 7), QStringLiteral("p6141 pp00 ch301"));
        QCOMPARE(contents.section(QLatin1Char('\n'), 3, 3).section(QLatin1Char(' '), 7), QStringLiteral("p6131 pp00 ch00"));
        QCOMPARE(q[4].firstChapter, 31);
        QCOMPARE(q[5].firstChapter, 31);
    }

    // An exam switch while the old bank's summary is being read: the new bank gets its own, and
    // the old read, stopped by the close or ending after the switch, puts nothing in its place.
    void aBankSwitchedWhileReadingAheadGetsItsOwnSummary_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("the old read stopped") << true;
        QTest::newRow("the old read ending after the switch") << false;
    }
    void aBankSwitchedWhileReadingAheadGetsItsOwnSummary()
    {
        QFETCH(bool, stopped);
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("questions_70.db"));
        const QString second = dir.filePath(QStringLiteral("questions_71.db"));
        writeBank(first, 0);
        writeBank(second, 1);
        auto old = std::make_unique<SqliteDatabase>(first, SqliteDatabase::Mode::ReadOnly);
        HeldRead held(QByteArrayLiteral("opened"));
        auto oldRead = BankSummary::readAhead(*old, held.hook());
        QVERIFY(oldRead);
        held.reached.acquire();
        if (stopped)
            oldRead->stop();

        SqliteDatabase next(second, SqliteDatabase::Mode::ReadOnly);
        const auto nextRead = BankSummary::readAhead(next);
        QCOMPARE(poolOf(next), QStringLiteral("1000 902 901 903 | 901 902 1000"));
        const auto summary = BankSummary::of(next);

        held.go.release();
        const auto oldSummary = oldRead->wait();
        QCOMPARE(bool(oldSummary), !stopped);
        if (oldSummary)
            QCOMPARE(oldSummary->questions().size(), size_t(3));
        QCOMPARE(BankSummary::of(next).get(), summary.get());
        oldRead.reset(); // the old bank closes
        old.reset();
        QCOMPARE(BankSummary::of(next).get(), summary.get());
    }

    // A read ahead is not taken once the bank changed since it was started, even when the worker
    // read it before the change.
    void aBankChangedAfterTheReadAheadIsReadAgain_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QByteArray>("stage");
        QTest::newRow("written by another connection after the read") << 0 << QByteArray("read");
        QTest::newRow("written by another connection before the read") << 0 << QByteArray("opened");
        QTest::newRow("written by the same connection after the read") << 1 << QByteArray("read");
        QTest::newRow("schema changed after the read") << 2 << QByteArray("read");
    }
    void aBankChangedAfterTheReadAheadIsReadAgain()
    {
        QFETCH(int, change);
        QFETCH(QByteArray, stage);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        writeBank(path, 0);
        SqliteDatabase db(path, change == 1 ? SqliteDatabase::Mode::ReadWrite : SqliteDatabase::Mode::ReadOnly);
        HeldRead held(stage);
        const auto reading = BankSummary::readAhead(db, held.hook());
        QVERIFY(reading);
        held.reached.acquire();
        if (change == 1) {
            db.exec(kAddedRow);
        } else {
            SqliteDatabase writer(path, SqliteDatabase::Mode::ReadWrite);
            writer.exec(change == 0 ? kAddedRow : QStringLiteral("CREATE INDEX idx_question_sort ON app_question(sort)"));
        }
        held.go.release();
        const auto ahead = reading->wait();
        if (stage == "read")
            QVERIFY(ahead); // read before the change
        const auto summary = BankSummary::of(db);
        QVERIFY(summary.get() != ahead.get());
        QCOMPARE(poolOf(db), change == 2 ? QStringLiteral("902 901 903 | 901 902") : QStringLiteral("904 902 901 903 | 901 902"));
    }
};

QTEST_GUILESS_MAIN(TestBankSummary)
#include "tst_bank_summary.moc"
