// Chapter practice and the daily set on the sample bank of exam 101 (category 1011), with a
// fixed clock (2024-03-08), counting UUIDs ("run-1", ...) and a fixed seed.
#include "../bank_queries/hand_bank.h"
#include "run_fixture.h"

#include "core/models/daily_task_data.h"
#include "practice/builders/chapter_builders.h"
#include "practice/trees/chapter_trees.h"

using namespace testsupport;

namespace {

// Reads the task list back from the preferences. An absent key and a stored empty list both come
// out as an empty result, so a test that must tell them apart asks prefs.contains() as well. Each
// text is dereferenced straight after parsing, so every stored entry has to be valid JSON by then.
QList<DailyTaskData> storedTasks(const BuilderWorld &w, qint64 category)
{
    QList<DailyTaskData> out;
    for (const QString &t : w.prefs.getStringList(ChapterBuilders::taskListKey(category)).value_or(QStringList()))
        out << DailyTaskData::fromJson(*json::parse(t));
    return out;
}

// Replaces the category's whole task list. With a list present the builder works through it
// instead of making one from the chapter tree, which lets a test choose the exact chapters and
// their order.
void storeTasks(BuilderWorld &w, qint64 category, const QList<DailyTaskData> &tasks)
{
    QStringList texts;
    for (const auto &t : tasks)
        texts << json::dumpText(t.toMap());
    w.prefs.setStringList(ChapterBuilders::taskListKey(category), texts);
}

// getType 1 draws the daily set by the chapter task list, 2 at random from the whole category.
// Tests that leave this out get the fixture's own setting, which asks for 10 questions.
void setDaily(BuilderWorld &w, int number, int getType)
{
    DailySetting s;
    s.number = number;
    s.getType = getType;
    w.settings.dailySetting = s;
}

} // namespace

// Each practice test builds its own RunWorld, so paper records, preferences and UUIDs start
// afresh; the literal "run-1" depends on that. Expected ids come from SQL written here rather than
// from the builders, so a wrong filter in a builder cannot hide in the expectation.
class TestChapterBuilders : public QObject
{
    Q_OBJECT

    // Question ids filed under the chapters (belong 0 and 2; a heading is none), by plain SQL.
    static QList<qint64> chapterQuestions(const RunWorld &w, const QList<qint64> &chapters, const QString &extra = {})
    {
        // The filing table points at a question row's id, while the runs are compared by
        // questionId, hence the join and the distinct: a question filed in two of the chapters
        // counts once. The extra text is put in as it stands after the last condition, so it has
        // to begin with "and".
        QStringList ids;
        for (qint64 c : chapters)
            ids << QString::number(c);
        return sortedIds(w.column(QStringLiteral("select distinct q.questionId from app_topic_question t join app_question q"
                                                 " on q.id = t.questionId where t.chapterId in (%1) and q.parentId = 0"
                                                 " and q.status = 1 and q.type <> -1 and q.belong in (0, 2) %2").arg(ids.join(','), extra)));
    }
    static QList<qint64> subtree(const RunWorld &w, qint64 chapter)
    {
        // Both sides are wrapped in commas so that only whole ids match: "101130,101140" becomes
        // ",101130,101140,", which contains ",101140," but not ",1011,". The chapter itself is
        // found by the id test, even where its parentIds is null.
        return w.column(QStringLiteral("select id from app_chapter where id = %1 or ',' || parentIds || ',' like '%,%1,%'").arg(chapter));
    }

private slots:
    // Runs before the other slots, and Qt Test skips them all if it fails. The clock has to be
    // fixed here because the run names checked below contain the date 2024-03-08.
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
        QVERIFY(QFile::exists(sampleBankPath(101)));
    }

    // typeList goes to the builder and typeFilter to the expected SQL, so the two must say the
    // same thing in each row: {0, 3} pairs with "q.type in (0, 3)", and an empty list, meaning
    // every type, with no filter at all.
    void chapterRun_data()
    {
        QTest::addColumn<QList<int>>("typeList");
        QTest::addColumn<bool>("topicSort");
        QTest::addColumn<int>("getType");
        QTest::addColumn<QString>("typeFilter");
        QTest::newRow("every type, bank order") << QList<int>{} << false << 1 << QString();
        QTest::newRow("single choice and true/false") << QList<int>{0, 3} << false << 1 << QStringLiteral("and q.type in (0, 3)");
        QTest::newRow("by test point, unanswered first") << QList<int>{} << true << 2 << QString();
    }
    void chapterRun()
    {
        QFETCH(QList<int>, typeList);
        QFETCH(bool, topicSort);
        QFETCH(int, getType);
        QFETCH(QString, typeFilter);
        RunWorld w;
        w.settings.chapters[1011] = ChapterSetting{topicSort, getType, typeList};
        // The chapter list handed to the builder is already expanded to the whole subtree; 101125
        // is passed once more by itself as the chapter the run is filed under.
        const QList<qint64> chapters = subtree(w, 101125);
        const QList<qint64> expected = chapterQuestions(w, chapters, typeFilter);
        // Makes sure expected[0] and expected[1] exist and that the comparisons below do not pass
        // on an almost empty set.
        QVERIFY(expected.size() > 20);
        // An earlier chapter answer of the first question; a daily answer of the second does not count.
        w.answer(Json{{"category_id", 1011}, {"paper_type", 2}, {"chapter_id", 101123}, {"topic_id", expected[0]},
                      {"result", 0}, {"checked", "B"}});
        // Differs from the answer above in paper_type, 1 instead of 2, and lies in the same
        // category and chapter. If the builder did not look at the paper type, two questions would
        // come back with a result and the count of restored ones would fail.
        w.answer(Json{{"category_id", 1011}, {"paper_type", 1}, {"chapter_id", 101123}, {"topic_id", expected[1]}});

        // The 77 is handed in by the caller and must come back unchanged as the total; it is not
        // the number of questions found. The title gets the fixed date in front of it.
        QuestionHandler *run = w.take(ChapterBuilders::getQuestionByChapters({chapters, 1011, 101125, "建设工程施工合同", 77}, w.context()));
        QVERIFY(run);
        const QuestionDetailData &d = run->questionDetail();
        QCOMPARE(d.type, 2);
        QCOMPARE(d.name, std::optional<QString>("2024-03-08 建设工程施工合同"));
        QCOMPARE(d.id, std::optional<QString>("run-1"));
        QCOMPARE(d.total, 77);
        QCOMPARE(d.chapterId, std::optional<qint64>(101125));
        QCOMPARE(d.sortType, getType);
        // Compared as sorted ids because the order inside the run depends on the settings; the
        // order has its own checks below.
        QCOMPARE(sortedIds(runIds(run)), expected);
        // Strictly ascending, so this also proves that there is one group per question type and
        // that no type is split over two groups.
        for (qsizetype i = 1; i < d.groups.size(); ++i)
            QVERIFY(d.groups[i - 1].qtype < d.groups[i].qtype);
        for (const QuestionGroupData &g : d.groups) {
            if (!typeList.isEmpty())
                QVERIFY(typeList.contains(g.qtype));
            // A question without a test point counts as an empty name and so has to come first.
            // Equal neighbours are allowed, since several questions can share one point.
            if (topicSort)
                for (qsizetype i = 1; i < g.questionList.size(); ++i)
                    QVERIFY(g.questionList[i - 1].topicName.value_or("") <= g.questionList[i].topicName.value_or(""));
        }
        int restored = 0;
        // questionList and resultList run in parallel: the result of question i is found at the
        // same index i.
        for (int i = 0; i < run->questionList().size(); ++i)
            if (run->questionList()[i].hasResult) {
                ++restored;
                QCOMPARE(run->questionList()[i].id, expected[0]);
                QCOMPARE(run->resultList()[i].checked, std::optional<QStringList>(QStringList{"B"}));
            }
        QCOMPARE(restored, 1);
        // A saved practice run: its paper record is there.
        QCOMPARE(scalar(w.db(), "select count(*) from app_user_paper where uuid = 'run-1' and type = 2").toInt(), 1);
    }

    // The hand-written bank of the query tests: chapter 30 (with 25 and 26) holds 9005, 9002
    // and 9040 (25) and 9030 and 9010 (26); 41 holds the case question 9060 and 9080. Left
    // out: inactive rows, past-paper questions and children.
    void chapterRunOnTheHandBank_data()
    {
        // The shape column holds "type:count" per group. In the first row "0:3", "1:1", "3:1" add
        // up to the five ids; with types 0 and 3 only, the "1:1" group goes and 9002 with it.
        QTest::addColumn<QList<qint64>>("chapters");
        QTest::addColumn<QList<int>>("typeList");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QStringList>("shape");
        QTest::newRow("every type") << QList<qint64>{30, 25, 26} << QList<int>{}
                                    << QList<qint64>{9002, 9005, 9010, 9030, 9040} << QStringList{"0:3", "1:1", "3:1"};
        QTest::newRow("single choice and true/false") << QList<qint64>{30, 25, 26} << QList<int>{0, 3}
                                                      << QList<qint64>{9005, 9010, 9030, 9040} << QStringList{"0:3", "3:1"};
        QTest::newRow("one chapter") << QList<qint64>{26} << QList<int>{} << QList<qint64>{9010, 9030}
                                     << QStringList{"0:1", "3:1"};
        QTest::newRow("a case question") << QList<qint64>{40, 41} << QList<int>{} << QList<qint64>{9060, 9080}
                                         << QStringList{"2:1", "6:1"};
        QTest::newRow("the empty chapter") << QList<qint64>{50} << QList<int>{} << QList<qint64>{} << QStringList{};
    }
    void chapterRunOnTheHandBank()
    {
        QFETCH(QList<qint64>, chapters);
        QFETCH(QList<int>, typeList);
        // Declared before the world, so it is destroyed after it: the bank file must stay in place
        // for as long as the world uses it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(path);
        RunWorld w(path, 70, HandBank::kCategory);
        w.settings.chapters[HandBank::kCategory] = ChapterSetting{false, 1, typeList};
        // An earlier chapter answer of 9030 is handed to the run; a daily answer of 9010 is not.
        w.answer(Json{{"category_id", HandBank::kCategory}, {"paper_type", 2}, {"chapter_id", 26}, {"topic_id", 9030},
                      {"data_id", 320}, {"result", 0}, {"checked", "B"}});
        w.answer(Json{{"category_id", HandBank::kCategory}, {"paper_type", 1}, {"chapter_id", 26}, {"topic_id", 9010},
                      {"data_id", 301}});
        QuestionHandler *run = w.take(ChapterBuilders::getQuestionByChapters(
            {chapters, HandBank::kCategory, chapters.first(), QStringLiteral("建筑构造"), 5}, w.context()));
        QVERIFY(run);
        // QTEST compares with the column of that name in the current data row, so the texts "ids"
        // and "shape" must match the names given to addColumn.
        QTEST(sortedIds(runIds(run)), "ids");
        QTEST(groupShape(run->questionDetail()), "shape");
        // Collected as "id:checked", for example "9030:B". If the daily answer of 9010 were
        // wrongly restored it would show up as "9010:" and break the comparison.
        QStringList restored;
        for (int i = 0; i < run->questionList().size(); ++i)
            if (run->questionList()[i].hasResult)
                restored << QStringLiteral("%1:%2").arg(*run->questionList()[i].id)
                                .arg(run->resultList()[i].checked.value_or(QStringList()).join(','));
        // The rows for chapters 41 and 50 do not contain 9030, so nothing may be restored there
        // although the answer is in the database.
        QCOMPARE(restored, runIds(run).contains(9030) ? QStringList{"9030:B"} : QStringList{});
        QCOMPARE(run->questionDetail().name, std::optional<QString>("2024-03-08 建筑构造"));
        // Holds for every row, the empty chapter included: a chapter run without questions still
        // leaves its paper record.
        QCOMPARE(scalar(w.db(), "select count(*) from app_user_paper where type = 2").toInt(), 1);
    }

    // A chapter without questions gives a run with no groups and not a null pointer. The daily set
    // differs here: it returns nullptr when there is nothing to ask, as the last test shows.
    void chapterWithoutQuestionsGivesAnEmptyRun()
    {
        RunWorld w;
        QuestionHandler *run = w.take(ChapterBuilders::getQuestionByChapters({{101101}, 1011, 101101, "建筑工程技术", 0}, w.context()));
        QVERIFY(run);
        QVERIFY(run->questionDetail().groups.isEmpty());
        QVERIFY(run->questionList().isEmpty());
    }

    // With no list stored, the builder makes one from the chapter tree, each chapter entered
    // twice, and uses up the first entry. For chapters a and b the list a, a, b, b leaves a, b, b
    // in the preferences.
    void firstDailyTaskListAndSet()
    {
        RunWorld w;
        const QList<ChapterData> tree = wait(ChapterTrees::getChapterData(1011, w.context()));
        // Expected tasks: the second-level chapters (or a top-level chapter without any), by id.
        QList<qint64> expectedChapters;
        // A top-level chapter with two children adds four entries, two per child, and none for
        // itself; a childless one adds itself twice.
        for (const ChapterData &top : tree) {
            if (top.children.isEmpty())
                expectedChapters << *top.id << *top.id;
            for (const ChapterData &sub : top.children)
                expectedChapters << *sub.id << *sub.id;
        }
        std::sort(expectedChapters.begin(), expectedChapters.end());
        QVERIFY2(expectedChapters.size() >= 2, "the chapter tree is empty");
        QVERIFY(expectedChapters.first() != 101105); // the lowest is a second-level chapter

        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(run);
        const QuestionDetailData &d = run->questionDetail();
        QCOMPARE(d.type, 1);
        QCOMPARE(d.name, std::optional<QString>("2024-03-08 一级建造师（建筑工程） 科目1011"));
        QCOMPARE(d.total, 10);
        QCOMPARE(d.chapterId, std::optional<qint64>(expectedChapters.first()));
        // The set comes from the first task's chapters, enough of them being there.
        const QList<qint64> first = chapterQuestions(w, subtree(w, expectedChapters.first()));
        // Needed for the check below: were there fewer than 10, the set would go on to the next
        // task and contain questions of other chapters.
        QVERIFY(first.size() >= 10);
        QCOMPARE(run->questionList().size(), 10);
        for (qint64 id : runIds(run))
            QVERIFY(first.contains(id));
        QVERIFY(std::is_sorted(d.groups.begin(), d.groups.end(),
                               [](const QuestionGroupData &a, const QuestionGroupData &b) { return a.qtype < b.qtype; }));
        // The stored list lost the first entry only: it begins with the second copy.
        QList<qint64> stored;
        for (const DailyTaskData &t : storedTasks(w, 1011))
            stored << t.chapterId;
        // mid(1) drops just one entry, so the first chapter must still be there once, at the head
        // of the stored list.
        QCOMPARE(stored, expectedChapters.mid(1));
        QVERIFY(!storedTasks(w, 1011).isEmpty());
        // The stored subIds must name the chapter and everything below it, since the questions are
        // drawn from that list and not from chapterId.
        const DailyTaskData head = storedTasks(w, 1011).first();
        QCOMPARE(sortedIds(head.subIds), sortedIds(subtree(w, head.chapterId)));
    }

    // Two worlds cover the two ways of filling a set that the first chapter cannot fill: from the
    // next task in the list, and at random from the category when the list has run out.
    void shortChaptersHandOnAndTopUpAtRandom()
    {
        RunWorld w;
        setDaily(w, 40, 1);
        // 101103 holds a few questions; 101123 many; the list ends after them.
        const QList<qint64> a = chapterQuestions(w, {101103});
        const QList<qint64> b = chapterQuestions(w, {101123});
        // The first half forces the move to the second chapter; the second half makes sure the two
        // chapters are enough, so no random question gets in.
        QVERIFY(a.size() < 40 && a.size() + b.size() > 40);
        const DailyTaskData ta{101103, {101103}, 1, 1}, tb{101123, {101123}, 1, 1};
        storeTasks(w, 1011, {ta, ta, tb, tb});
        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(run);
        const QList<qint64> ids = runIds(run);
        QCOMPARE(ids.size(), 40);
        for (qint64 id : a)
            QVERIFY(ids.contains(id));
        // All of the first chapter is taken and the second supplies the difference: if a held 12
        // questions, 28 would come from b. The sum works out only if no question is filed in both
        // chapters.
        QCOMPARE(std::count_if(ids.begin(), ids.end(), [&](qint64 id) { return b.contains(id); }), 40 - a.size());
        // The run stays filed under the first task's chapter even though most or some of its
        // questions may come from another.
        QCOMPARE(run->questionDetail().chapterId, std::optional<qint64>(101103));
        // The repeat of the first chapter went; the second chapter, used only to fill the set,
        // keeps both entries.
        QCOMPARE(storedTasks(w, 1011), (QList<DailyTaskData>{tb, tb}));

        // The last task cannot fill the set: the rest comes at random from the category.
        RunWorld w2;
        setDaily(w2, 30, 1);
        storeTasks(w2, 1011, {ta});
        QuestionHandler *second = w2.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w2.context()));
        QVERIFY(second);
        const QList<qint64> ids2 = runIds(second);
        QCOMPARE(ids2.size(), 30);
        // The random part must not draw a question again that the first chapter has already
        // supplied.
        QCOMPARE(QSet<qint64>(ids2.begin(), ids2.end()).size(), 30);
        for (qint64 id : a)
            QVERIFY(ids2.contains(id));
        // Random filling under getType 1 keeps to the chapter-practice pool, so past-paper
        // questions (belong 1) stay out; with getType 2 they are admitted.
        const auto past = w2.column("select questionId from app_question where categoryId = 1011 and belong = 1");
        for (qint64 id : ids2)
            QVERIFY(!past.contains(id));
        QCOMPARE(storedTasks(w2, 1011), QList<DailyTaskData>());
    }

    void practisedQuestionsAreLeftOut()
    {
        RunWorld w;
        const QList<qint64> b = chapterQuestions(w, {101123});
        QVERIFY(b.size() > 10);
        for (int i = 0; i < 5; ++i)
            w.answer(Json{{"category_id", 1011}, {"paper_type", 1}, {"chapter_id", 101123}, {"topic_id", b[i]}});
        // Passing needs at least 15 questions in 101123: 5 are answered, and the other 10 must
        // fill the set without help from 101124, whose task is there to show up if the set moved
        // on.
        storeTasks(w, 1011, {DailyTaskData{101123, {101123}, 1, 1}, DailyTaskData{101124, {101124}, 1, 1}});
        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(run);
        const QList<qint64> ids = runIds(run);
        QCOMPARE(ids.size(), 10);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!ids.contains(b[i]));
        for (qint64 id : ids)
            QVERIFY(b.contains(id));
    }

    // Which answers keep a question out of the next daily set: the category's daily answers
    // still in the history, whatever chapter they were given in; no other.
    void answersThatKeepAQuestionOut_data()
    {
        // Each row gives only the fields that matter; the topic_id is added in the test, because
        // the question is not known until a first run has been drawn.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("leftOut");
        QTest::newRow("daily answer") << QByteArray(R"({"category_id":1011,"paper_type":1})") << true;
        QTest::newRow("daily answer filed under another chapter")
            << QByteArray(R"({"category_id":1011,"paper_type":1,"chapter_id":101105})") << true;
        QTest::newRow("daily answer in another category") << QByteArray(R"({"category_id":1012,"paper_type":1})") << false;
        QTest::newRow("chapter practice answer") << QByteArray(R"({"category_id":1011,"paper_type":2})") << false;
        QTest::newRow("daily answer out of the history")
            << QByteArray(R"({"category_id":1011,"paper_type":1,"is_history":0})") << false;
        QTest::newRow("deleted daily answer")
            << QByteArray(R"({"category_id":1011,"paper_type":1,"deleted_at":"2024-03-07 12:00:00"})") << false;
    }
    void answersThatKeepAQuestionOut()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, leftOut);
        const QList<DailyTaskData> tasks{DailyTaskData{101123, {101123}, 1, 1}, DailyTaskData{101124, {101124}, 1, 1}};
        // The picked question comes from a run in a world without the answer. With the same bank,
        // tasks and fixed seed the second world would draw it again, so its absence can only be
        // due to the answer, and its presence shows that the answer did not count.
        qint64 picked = 0;
        {
            RunWorld fresh;
            storeTasks(fresh, 1011, tasks);
            QuestionHandler *run = fresh.take(ChapterBuilders::getDailyQuestionByCategory({1011}, fresh.context()));
            QVERIFY(run);
            picked = runIds(run).first();
        }
        RunWorld w;
        // More than 10, so that leaving out the picked question still allows a full set of 10.
        QVERIFY(chapterQuestions(w, {101123}).size() > 10);
        Json changes = *json::parse(answer);
        changes["topic_id"] = picked;
        w.answer(changes);
        storeTasks(w, 1011, tasks);
        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(run);
        QCOMPARE(runIds(run).size(), 10);
        QCOMPARE(!runIds(run).contains(picked), leftOut);
    }

    // A stored task is read whatever form its text has; an entry that is no task is dropped.
    void storedTaskTexts_data()
    {
        // The text under test always stands before a good task for 101124. If it is read, it is
        // used up and that task remains; if it is dropped, that task becomes the first, is used up
        // itself, and nothing remains.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("chapter"); // of the set: the first task read
        QTest::addColumn<QList<DailyTaskData>>("left");
        const DailyTaskData next{101124, {101124}, 1, 1};
        QTest::newRow("as the list writes it") << QStringLiteral(R"({"chapterId":101123,"subIds":[101123],"sort":1,"parentSort":1})")
                                               << qint64(101123) << QList<DailyTaskData>{next};
        QTest::newRow("spaced") << QStringLiteral(R"({ "chapterId": 101123, "subIds": [ 101123 ], "sort": 1, "parentSort": 1 })")
                                << qint64(101123) << QList<DailyTaskData>{next};
        QTest::newRow("keys in another order") << QStringLiteral(R"({"sort":1,"parentSort":1,"subIds":[101123],"chapterId":101123})")
                                               << qint64(101123) << QList<DailyTaskData>{next};
        // Sub-chapter ids are read leniently: "101123" counts as a number and "x" is passed over.
        // The chapter id is not: as a text it makes the whole entry invalid, as a later row shows.
        QTest::newRow("sub-chapters as texts")
            << QStringLiteral(R"({"chapterId":101123,"subIds":["101123","x"],"sort":1,"parentSort":1})") << qint64(101123)
            << QList<DailyTaskData>{next};
        // Both entries name 101124, so the chapter alone would not show whether this text was
        // read; the remaining list does, as it would be empty had the text been dropped.
        QTest::newRow("negative sort") << QStringLiteral(R"({"chapterId":101124,"subIds":[101124],"sort":-2,"parentSort":0})")
                                       << qint64(101124) << QList<DailyTaskData>{next};
        // The number lies above 2^53, so reading it through a double would change its last digits,
        // but it still fits qint64. The questions come from subIds, so no chapter with this id is
        // needed.
        QTest::newRow("a chapter id of 19 digits")
            << QStringLiteral(R"({"chapterId":1234567890123456789,"subIds":[101123],"sort":1,"parentSort":1})")
            << qint64(1234567890123456789) << QList<DailyTaskData>{next};
        QTest::newRow("leading zero (no JSON)") << QStringLiteral(R"({"chapterId":0101123,"subIds":[101123],"sort":1,"parentSort":1})")
                                                << qint64(101124) << QList<DailyTaskData>{};
        QTest::newRow("chapter id as a text")
            << QStringLiteral(R"({"chapterId":"101123","subIds":[101123],"sort":1,"parentSort":1})") << qint64(101124)
            << QList<DailyTaskData>{};
        QTest::newRow("trailing text") << QStringLiteral(R"({"chapterId":101123,"subIds":[101123],"sort":1,"parentSort":1}x)")
                                       << qint64(101124) << QList<DailyTaskData>{};
    }
    void storedTaskTexts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, chapter);
        QFETCH(QList<DailyTaskData>, left);
        RunWorld w;
        // Written as raw text and not through storeTasks, which would put every entry into the
        // standard form and lose the spacing, key order and errors being tested.
        w.prefs.setStringList(ChapterBuilders::taskListKey(1011),
                              {text, QStringLiteral(R"({"chapterId":101124,"subIds":[101124],"sort":1,"parentSort":1})")});
        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(run);
        QCOMPARE(run->questionDetail().chapterId, std::optional<qint64>(chapter));
        const QList<qint64> ids = runIds(run);
        // Every row's first text draws from 101123, the task after it from 101124.
        const QList<qint64> filed = chapterQuestions(w, {chapter == 101124 ? 101124 : 101123});
        for (qint64 id : ids)
            QVERIFY(filed.contains(id));
        // A dropped entry must also be gone from the stored list, not just passed over for this
        // set.
        QCOMPARE(storedTasks(w, 1011), left);
    }

    // A second call on the same day returns the run already made, with the same uuid, questions
    // and chapter, and restores the answers given so far. It must not use up another task.
    void sameDaySameSet()
    {
        RunWorld w;
        QuestionHandler *first = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(first);
        // Everything needed from the first run is copied out before discard(), as its handler is
        // not used after that.
        const QString uuid = first->questionDetail().id.value();
        const QList<qint64> ids = runIds(first);
        const auto chapter = first->questionDetail().chapterId;
        const QList<DailyTaskData> tasksAfterFirst = storedTasks(w, 1011);
        // One answer given in that run (not yet handed in).
        QCOMPARE(first->questionList().size(), 10);
        const QuestionListData q = first->questionList()[2];
        // The uuid ties the answer to the first run, and is_history 0 marks it as not handed in.
        w.answer(Json{{"uuid", json::s(uuid)}, {"category_id", 1011}, {"paper_type", 1}, {"topic_id", *q.id},
                      {"data_id", *q.dataId}, {"result", 1}, {"checked", "A"}, {"is_history", 0}});
        first->discard();

        QuestionHandler *again = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(again);
        QCOMPARE(again->questionDetail().id, std::optional<QString>(uuid));
        QCOMPARE(sortedIds(runIds(again)), sortedIds(ids));
        QCOMPARE(again->questionDetail().chapterId, chapter);
        int restored = 0;
        for (int i = 0; i < again->questionList().size(); ++i)
            if (again->questionList()[i].hasResult) {
                ++restored;
                QCOMPARE(again->questionList()[i].id, q.id);
                // The row was stored with is_history 0, yet the restored result carries isHistory
                // set.
                QVERIFY(again->resultList()[i].isHistory);
                QCOMPARE(again->resultList()[i].result, std::optional<bool>(true));
            }
        QCOMPARE(restored, 1);
        QCOMPARE(storedTasks(w, 1011), tasksAfterFirst); // the list is not touched again
    }

    // An empty list that is present is not the same as a missing one: a missing list is built from
    // the tree, while an empty one means all tasks are used up and the set is drawn at random,
    // filed under chapter 0.
    void presentEmptyListMeansRandom()
    {
        RunWorld w;
        w.prefs.setStringList(ChapterBuilders::taskListKey(1011), {});
        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(run);
        QCOMPARE(run->questionList().size(), 10);
        QCOMPARE(run->questionDetail().chapterId, std::optional<qint64>(0));
        QCOMPARE(storedTasks(w, 1011), QList<DailyTaskData>());
        // storedTasks gives the same empty result for a missing key, so this line is what proves
        // the key was kept and the list is not built anew next time.
        QVERIFY(w.prefs.contains(ChapterBuilders::taskListKey(1011)));
    }

    void randomSettingTakesPastPapersToo()
    {
        RunWorld w;
        setDaily(w, 200, 2);
        // Counts distinct question ids, because one question can have several rows in the bank,
        // and admits belong 1 besides the practice pool.
        const qint64 all = w.count("select count(distinct questionId) from app_question where categoryId = 1011 and parentId = 0"
                                   " and status = 1 and type <> -1 and belong in (0, 1, 2)");
        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(run);
        const QList<qint64> ids = runIds(run);
        // The minimum keeps the test valid for a bank with fewer than 200 such questions.
        QCOMPARE(ids.size(), std::min<qint64>(200, all));
        QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size());
        // The random setting must not create a task list, or a later change to the chapter setting
        // would find one already there.
        QVERIFY(!w.prefs.contains(ChapterBuilders::taskListKey(1011)));
    }

    void wantedCountIsCappedByWhatTheCategoryHolds()
    {
        RunWorld w;
        // Only the category's totals are changed, not the bank. Of these, belong 0 and 2 count and
        // the 40 past-paper questions do not: 5 + 2 = 7, which is below the 10 wanted and so
        // becomes the size of the set.
        w.editCategory(1011, [](CategoryListData &c) { c.belongTotals = std::map<int, qint64>{{0, 5}, {1, 40}, {2, 2}}; });
        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({1011}, w.context()));
        QVERIFY(run);
        QCOMPARE(run->questionDetail().total, 7);
        QCOMPARE(run->questionList().size(), 7);
    }

    // Two ways to have nothing to ask: a category that is not known and a daily number of zero.
    // Both must give nullptr and leave no paper record behind.
    void nothing_data()
    {
        QTest::addColumn<qint64>("category");
        QTest::addColumn<int>("number");
        QTest::newRow("unknown category") << qint64(4242) << 10;
        QTest::newRow("zero questions a day") << qint64(1011) << 0;
    }
    void nothing()
    {
        QFETCH(qint64, category);
        QFETCH(int, number);
        RunWorld w;
        setDaily(w, number, 1);
        QCOMPARE(w.take(ChapterBuilders::getDailyQuestionByCategory({category}, w.context())), nullptr);
        QCOMPARE(scalar(w.db(), "select count(*) from app_user_paper").toInt(), 0);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestChapterBuilders)
#include "tst_chapter_builders.moc"
