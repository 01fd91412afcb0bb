// The bank's summary is read once per bank and kept; these cases change the bank under it and
// check that the next read sees the change: another file put in the bank's place and opened
// again, a write by another connection, a write by the same connection.
#include "bank/query/bank_summary.h"
#include "bank_shape.h"
#include "core/sqlite.h"

#include <QDir>
#include <QFile>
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
};

QTEST_GUILESS_MAIN(TestBankSummary)
#include "tst_bank_summary.moc"
