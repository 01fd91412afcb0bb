// The top-error set as the bank holds it: of the service's list only the active top-level
// questions of the category are kept (no heading), in the list's order, each once.
#include "bank_shape.h"
#include "catalogue/special/top_error_set.h"

#include <QTemporaryDir>
#include <QtTest>

// Each data row builds a new bank in its own temporary directory, asks for category 5's share of
// the ids and compares the whole list, so a wrong order fails as well as a wrong id.
class TstTopErrorFilter : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheCategorysQuestionsAreKept_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QList<qint64>>("kept");
        QTest::newRow("a question of the category") << QList<qint64>{100} << QList<qint64>{100};
        // Question 105 is on row 6 and 100 on row 1, so a result in table order would give 100,
        // 105 and fail.
        QTest::newRow("in the list's order") << QList<qint64>{105, 100} << QList<qint64>{105, 100};
        QTest::newRow("an id named twice is kept once") << QList<qint64>{100, 105, 100} << QList<qint64>{100, 105};
        QTest::newRow("a question on two rows is kept once") << QList<qint64>{106} << QList<qint64>{106};
        QTest::newRow("an inactive question is dropped") << QList<qint64>{101, 100} << QList<qint64>{100};
        QTest::newRow("a case question's child is dropped") << QList<qint64>{102} << QList<qint64>{};
        QTest::newRow("another category's question is dropped") << QList<qint64>{103} << QList<qint64>{};
        // 104 is active, top-level and in category 5; only its type -1 rules it out.
        QTest::newRow("a heading is dropped") << QList<qint64>{104} << QList<qint64>{};
        QTest::newRow("an id the bank lacks is dropped") << QList<qint64>{999, 100} << QList<qint64>{100};
    }
    void onlyTheCategorysQuestionsAreKept()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(QList<qint64>, kept);
        QTemporaryDir dir;
        // Declared after the directory, so the database is destroyed before the directory is
        // removed.
        SqliteDatabase bank(dir.filePath(QStringLiteral("questions.db")));
        bank.exec(QString::fromUtf8(BankShape::tables()));
        // Row ids 1-8; question 102 is a child of row 5, 103 of category 6, 104 a heading, 106 on two rows.
        bank.exec("INSERT INTO app_question (id, questionId, parentId, categoryId, status, type) VALUES"
                  " (1, 100, 0, 5, 1, 0), (2, 101, 0, 5, 0, 0), (3, 102, 5, 5, 1, 0), (4, 103, 0, 6, 1, 0),"
                  " (5, 104, 0, 5, 1, -1), (6, 105, 0, 5, 1, 1), (7, 106, 0, 5, 1, 0), (8, 106, 0, 5, 1, 0)");
        const QList<qint64> out = TopErrorSet::bankQuestions(bank, ids, 5);
        // The list comparison decides; the message gives only the size, so a pure order mistake
        // reports the expected count.
        QVERIFY2(out == kept, qPrintable(QStringLiteral("the top-error set keeps only the category's active top-level "
                                                        "questions, each once, in order; got %1 items")
                                             .arg(out.size())));
    }
};

QTEST_GUILESS_MAIN(TstTopErrorFilter)
#include "tst_top_error_filter.moc"
