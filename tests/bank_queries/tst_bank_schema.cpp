// Every question bank we make (the generated sample and benchmark banks, the test fixtures)
// has the tables and columns of a bank file as the service ships it, and no others: a column
// added for our own convenience would let a statement pass here that fails on the service's
// files.
#include "../bank_file/bank_fixture.h"
#include "../progress_stores/store_fixture.h"
#include "hand_bank.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tables of a service bank file and their columns.
const QMap<QString, QStringList> &serviceColumns()
{
    static const QMap<QString, QStringList> columns{
        {QStringLiteral("app_question"),
         {"id", "questionId", "topicId", "parentId", "categoryId", "status", "belong", "type", "sort", "content",
          "analysisText", "answerOption", "level", "com", "success", "score", "videoUrl"}},
        {QStringLiteral("app_option"), {"id", "topicId", "seq", "content"}},
        {QStringLiteral("app_topic_question"),
         {"questionId", "chapterId", "chapterName", "chapterIds", "topicId", "topicName"}},
        {QStringLiteral("app_paper_question"), {"paperId", "questionId"}},
        {QStringLiteral("app_paper"),
         {"id", "categoryId", "examId", "type", "name", "remark", "paperYear", "com", "total", "answerTime", "paperScore",
          "paperPassScore", "level", "status", "groupList"}},
        {QStringLiteral("app_chapter"), {"id", "categoryId", "name", "parentId", "parentIds", "sort"}},
    };
    return columns;
}

QStringList sortedColumns(QStringList list)
{
    list.sort();
    return list;
}

// The bank's tables (SQLite's own statistics tables aside) with their columns, as pragma
// table_info lists them.
QMap<QString, QStringList> schemaOf(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
    QMap<QString, QStringList> out;
    QStringList tables;
    {
        auto st = db.prepare(QStringLiteral(
            "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name"));
        while (st.step())
            tables << st.text(0);
    }
    for (const QString &table : tables) {
        auto st = db.prepare(QStringLiteral("pragma table_info(\"%1\")").arg(table));
        QStringList columns;
        while (st.step())
            columns << st.text(1);
        out.insert(table, sortedColumns(columns));
    }
    return out;
}

} // namespace

class TestBankSchema : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // The file of the named bank, made for the test where it is not a build product.
    QString bankFile(const QString &kind)
    {
        const QDir build(qEnvironmentVariable("QUORVEL_BUILD_DIR"));
        if (kind == QLatin1String("sample 101"))
            return build.filePath(QStringLiteral("samples/questions_101.db"));
        if (kind == QLatin1String("sample 102"))
            return build.filePath(QStringLiteral("samples/questions_102.db"));
        if (kind == QLatin1String("benchmark bank")) {
            const QString path = dir.filePath(QStringLiteral("large.db"));
            QProcess p;
            p.start(QStringLiteral(QUORVEL_BANKGEN), {QStringLiteral("--large"), path, QStringLiteral("--questions"),
                                                      QStringLiteral("300")});
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return {};
            return path;
        }
        if (kind == QLatin1String("hand-written bank")) {
            const QString path = dir.filePath(QStringLiteral("hand.db"));
            HandBank::write(path);
            return path;
        }
        if (kind == QLatin1String("store bank")) {
            QTemporaryDir sub(dir.filePath(QStringLiteral("store-XXXXXX")));
            sub.setAutoRemove(false);
            testsupport::SmallBank bank(sub.path());
            return sub.filePath(QStringLiteral("questions_test.db"));
        }
        if (kind == QLatin1String("bank-file fixture")) {
            const QString path = dir.filePath(QStringLiteral("file.db"));
            fixture::makeBank(path, QStringLiteral("marker"), 5);
            return path;
        }
        return {};
    }

private slots:
    void bankHasTheServiceColumns_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"sample 101", "sample 102", "benchmark bank", "hand-written bank", "store bank",
                                 "bank-file fixture"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void bankHasTheServiceColumns()
    {
        QFETCH(QString, kind);
        QVERIFY(dir.isValid());
        const QString path = bankFile(kind);
        QVERIFY2(!path.isEmpty() && QFile::exists(path), qPrintable(kind));
        const QMap<QString, QStringList> schema = schemaOf(path);
        QCOMPARE(schema.keys(), serviceColumns().keys());
        for (auto it = serviceColumns().cbegin(); it != serviceColumns().cend(); ++it)
            QCOMPARE(schema.value(it.key()), sortedColumns(it.value()));
    }
};

QTEST_GUILESS_MAIN(TestBankSchema)
#include "tst_bank_schema.moc"
