// High-frequency sets: the set arithmetic, a build on the sample bank of exam 102, the order in
// which a chapter gives its questions (and questions of equal figures), a category too small for
// a set, and topping up sets made short, with a malformed stored entry.
#include "bank_shape.h"
#include "builder_fixture.h"
#include "progress_wiring.h"

#include "practice/builders/quality_sets.h"

#include <QTemporaryDir>

using namespace testsupport;

// A bank of one category written for a test: its chapters, then questions each filed under one
// chapter, all in one transaction committed by commit().
class ChapterBankWriter
{
public:
    ChapterBankWriter(const QString &file, qint64 category, const QString &chapterValues)
        : m_db(file, SqliteDatabase::Mode::ReadWriteCreate)
    {
        m_db.exec(QStringLiteral("BEGIN"));
        m_db.exec(QString::fromUtf8(BankShape::tables()));
        m_db.exec(QStringLiteral("INSERT INTO app_chapter (id, categoryId, name, parentId, parentIds, sort) VALUES ")
                  + chapterValues);
        m_question = m_db.prepare(QStringLiteral(
            "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort, level,"
            " content, analysisText, answerOption, com, success, score, videoUrl)"
            " VALUES (?, ?, ?, 0, %1, 1, 0, ?, ?, 1, '题干', NULL, 'A', ?, ?, 1, NULL)").arg(category));
        m_filing = m_db.prepare(QStringLiteral(
            "INSERT INTO app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId, topicName)"
            " VALUES (?, ?, ?, ?, NULL, NULL)"));
    }
    // Row `row` (sorted by its number, topic row + 10000) as question qid of the type, answered
    // com times and right success times, filed under the chapter by its name.
    void add(qint64 row, qint64 qid, int type, qint64 com, qint64 success, qint64 chapter, const QString &name)
    {
        m_question.reset();
        m_question.bind(1, std::int64_t(row)).bind(2, std::int64_t(qid)).bind(3, std::int64_t(row + 10000));
        m_question.bind(4, type).bind(5, std::int64_t(row)).bind(6, std::int64_t(com)).bind(7, std::int64_t(success));
        m_question.run();
        m_filing.reset();
        m_filing.bind(1, std::int64_t(row)).bind(2, std::int64_t(chapter)).bind(3, name).bind(4, QString::number(chapter));
        m_filing.run();
    }
    void commit() { m_db.exec(QStringLiteral("COMMIT")); }

private:
    SqliteDatabase m_db;
    SqliteStatement m_question, m_filing;
};

class TestQualitySets : public QObject
{
    Q_OBJECT

    static QStringList stored(const BuilderWorld &w, qint64 category)
    {
        return w.prefs.getStringList(QualitySets::prefKey(category)).value_or(QStringList{"<absent>"});
    }

private slots:
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
    }

    void arithmetic_data()
    {
        QTest::addColumn<qint64>("picked");
        QTest::addColumn<int>("sets");
        QTest::newRow("49 picks, no set") << qint64(49) << 0;
        QTest::newRow("50 picks, one set") << qint64(50) << 1;
        QTest::newRow("249 picks, two sets") << qint64(249) << 2;
        QTest::newRow("250 picks, three sets") << qint64(250) << 3;
        QTest::newRow("nothing picked") << qint64(0) << 0;
    }
    void arithmetic()
    {
        QFETCH(qint64, picked);
        QFETCH(int, sets);
        QCOMPARE(QualitySets::setCount(picked), sets);
    }

    void chapterShare_data()
    {
        QTest::addColumn<qint64>("candidates");
        QTest::addColumn<qint64>("filed");
        QTest::addColumn<qint64>("share");
        QTest::newRow("800 filed: 0.4") << qint64(30) << qint64(800) << qint64(12);
        QTest::newRow("1000 filed: still 0.4") << qint64(11) << qint64(1000) << qint64(5);
        QTest::newRow("1400 filed: 700/1400") << qint64(30) << qint64(1400) << qint64(15);
        QTest::newRow("1001 filed, exact ceiling") << qint64(143) << qint64(1001) << qint64(100);
        QTest::newRow("empty chapter") << qint64(0) << qint64(800) << qint64(0);
    }
    void chapterShare()
    {
        QFETCH(qint64, candidates);
        QFETCH(qint64, filed);
        QFETCH(qint64, share);
        QCOMPARE(QualitySets::chapterShare(candidates, filed), share);
    }

    void dealingIntoSets()
    {
        // 120 single-choice and 82 true/false questions into 2 sets: each set takes 60 and 41,
        // keeps the first 100; the true/false question taken but not kept stays for the next.
        QList<std::pair<qint64, int>> picked;
        for (int i = 0; i < 120; ++i)
            picked.append({1000 + i, 0});
        for (int i = 0; i < 82; ++i)
            picked.append({2000 + i, 3});
        const auto sets = QualitySets::splitIntoSets(picked, 2);
        QCOMPARE(sets.size(), 2);
        QList<qint64> first, second;
        for (int i = 0; i < 60; ++i)
            first << 1000 + i, second << 1060 + i;
        for (int i = 0; i < 40; ++i)
            first << 2000 + i, second << 2040 + i;
        QCOMPARE(sets[0], first);
        QCOMPARE(sets[1], second);

        // A set short of 100 borrows the first questions left, which a later set takes again.
        QList<std::pair<qint64, int>> few;
        for (int i = 0; i < 150; ++i)
            few.append({3000 + i, i < 140 ? 0 : 1});
        const auto short2 = QualitySets::splitIntoSets(few, 2);
        QCOMPARE(short2[0].size(), 100);
        QCOMPARE(short2[0].mid(0, 75), [] { QList<qint64> l; for (int i = 0; i < 70; ++i) l << 3000 + i; for (int i = 0; i < 5; ++i) l << 3140 + i; return l; }());
        QCOMPARE(short2[0][75], 3070); // borrowed
        QCOMPARE(short2[1].mid(0, 70), [] { QList<qint64> l; for (int i = 0; i < 70; ++i) l << 3070 + i; return l; }());
        QCOMPARE(short2[1].size(), 75);
    }

    void buildOnceThenKeep()
    {
        BuilderWorld w(102, 1021);
        QVERIFY(wait(QualitySets::generateQualityQuestionByCategory(1021, w.context())));
        const QList<QualitySet> sets = QualitySets::storedSets(w.prefs, 1021);
        QVERIFY(!sets.isEmpty());
        const QSet<qint64> category = [&] {
            const auto ids = w.column("select questionId from app_question where categoryId = 1021 and parentId = 0 and status = 1"
                                      " and type <> -1");
            return QSet<qint64>(ids.begin(), ids.end());
        }();
        // The subject's papers open every section with a heading, and chapters hold some: no
        // set holds one (the check below admits questions only).
        QVERIFY(w.count("select count(*) from app_question where categoryId = 1021 and type = -1") > 0);
        QSet<QString> uuids;
        QSet<qint64> all;
        for (const QualitySet &s : sets) {
            QCOMPARE(s.ids.size(), 100);
            QCOMPARE(QSet<qint64>(s.ids.begin(), s.ids.end()).size(), s.ids.size());
            for (qint64 id : s.ids)
                QVERIFY(category.contains(id));
            uuids.insert(s.uuid);
            all += QSet<qint64>(s.ids.begin(), s.ids.end());
        }
        QCOMPARE(uuids.size(), sets.size());
        // The sets come from S x 100 + S questions: apart from borrowing, each question once.
        QVERIFY(all.size() <= sets.size() * 101);
        QVERIFY(all.size() > (sets.size() - 1) * 100);
        // Entries are {"uuid", "ids"} in that order.
        QVERIFY(stored(w, 1021).first().startsWith("{\"uuid\":"));

        const QStringList before = stored(w, 1021);
        QVERIFY(wait(QualitySets::generateQualityQuestionByCategory(1021, w.context())));
        QCOMPARE(stored(w, 1021), before);
    }

    // Category 8001 of a bank written here, 180 single-choice questions of belong 0:
    //   chapter 81 常考章节: rows 1-150, question ids 5001-5150, answered (com) 1 to 150 times in
    //     that order; it holds more than 70 % of the questions, so it goes most answered first.
    //   chapter 82 小章节: rows 201-230, question ids 6001-6030, each answered 100 times, question
    //     6000 + j answered right (j * 17) mod 31 times (every count 1-30 once); more than 5
    //     questions, so it goes by right-answer ratio, lowest (hardest) first.
    // Each chapter gives 40 %: 60 and 12 questions; 72 picked make one set of 100, the rest drawn
    // at random after them.
    void chapterOrderOfTheirQuestions()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("questions_80.db"));
        {
            ChapterBankWriter bank(file, 8001, QStringLiteral("(81, 8001, '常考章节', 0, '81', 1), (82, 8001, '小章节', 0, '82', 2)"));
            for (int i = 1; i <= 150; ++i)
                bank.add(i, 5000 + i, 0, i, 0, 81, QStringLiteral("常考章节"));
            for (int j = 1; j <= 30; ++j)
                bank.add(200 + j, 6000 + j, 0, 100, (j * 17) % 31, 82, QStringLiteral("小章节"));
            bank.commit();
        }
        BuilderWorld w(file, 80, 8001);
        QVERIFY(wait(QualitySets::generateQualityQuestionByCategory(8001, w.context())));
        const QList<QualitySet> sets = QualitySets::storedSets(w.prefs, 8001);
        QCOMPARE(sets.size(), 1);
        QCOMPARE(sets[0].ids.size(), 100);

        QList<qint64> mostAnswered;
        for (qint64 id = 5150; id > 5090; --id)
            mostAnswered << id;
        QVERIFY2(sets[0].ids.mid(0, 60) == mostAnswered,
                 "a chapter holding more than 70 % of the questions gives its most answered ones first (5150 down to 5091)");
        const QList<qint64> hardest{6011, 6022, 6002, 6013, 6024, 6004, 6015, 6026, 6006, 6017, 6028, 6008};
        QVERIFY2(sets[0].ids.mid(60, 12) == hardest,
                 "a chapter of more than 5 questions gives its lowest right-answer ratio first");
    }

    // Category 8101 of a bank written here, question ids 5000 + row, sorted by row, every even
    // row single-choice (type 0) and every odd row multiple-choice (type 1), so the pool, ordered
    // by type, holds the even rows before the odd ones:
    //   chapter 91 大章节: rows 1-240, answered 5 times when the row is a multiple of 3, else
    //     twice; more than 70 % of the 260 questions, so most answered first, and the many equal
    //     counts keep the pool's order. It gives 40 %, 96 questions: the 80 answered 5 times (even
    //     rows 6-240, then odd rows 3-237), then even rows answered twice (2, 4, 8, ..., 46).
    //   chapter 92 小章节: rows 301-320, each answered 10 times, rows 301-305 right twice, the
    //     others 5 times, rows 319 and 320 never answered; lowest right-answer ratio first, equal
    //     ratios in pool order: 302, 304, 301, 303, 305, then 306, 308, 310.
    // 104 picked make one set; the first 101 are dealt, single-choice first, and the set keeps 100.
    void equalFiguresKeepThePoolOrder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("questions_81.db"));
        {
            ChapterBankWriter bank(file, 8101, QStringLiteral("(91, 8101, '大章节', 0, '91', 1), (92, 8101, '小章节', 0, '92', 2)"));
            for (int r = 1; r <= 240; ++r)
                bank.add(r, 5000 + r, int(r % 2), r % 3 == 0 ? 5 : 2, 1, 91, QStringLiteral("章节"));
            for (int r = 301; r <= 320; ++r)
                bank.add(r, 5000 + r, int(r % 2), r >= 319 ? 0 : 10, r <= 305 ? 2 : 5, 92, QStringLiteral("章节"));
            bank.commit();
        }
        BuilderWorld w(file, 81, 8101);
        QVERIFY(wait(QualitySets::generateQualityQuestionByCategory(8101, w.context())));
        const QList<QualitySet> sets = QualitySets::storedSets(w.prefs, 8101);
        QCOMPARE(sets.size(), 1);

        QList<qint64> expected;
        for (int r = 6; r <= 240; r += 6) // single-choice: chapter 91 answered 5 times
            expected << 5000 + r;
        for (int r : {2, 4, 8, 10, 14, 16, 20, 22, 26, 28, 32, 34, 38, 40, 44, 46}) // then twice
            expected << 5000 + r;
        expected << 5302 << 5304; // chapter 92
        for (int r = 3; r <= 237; r += 6) // multiple-choice: chapter 91 answered 5 times
            expected << 5000 + r;
        expected << 5301 << 5303; // chapter 92; its 305, the 101st, is not kept
        QCOMPARE(sets[0].ids, expected);
    }

    void tooFewQuestionsStoreNoSet()
    {
        // Subject 1022 with its hand-written questions only (the made ones, question ids from
        // 10250001 on, removed from a copy): too few for a set.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("questions_102.db"));
        QVERIFY(QFile::copy(sampleBankPath(102), copy));
        {
            SqliteDatabase rw(copy, SqliteDatabase::Mode::ReadWrite);
            rw.exec(QStringLiteral("delete from app_question where categoryId = 1022 and questionId >= 10250001"));
        }
        BuilderWorld w(102, 1022);
        w.bank = std::make_unique<SqliteDatabase>(copy, SqliteDatabase::Mode::ReadOnly);
        SqliteDatabase *small = w.bank.get();
        testsupport::changeProgressContext([&](ProgressContext &c) { c.bank = testsupport::bankFrom([small]() -> QCoro::Task<BankHandle> { co_return BankHandle::borrowing(*small); }); });
        // The headings of its chapters and papers stay; they are no questions.
        QCOMPARE(w.count("select count(*) from app_question where categoryId = 1022 and parentId = 0 and type <> -1"), 11);
        QVERIFY(w.count("select count(*) from app_question where categoryId = 1022 and type = -1") > 0);
        QVERIFY(wait(QualitySets::generateQualityQuestionByCategory(1022, w.context())));
        QCOMPARE(stored(w, 1022), QStringList());
        QVERIFY(wait(QualitySets::generateQualityQuestionByCategory(1022, w.context())));
        QCOMPARE(stored(w, 1022), QStringList());
    }

    void shortSetsAreToppedUpKeepingTheirIds()
    {
        BuilderWorld w(102, 1021);
        const auto belong1 = w.column("select questionId from app_question where categoryId = 1021 and parentId = 0 and belong = 1");
        const auto ordinary = w.column("select questionId from app_question where categoryId = 1021 and parentId = 0"
                                       " and status = 1 and belong in (0, 2) order by questionId");
        QVERIFY(ordinary.size() > 150);
        QList<QualitySet> sets{{"set-a", ordinary.mid(0, 60)}, {"set-b", ordinary.mid(60, 100)}, {"set-c", ordinary.mid(160, 30)}};
        QualitySets::storeSets(w.prefs, 1021, sets);
        QStringList texts = stored(w, 1021);
        texts.insert(1, QStringLiteral("{\"uuid\":7}"));
        w.prefs.setStringList(QualitySets::prefKey(1021), texts);

        QVERIFY(wait(QualitySets::generateQualityQuestionByCategory(1021, w.context())));
        const QStringList after = stored(w, 1021);
        QCOMPARE(after.size(), 4);
        QCOMPARE(after[1], QStringLiteral("{\"uuid\":7}")); // left as it was
        const QList<QualitySet> now = QualitySets::storedSets(w.prefs, 1021);
        QCOMPARE(now.size(), 3);
        QSet<qint64> seen;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(now[i].uuid, sets[i].uuid);
            QCOMPARE(now[i].ids.mid(0, sets[i].ids.size()), sets[i].ids);
            QCOMPARE(now[i].ids.size(), 100);
            for (qint64 id : now[i].ids) {
                QVERIFY2(!seen.contains(id), "an id in two sets");
                seen.insert(id);
                QVERIFY(!belong1.contains(id));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestQualitySets)
#include "tst_quality_sets.moc"
