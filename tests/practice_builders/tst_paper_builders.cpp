// Paper builders on the sample bank of exam 102 (category 1021): past paper 20103 lists single
// choice twice, promises more multiple-choice and true/false questions than it holds and has a
// fill-in group without questions; 20105 is a mock paper. The smart paper runs on layouts set
// in the test.
#include "../bank_queries/hand_bank.h"
#include "run_fixture.h"

#include "practice/builders/paper_builders.h"
#include "practice/run/practice_type.h"

using namespace testsupport;

namespace {

void setLayout(BuilderWorld &w, QList<PaperGroupData> groups, int answerTime = 0)
{
    w.editCategory(1021, [&](CategoryListData &c) {
        c.questionType.score = 100;
        c.questionType.total = 30;
        c.questionType.answerTime = answerTime;
        c.questionType.choiceType = 2;
        c.questionType.choiceScore = 0.5;
        c.questionType.groupList = groups;
    });
}

// Category 8001 of exam 80, each question at level 2 and in no other place: single choice
// 8101-8110 are past-paper questions of paper 700 (filed under no chapter), 8201-8210 are
// filed under chapter 80 (in no paper). Row ids are the question ids minus 8000.
void writeShareBank(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadWriteCreate);
    db.exec(QString::fromUtf8(BankShape::tables()));
    db.exec(QStringLiteral("INSERT INTO app_chapter (id, categoryId, name, parentId, parentIds, sort) VALUES"
                           " (80, 8001, '第一章', 0, '80', 1)"));
    db.exec(QStringLiteral("INSERT INTO app_paper (id, categoryId, examId, type, name, paperYear, total, status) VALUES"
                           " (700, 8001, 80, 3, '2023年真题', 2023, 10, 1)"));
    for (int k = 1; k <= 10; ++k) {
        for (int base : {8100, 8200})
            db.exec(QStringLiteral("INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong,"
                                   " type, sort, level, content, answerOption, score) VALUES"
                                   " (%1, %2, NULL, 0, 8001, 1, %3, 0, %1, 2, '题%2', 'A', 1)")
                        .arg(base - 8000 + k).arg(base + k).arg(base == 8100 ? 1 : 0));
        db.exec(QStringLiteral("INSERT INTO app_paper_question (paperId, questionId) VALUES (700, %1)").arg(100 + k));
        db.exec(QStringLiteral("INSERT INTO app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId,"
                               " topicName) VALUES (%1, 80, '第一章', '80', 1, '考点')").arg(200 + k));
    }
}

qint64 participants(const BuilderWorld &w, qint64 paper) { return w.prefs.getInt(PaperBuilders::participantKey(paper)).value_or(0); }

} // namespace

class TestPaperBuilders : public QObject
{
    Q_OBJECT

    // The paper's questions of one type in bank order, by plain SQL.
    static QList<qint64> paperQuestions(const RunWorld &w, qint64 paper, int type)
    {
        return w.column(QStringLiteral("select q.questionId from app_paper_question pq join app_question q on q.id = pq.questionId"
                                       " where pq.paperId = %1 and q.parentId = 0 and q.status = 1 and q.type = %2"
                                       " order by q.sort").arg(paper).arg(type));
    }

private slots:
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
        QVERIFY(QFile::exists(sampleBankPath(102)));
    }

    void pastPaperGroups()
    {
        RunWorld w(102, 1021);
        const QList<qint64> singles = paperQuestions(w, 20103, 0);
        const QList<qint64> multiples = paperQuestions(w, 20103, 1);
        const QList<qint64> trueFalse = paperQuestions(w, 20103, 3);
        QCOMPARE(singles.size(), 5);
        QVERIFY(multiples.size() < 10);
        QVERIFY(trueFalse.size() > 4);
        w.answer(Json{{"category_id", 1021}, {"paper_type", 3}, {"paper_id", 20103}, {"chapter_id", nullptr},
                      {"topic_id", multiples[0]}, {"result", 1}, {"checked", "A,C"}});

        QuestionHandler *run = w.take(PaperBuilders::getPaperData({20103, 1021, PracticeType::PastPaperPractice, false}, w.context()));
        QVERIFY(run);
        const QuestionDetailData &d = run->questionDetail();
        // Singles 3 of 3, multiples all it has of 10, the second singles group the 2 left,
        // fill-in none, true/false 4 of the 5.
        QCOMPARE(groupShape(d), (QStringList{"0:3", "1:" + QString::number(multiples.size()), "0:2", "4:0", "3:4"}));
        QCOMPARE(idsOf(d.groups[0].questionList), singles.mid(0, 3));
        QCOMPARE(idsOf(d.groups[2].questionList), singles.mid(3, 2));
        QCOMPARE(idsOf(d.groups[4].questionList), trueFalse.mid(0, 4));
        QCOMPARE(d.groups[1].questionTotal, 10);
        // Each question carries its group's score.
        const QList<double> scores{1, 2, 1, 2, 1};
        for (int g = 0; g < d.groups.size(); ++g)
            for (const QuestionListData &q : d.groups[g].questionList)
                QCOMPARE(q.score, scores[g]);
        QCOMPARE(d.type, 3);
        QVERIFY(!d.isZti);
        QCOMPARE(d.name, std::optional<QString>("2022年二级建造师《市政公用工程管理与实务》真题"));
        QCOMPARE(d.paperId, std::optional<qint64>(20103));
        QCOMPARE(d.categoryId, 1021);
        QCOMPARE(d.score, std::optional<double>(100));
        QCOMPARE(d.level, 3);
        QCOMPARE(d.answerTime, 240);
        // Practice restores the paper's earlier answer and keeps a record.
        int restored = 0;
        for (const QuestionListData &q : run->questionList())
            restored += q.hasResult ? 1 : 0;
        QCOMPARE(restored, 1);
        QCOMPARE(scalar(w.db(), "select count(*) from app_user_paper where uuid = 'run-1'").toInt(), 1);

        // The exam run of the same paper starts empty and keeps no record at its start.
        QuestionHandler *exam = w.take(PaperBuilders::getPaperData({20103, 1021, PracticeType::PastPaperExam, true}, w.context()));
        QVERIFY(exam);
        QVERIFY(exam->isExam());
        QCOMPARE(exam->questionDetail().type, 4);
        for (const QuestionListData &q : exam->questionList())
            QVERIFY(!q.hasResult);
        QCOMPARE(scalar(w.db(), "select count(*) from app_user_paper where uuid = 'run-2'").toInt(), 0);
        QCOMPARE(participants(w, 20103), 2);

        QCOMPARE(w.take(PaperBuilders::getPaperData({424242, 1021, 3, false}, w.context())), nullptr);
    }

    void mockPaperIsAnExamOfItsOwnType()
    {
        RunWorld w(102, 1021);
        PaperListData paper;
        paper.id = 20105;
        paper.categoryId = 1021;
        paper.name = QStringLiteral("考前密卷（一）");
        paper.paperScore = 100;
        paper.groupList = {layoutGroup(0, 10, 1), layoutGroup(1, 5, 2), layoutGroup(6, 2, 20)};
        w.prefs.setInt(PaperBuilders::participantKey(20105), 6000);

        QuestionHandler *run = w.take(PaperBuilders::getPaperWithPaperInfo({paper, 1021}, w.context()));
        QVERIFY(run);
        const QuestionDetailData &d = run->questionDetail();
        QCOMPARE(d.type, 17);
        QVERIFY(d.isZti);
        QVERIFY(run->isExam());
        // Figures the record lacks: level 2, 150 minutes; its total is the questions it holds.
        QCOMPARE(d.level, 2);
        QCOMPARE(d.answerTime, 150);
        QCOMPARE(d.total, std::optional<int>(10));
        QCOMPARE(groupShape(d), (QStringList{"0:10", "1:0", "6:0"}));
        QCOMPARE(idsOf(d.groups[0].questionList), paperQuestions(w, 20105, 0).mid(0, 10));
        QCOMPARE(participants(w, 20105), 6001);
        QCOMPARE(scalar(w.db(), "select count(*) from app_user_paper").toInt(), 0);
    }

    void caseChildrenShareTheirParentsScore()
    {
        RunWorld w(102, 1021);
        PaperListData paper;
        paper.id = 20101;
        paper.categoryId = 1021;
        paper.groupList = {layoutGroup(6, 4, 20)};
        QuestionHandler *run = w.take(PaperBuilders::getPaperWithPaperInfo({paper, 1021}, w.context()));
        QVERIFY(run);
        const auto &questions = run->questionDetail().groups[0].questionList;
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].score, 20.0);
        QVERIFY(!questions[0].subList.isEmpty());
        for (const QuestionListData &child : questions[0].subList)
            QCOMPARE(child.score, 20.0 / questions[0].subList.size());
    }

    // A paper group's score goes to each of its questions; a case question shares it among its
    // children: 405 of paper 612 has two active children.
    void caseChildrenShareTheGroupScore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(path);
        RunWorld w(path, 70, HandBank::kCategory);
        PaperListData paper;
        paper.id = 612;
        paper.categoryId = HandBank::kCategory;
        paper.groupList = {layoutGroup(0, 2, 1.5), layoutGroup(6, 4, 20)};
        QuestionHandler *run = w.take(PaperBuilders::getPaperWithPaperInfo({paper, HandBank::kCategory}, w.context()));
        QVERIFY(run);
        const QuestionDetailData &d = run->questionDetail();
        QCOMPARE(groupShape(d), (QStringList{"0:1", "6:1"}));
        QCOMPARE(d.groups[0].questionList[0].id, std::optional<qint64>(9101));
        QCOMPARE(d.groups[0].questionList[0].score, 1.5);
        const QuestionListData &caseQuestion = d.groups[1].questionList[0];
        QCOMPARE(caseQuestion.id, std::optional<qint64>(9105));
        QCOMPARE(caseQuestion.score, 20.0);
        QCOMPARE(caseQuestion.subList.size(), 2);
        QCOMPARE(caseQuestion.subList[0].id, std::optional<qint64>(9106));
        QCOMPARE(caseQuestion.subList[0].score, 10.0);
        QCOMPARE(caseQuestion.subList[1].id, std::optional<qint64>(9107));
        QCOMPARE(caseQuestion.subList[1].score, 10.0);
    }

    void pastPaperList()
    {
        RunWorld w(102, 1021);
        w.answer(Json{{"category_id", 1021}, {"paper_type", 3}, {"paper_id", 20103}, {"topic_id", 1}, {"data_id", 1}});
        w.answer(Json{{"category_id", 1021}, {"paper_type", 3}, {"paper_id", 20103}, {"topic_id", 2}, {"data_id", 2}});
        w.answer(Json{{"category_id", 1021}, {"paper_type", 4}, {"paper_id", 20103}, {"topic_id", 3}, {"data_id", 3}});
        insertRow(w.db(), "app_user_paper", Json{{"uuid", "exam-1"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"},
                                                 {"type", 4}, {"paper_id", 20103}, {"category_id", 1021}, {"last_score", 88},
                                                 {"success", 0}, {"error", 0}, {"complete_at", "2024-03-01"}});
        insertRow(w.db(), "app_user_paper", Json{{"uuid", "practice-1"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"},
                                                 {"type", 3}, {"paper_id", 20101}, {"category_id", 1021}, {"last_score", 50},
                                                 {"success", 0}, {"error", 0}, {"complete_at", "2024-03-01"}});
        w.prefs.setInt(PaperBuilders::participantKey(20102), 0);

        const QList<PaperListData> list = wait(PaperBuilders::getZTiData(1021, w.context()));
        QList<qint64> ids;
        for (const PaperListData &p : list)
            ids << p.id.value_or(-1);
        QCOMPARE(ids, (QList<qint64>{20101, 20103, 20102, 20104}));
        for (const PaperListData &p : list) {
            QCOMPARE(p.total, w.count(QStringLiteral("select count(*) from app_paper_question pq join app_question q on q.id ="
                                                     " pq.questionId where pq.paperId = %1 and q.parentId = 0 and q.status = 1"
                                                     " and q.type <> -1 and q.belong = 1").arg(*p.id)));
            QCOMPARE(p.doneCount, *p.id == 20103 ? 2 : 0);
            QVERIFY(p.com.value_or(0) >= 5000 && p.com.value_or(0) <= 9999);
            QCOMPARE(participants(w, *p.id), p.com.value_or(0));
            QCOMPARE(p.lastScore, *p.id == 20103 ? std::optional<double>(88) : std::nullopt);
        }
        // The same counts on the next visit, one more after a start.
        const qint64 before = list[1].com.value_or(0);
        QCOMPARE(wait(PaperBuilders::getZTiData(1021, w.context()))[1].com, before);
        QVERIFY(w.take(PaperBuilders::getPaperData({20103, 1021, 3, false}, w.context())));
        QCOMPARE(wait(PaperBuilders::getZTiData(1021, w.context()))[1].com, before + 1);
    }

    // The list's totals are the questions the bank still holds for each paper (612: 401, 405 and
    // 402; 404 is inactive, 407 a child, 99999 missing); a paper with none of them left keeps the
    // total of its own row, so that nothing answered never reads as finished.
    void pastPaperTotals()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(path);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::ReadWrite);
            db.exec(QStringLiteral("UPDATE app_paper SET total = 30 WHERE id = 615"));
        }
        RunWorld w(path, 70, HandBank::kCategory);
        QMap<qint64, qint64> totals;
        for (const PaperListData &p : wait(PaperBuilders::getZTiData(HandBank::kCategory, w.context()))) {
            totals.insert(p.id.value_or(-1), p.total);
            QCOMPARE(p.doneCount, 0);
        }
        QCOMPARE(totals, (QMap<qint64, qint64>{{612, 3}, {604, 1}, {615, 30}}));
    }

    void smartPaperPools_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("share");
        QTest::addColumn<QList<int>>("admitted");
        QTest::newRow("medium, 30 % past papers") << 2 << 30 << QList<int>{2};
        QTest::newRow("easy, no past papers") << 1 << 0 << QList<int>{0, 1};
        QTest::newRow("hard, all past papers") << 3 << 100 << QList<int>{3, 4};
        QTest::newRow("random level") << 0 << 55 << QList<int>{0, 1, 2, 3, 4};
    }
    void smartPaperPools()
    {
        QFETCH(int, level);
        QFETCH(int, share);
        QFETCH(QList<int>, admitted);
        RunWorld w(102, 1021);
        setLayout(w, {layoutGroup(0, 20, 1), layoutGroup(3, 10, 1)});
        QuestionHandler *run = w.take(PaperBuilders::getUTiData({1021, false, level, true, true, false, share}, w.context()));
        QVERIFY(run);
        const QuestionDetailData &d = run->questionDetail();
        QCOMPARE(d.type, 5);
        QVERIFY(d.isZti);
        QCOMPARE(d.name, std::optional<QString>("二级建造师（市政公用工程）-模拟试卷"));
        QCOMPARE(d.answerTime, 150);
        QCOMPARE(d.level, level);
        QCOMPARE(d.randOption, true);
        QCOMPARE(d.showAnalysis, true);
        QCOMPARE(d.choiceType, 2);
        QCOMPARE(groupShape(d), (QStringList{"0:20", "3:10"}));
        QSet<qint64> seen;
        for (const QuestionGroupData &g : d.groups) {
            const int wanted = g.qtype == 0 ? 20 : 10;
            QVERIFY(std::is_sorted(g.questionList.begin(), g.questionList.end(),
                                   [](const auto &a, const auto &b) { return a.id < b.id; }));
            int past = 0, admittedCount = 0;
            for (const QuestionListData &q : g.questionList) {
                QVERIFY(!seen.contains(*q.id));
                seen.insert(*q.id);
                QCOMPARE(q.score, 1.0);
                past += q.paperId.value_or(0) != 0 ? 1 : 0;
                admittedCount += admitted.contains(q.level.value_or(0)) ? 1 : 0;
            }
            // Past-paper questions of the admitted levels come first, up to the share.
            const qint64 available = w.count(QStringLiteral(
                "select count(distinct q.questionId) from app_question q join app_paper_question pq on pq.questionId = q.id"
                " join app_paper p on p.id = pq.paperId where q.categoryId = 1021 and q.parentId = 0 and q.status = 1"
                " and q.type = %1 and q.level in (%2) and (p.type != 4 or q.belong != 1)")
                .arg(g.qtype).arg([&] { QStringList l; for (int a : admitted) l << QString::number(a); return l.join(','); }()));
            const qint64 target = (share * wanted + 99) / 100;
            QVERIFY2(past >= std::min(target, available), qPrintable(QStringLiteral("%1 < %2").arg(past).arg(std::min(target, available))));
            // The admitted levels fill the group before any other level.
            const qint64 admittedAvailable = w.count(QStringLiteral(
                "select count(distinct questionId) from app_question where categoryId = 1021 and parentId = 0 and status = 1"
                " and type = %1 and level in (%2)").arg(g.qtype).arg([&] { QStringList l; for (int a : admitted) l << QString::number(a); return l.join(','); }()));
            QCOMPARE(qint64(admittedCount), std::min<qint64>(wanted, admittedAvailable));
        }
        QCOMPARE(scalar(w.db(), "select count(*) from app_user_paper").toInt(), 0);
    }

    // The past-paper share of a group is rounded up: 33 % of 10 questions is 4 of them. The
    // chapter questions fill the rest, so the count of past-paper questions is exact.
    void smartPaperPastShareRoundsUp_data()
    {
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("past");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("30 %: 3") << 30 << 3;
        QTest::newRow("31 %: 3.1 is 4") << 31 << 4;
        QTest::newRow("33 %: 3.3 is 4") << 33 << 4;
        QTest::newRow("55 %: 5.5 is 6") << 55 << 6;
        QTest::newRow("all") << 100 << 10;
    }
    void smartPaperPastShareRoundsUp()
    {
        QFETCH(int, share);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_80.db"));
        writeShareBank(path);
        RunWorld w(path, 80, 8001);
        QCOMPARE(w.catalogue.categories.size(), 1);
        w.editCategory(8001, [](CategoryListData &c) {
            c.questionType.score = 10;
            c.questionType.total = 10;
            c.questionType.groupList = {layoutGroup(0, 10, 1)};
        });

        QuestionHandler *run = w.take(PaperBuilders::getUTiData({8001, false, 0, false, false, false, share}, w.context()));
        QVERIFY(run);
        const QuestionDetailData &d = run->questionDetail();
        QCOMPARE(groupShape(d), QStringList{"0:10"});
        int past = 0;
        for (const QuestionListData &q : d.groups[0].questionList)
            past += q.id.value_or(0) < 8200 ? 1 : 0;
        QTEST(past, "past");
    }

    void smartPaperPrePicks()
    {
        RunWorld w(102, 1021);
        // Wrong answers of every medium single-choice question (25 or more); at most 10 are
        // taken first, and they stay even though the group wants 3.
        const auto medium = w.column("select distinct questionId from app_question where categoryId = 1021 and parentId = 0"
                                     " and status = 1 and type = 0 and level = 2 order by questionId");
        QVERIFY(medium.size() >= 25);
        for (qint64 id : medium)
            w.answer(Json{{"category_id", 1021}, {"paper_type", 2}, {"topic_id", id}, {"result", 0}, {"is_history", 0}});
        setLayout(w, {layoutGroup(0, 3, 1), layoutGroup(3, 2, 1)});
        QuestionHandler *wrong = w.take(PaperBuilders::getUTiData({1021, true, 2, false, false, false, 0}, w.context()));
        QVERIFY(wrong);
        QCOMPARE(groupShape(wrong->questionDetail()), (QStringList{"0:10", "3:2"}));
        for (qint64 id : idsOf(wrong->questionDetail().groups[0].questionList))
            QVERIFY(medium.contains(id));

        // Unanswered first: up to 15 never answered questions of the level pool are taken
        // first, each in the group of its type, however few the groups want.
        setLayout(w, {layoutGroup(0, 1, 1), layoutGroup(3, 1, 1)});
        QuestionHandler *fresh = w.take(PaperBuilders::getUTiData({1021, false, 2, false, false, true, 0}, w.context()));
        QVERIFY(fresh);
        // Every medium single-choice question was answered, so none is among the first 15
        // unanswered: that group is filled as usual, the true/false one holds its
        // pre-picks, more than the one it wants.
        const QList<QuestionGroupData> &groups = fresh->questionDetail().groups;
        QCOMPARE(groups[0].questionList.size(), 1);
        QVERIFY(groups[1].questionList.size() > 1 && groups[1].questionList.size() <= 15);
    }

    // Ten wrong rows at most are taken first, drawn at random among them: with ten or fewer
    // every wrongly answered question is taken (one answered wrong twice counts twice), with
    // eleven rows of eleven questions ten of them. Right answers take no part.
    void smartPaperWrongFirstCount_data()
    {
        QTest::addColumn<int>("questions"); // medium single-choice questions answered wrong
        QTest::addColumn<int>("twice");     // of them, answered wrong twice
        QTest::addColumn<int>("taken");
        QTest::newRow("four questions, one twice") << 4 << 1 << 4;
        QTest::newRow("ten rows of nine questions") << 9 << 1 << 9;
        QTest::newRow("eleven rows of eleven questions") << 11 << 0 << 10;
    }
    void smartPaperWrongFirstCount()
    {
        QFETCH(int, questions);
        QFETCH(int, twice);
        QFETCH(int, taken);
        RunWorld w(102, 1021);
        const auto medium = w.column("select distinct questionId from app_question where categoryId = 1021 and parentId = 0"
                                     " and status = 1 and type = 0 and level = 2 order by questionId");
        QVERIFY(medium.size() >= questions + 3);
        const auto answer = [&](qint64 id, int result) {
            w.answer(Json{{"category_id", 1021}, {"paper_type", 2}, {"topic_id", id}, {"result", result}, {"is_history", 0}});
        };
        for (int i = 0; i < questions; ++i) {
            answer(medium[i], 0);
            answer(medium[i], 1);
            if (i < twice)
                answer(medium[i], 0);
        }
        for (int i = questions; i < questions + 3; ++i)
            answer(medium[i], 1);
        setLayout(w, {layoutGroup(0, 3, 1), layoutGroup(3, 2, 1)});
        QuestionHandler *run = w.take(PaperBuilders::getUTiData({1021, true, 2, false, false, false, 0}, w.context()));
        QVERIFY(run);
        const QList<qint64> ids = idsOf(run->questionDetail().groups[0].questionList);
        QCOMPARE(ids.size(), qsizetype(taken));
        for (qint64 id : ids)
            QVERIFY(medium.indexOf(id) >= 0 && medium.indexOf(id) < questions);
    }

    void smartPaperNothing_data()
    {
        QTest::addColumn<QList<PaperGroupData>>("groups");
        QTest::newRow("more than the category holds") << QList<PaperGroupData>{layoutGroup(0, 20, 1), layoutGroup(1, 5000, 2)};
        QTest::newRow("layout without groups") << QList<PaperGroupData>{};
    }
    void smartPaperNothing()
    {
        QFETCH(QList<PaperGroupData>, groups);
        RunWorld w(102, 1021);
        setLayout(w, groups);
        QCOMPARE(w.take(PaperBuilders::getUTiData({1021, false, 0, false, false, false, 0}, w.context())), nullptr);
        QCOMPARE(w.take(PaperBuilders::getUTiData({4242, false, 0, false, false, false, 0}, w.context())), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestPaperBuilders)
#include "tst_paper_builders.moc"
