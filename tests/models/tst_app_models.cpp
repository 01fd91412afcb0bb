// Parsing of the catalogue and user models: strict fields fail the whole record, lenient ones
// fall back to their defaults, flags are true only for the number 1, texts that hold JSON.
#include "core/models/category_list_data.h"
#include "core/models/daily_task_data.h"
#include "core/models/exam_list_data.h"
#include "core/models/model_parse.h"
#include "core/models/paper_list_data.h"
#include "core/models/user_info_data.h"

#include <QtTest>

// Feeds small JSON records to the models' fromJson functions and checks which ones are rejected
// with ModelError and which fall back to defaults. The helpers below build one valid record per
// model; a test row then replaces or removes a single key, so a failure points at that key's rule.
// Declaring Json as a metatype lets it be a column type in the data tables. The strictness differs
// between models and even between fields of one model, so the rows have to be read per field.
Q_DECLARE_METATYPE(Json)

namespace {
Json j(const char *text) { return Json::parse(text); }

// A valid category record. The layout is stored under "questionType" as text that itself holds
// JSON, which is why it is built as an object and then dumped. Its numbers are deliberately mixed,
// 120 beside "180", and the second group leaves out its name and description.
Json category()
{
    Json layout = j(R"({"score":120,"choiceType":1,"choiceScore":0.5,"answerTime":"180","total":"30",
                       "group":[{"questionScore":1,"qtype":0,"questionTotal":20,"groupName":"单选题","groupDesc":"每题1分"},
                                {"questionScore":"2","qtype":"1","questionTotal":10}]})");
    Json c = j(R"({"title":"建筑工程管理与实务","id":1011,"name":"实务","enable_top_error":1,"enable_zti":1,
                  "enable_secret":0,"enable_quality":1,"is_public":1})");
    c["questionType"] = layout.dump();
    return c;
}

Json profile()
{
    return j(R"({"userId":"12","avatar":"cdn.example/a.png","examId":101,"nickname":"张三","examTitle":"一级建造师",
                "catIds":[1011,1012],"sex":"1","degree":null,"birthday":"1990-01-01"})");
}

// A valid exam record. "examTime" mixes a text and a number, and "cats" is empty so that tests can
// put in their own categories.
Json exam()
{
    return j(R"({"title":"一级建造师","id":101,"sort":2,"catName":"建造师","examTime":["2027-09-12",20270913],
                "tags":"热门","summary":"","examId":101,"type":1,"tagList":[],"cats":[]})");
}
} // namespace

class TstAppModels : public QObject
{
    Q_OBJECT
private slots:
    void categoryParsesLayoutFromText()
    {
        CategoryListData c = CategoryListData::fromJson(category());
        QCOMPARE(c.id, 1011);
        QVERIFY(c.enableTopError && c.enableZti && c.enableQuality && !c.enableSecret && c.isPublic);
        QVERIFY(!c.belongTotals);
        const PaperTypeData &p = c.questionType;
        QCOMPARE(p.score, 120.0);
        QCOMPARE(p.choiceType, 1);
        QCOMPARE(p.choiceScore, 0.5);
        QCOMPARE(p.answerTime, 180);
        QCOMPARE(p.total, 30);
        QCOMPARE(p.groupList.size(), 2);
        // The second group gives its score as the text "2" and its type as "1"; both are
        // converted, unlike the category's own id, which is refused as text.
        QCOMPARE(p.groupList[1].score, 2.0);
        QCOMPARE(p.groupList[1].qType, 1);
        QCOMPARE(p.groupList[1].name, QStringLiteral("null")); // a group without "groupName"
        // Compares the exact text, so it pins the key order as well as the values. The score came
        // in as the integer 1 and is written as 1.0 because it is held as a real number.
        QCOMPARE(json::dumpText(p.groupList[0].toMap()),
                 QStringLiteral(R"({"questionScore":1.0,"questionTotal":20,"groupName":"单选题","groupDesc":"每题1分","qtype":0})"));
    }

    // A missing layout is no error: the category still parses, with zeros and no groups, but with
    // an answer time of 30 and not 0.
    void categoryWithoutLayout()
    {
        Json m = category();
        m.erase("questionType");
        PaperTypeData p = CategoryListData::fromJson(m).questionType;
        QCOMPARE(p.score, 0.0);
        QCOMPARE(p.choiceType, 0);
        QCOMPARE(p.choiceScore, 0.0);
        QCOMPARE(p.answerTime, 30);
        QCOMPARE(p.total, 0);
        QVERIFY(p.groupList.isEmpty());
    }

    // A null value in these rows means "remove the key", not "set it to null". The layout rows
    // show where leniency ends: a missing layout or a null "group" is accepted, while a layout
    // that is not text, is not valid JSON, or holds a list at its top fails the whole category.
    void categoryStrictRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("fails");
        QTest::newRow("id as text") << "id" << Json("1011") << true;
        QTest::newRow("id missing") << "id" << Json() << true;
        QTest::newRow("title as number") << "title" << Json(5) << true;
        QTest::newRow("name missing") << "name" << Json() << true;
        QTest::newRow("layout as object") << "questionType" << j(R"({"score":1})") << true;
        QTest::newRow("layout text no JSON") << "questionType" << Json("{score") << true;
        QTest::newRow("layout text of a list") << "questionType" << Json("[1]") << true;
        QTest::newRow("layout group no list") << "questionType" << Json(R"({"group":3})") << true;
        QTest::newRow("layout group null") << "questionType" << Json(R"({"group":null})") << false;
        // A flag of the wrong type does not fail the record; it simply reads as false.
        QTest::newRow("flag as text") << "is_public" << Json("1") << false;
    }
    void categoryStrictRules()
    {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(bool, fails);
        Json m = category();
        if (value.is_null())
            m.erase(key.toStdString());
        else
            m[key.toStdString()] = value;
        bool threw = false;
        try {
            // Only the throw matters here, so the parsed result is dropped. Just ModelError is
            // caught; an exception of another type would leave the test function and not count as
            // a rejection.
            CategoryListData::fromJson(m);
        } catch (const ModelError &) {
            threw = true;
        }
        QCOMPARE(threw, fails);
    }

    // One value is read by two rules at once, as a flag and as the layout's answer time. The text
    // "1" shows the difference: it is no true flag, yet it is a valid number, giving false and 1.
    // For true the flag is false as well, and the number falls back to 30.
    void flagsAndLenientNumbers_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("answerTime");
        QTest::newRow("number 1") << Json(1) << true << 1;
        QTest::newRow("text 1") << Json("1") << false << 1;
        QTest::newRow("true") << Json(true) << false << 30;
        QTest::newRow("number 2") << Json(2) << false << 2;
        QTest::newRow("text 45") << Json("45") << false << 45;
        QTest::newRow("text no number") << Json("abc") << false << 30;
        QTest::newRow("null") << Json() << false << 30;
    }
    void flagsAndLenientNumbers()
    {
        QFETCH(Json, value);
        QFETCH(bool, flag);
        QFETCH(int, answerTime);
        Json m = category();
        m["enable_secret"] = value;
        // Replaces the whole layout by a text with a single key, for example {"answerTime":"45"}.
        // Here a null value is really stored as null, unlike in the strict rows above, where it
        // removes the key.
        m["questionType"] = Json{{"answerTime", value}}.dump();
        CategoryListData c = CategoryListData::fromJson(m);
        QCOMPARE(c.enableSecret, flag);
        QCOMPARE(c.questionType.answerTime, answerTime);
    }

    void paperRules_data()
    {
        QTest::addColumn<Json>("patch");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<double>("paperScore");
        QTest::newRow("minimal") << j("{}") << false << 0.0;
        QTest::newRow("score text") << j(R"({"paperScore":"100"})") << false << 100.0;
        QTest::newRow("score number") << j(R"({"paperScore":100})") << false << 100.0;
        // A paper score that is present has to be readable as a number, so "full" fails the
        // record, whereas a missing score gives 0. This is stricter than the category's answer
        // time, where "abc" falls back to the default.
        QTest::newRow("score not a number") << j(R"({"paperScore":"full"})") << true << 0.0;
        QTest::newRow("total as text") << j(R"({"total":"20"})") << true << 0.0;
        QTest::newRow("status missing") << j(R"({"status":null})") << true << 0.0;
        QTest::newRow("name as number") << j(R"({"name":3})") << true << 0.0;
        QTest::newRow("optional id null") << j(R"({"id":null})") << false << 0.0;
        QTest::newRow("pass score text") << j(R"({"paperPassScore":"60"})") << false << 0.0;
        QTest::newRow("pass score bad") << j(R"({"paperPassScore":"sixty"})") << true << 0.0;
        QTest::newRow("register count bad") << j(R"({"registerCount":"1.5"})") << true << 0.0;
        QTest::newRow("question ids texts") << j(R"({"questionIds":["1"]})") << true << 0.0;
        QTest::newRow("group list not text") << j(R"({"groupList":[]})") << true << 0.0;
        // The group list has to be text, and that text has to hold a list: a real list fails in
        // the row above, and the text of an object fails here.
        QTest::newRow("group list text of object") << j(R"({"groupList":"{}"})") << true << 0.0;
    }
    void paperRules()
    {
        QFETCH(Json, patch);
        QFETCH(bool, fails);
        QFETCH(double, paperScore);
        Json m = j(R"({"name":"2024年真题","id":7,"total":20,"status":1,"com":15})");
        m["groupList"] = j(R"([{"groupName":"单选题","qtype":0,"questionTotal":20,"questionScore":1}])").dump();
        // Applies the patch on top of the valid paper. A null in the patch removes the key, so
        // {"status":null} tests a missing status, and {"id":null} shows that a paper may come
        // without an id.
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            if (it.value().is_null())
                m.erase(it.key());
            else
                m[it.key()] = it.value();
        }
        try {
            PaperListData p = PaperListData::fromJson(m);
            // Reached only when nothing was thrown, so a row that expects a failure is caught
            // here. The score in such rows is a filler that is never compared.
            QVERIFY2(!fails, "expected a ModelError");
            QCOMPARE(p.paperScore, paperScore);
            QCOMPARE(p.total, 20);
            QCOMPARE(p.groupList.size(), 1);
            QCOMPARE(p.groupList[0].total, 20);
            // The record has neither of these, and they differ: the count defaults to 0, while the
            // last score stays unset, so "no score yet" can be told from a score of 0.
            QCOMPARE(p.doneCount, 0);
            QVERIFY(!p.lastScore);
        } catch (const ModelError &) {
            QVERIFY2(fails, "unexpected ModelError");
        }
    }

    // Accepted replacements keep the original numbers, such as 12 for "12" and "101" for 101, so
    // the same checks hold for each passing row. Ids and "sex" may be numbers or decimal text, but
    // the entries of "catIds" have to be real numbers.
    void profileRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("fails");
        QTest::newRow("as given") << "" << Json() << false;
        QTest::newRow("userId number") << "userId" << Json(12) << false;
        QTest::newRow("userId not decimal") << "userId" << Json("12a") << true;
        QTest::newRow("userId missing") << "userId" << Json() << true;
        QTest::newRow("examId text") << "examId" << Json("101") << false;
        QTest::newRow("avatar missing") << "avatar" << Json() << true;
        QTest::newRow("nickname missing") << "nickname" << Json() << true;
        QTest::newRow("examTitle number") << "examTitle" << Json(1) << true;
        QTest::newRow("catIds texts") << "catIds" << j(R"(["1011"])") << true;
        QTest::newRow("catIds missing") << "catIds" << Json() << true;
        QTest::newRow("sex number") << "sex" << Json(2) << false;
        QTest::newRow("sex not decimal") << "sex" << Json("male") << true;
        // The base profile has no "major" and still parses, so the field is optional; when it is
        // present, it may not be a number.
        QTest::newRow("major number") << "major" << Json(3) << true;
    }
    void profileRules()
    {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(bool, fails);
        Json m = profile();
        // The "as given" row has an empty key and leaves the profile untouched, which proves that
        // the base record is valid before the other rows break it.
        if (!key.isEmpty()) {
            if (value.is_null())
                m.erase(key.toStdString());
            else
                m[key.toStdString()] = value;
        }
        try {
            UserInfoData u = UserInfoData::fromJson(m);
            QVERIFY2(!fails, "expected a ModelError");
            QCOMPARE(u.userId, 12);
            QCOMPARE(u.examId, 101);
            QCOMPARE(u.avatar, QStringLiteral("cdn.example/a.png"));
        } catch (const ModelError &) {
            QVERIFY2(fails, "unexpected ModelError");
        }
    }

    void dailyTask()
    {
        DailyTaskData t = DailyTaskData::fromJson(j(R"({"chapterId":5,"subIds":["3",4,"x"],"sort":2,"parentSort":1})"));
        // Entries are read one by one: "3" is converted, 4 is kept, and "x" is dropped without
        // failing the task. The profile's "catIds" would reject the text entries.
        QCOMPARE(t.subIds, (QList<qint64>{3, 4}));
        QCOMPARE(json::dumpText(t.toMap()), QStringLiteral(R"({"chapterId":5,"subIds":[3,4],"sort":2,"parentSort":1})"));
        // Writing a task and reading it back has to give an equal one, so toMap() must produce
        // only what the strict fields accept, such as a numeric "chapterId".
        QCOMPARE(DailyTaskData::fromJson(t.toMap()), t);
        QVERIFY(DailyTaskData::fromJson(j(R"({"chapterId":5,"subIds":null,"sort":2,"parentSort":1})")).subIds.isEmpty());
        QVERIFY_THROWS_EXCEPTION(ModelError, DailyTaskData::fromJson(j(R"({"chapterId":"5","sort":2,"parentSort":1})")));
        QVERIFY_THROWS_EXCEPTION(ModelError, DailyTaskData::fromJson(j(R"({"chapterId":5,"sort":2})")));
    }

    void examRecord()
    {
        Json m = exam();
        m["cats"] = Json::array({category()});
        ExamListData e = ExamListData::fromJson(m);
        QCOMPARE(e.id, 101);
        QCOMPARE(e.catName, std::optional<QString>(QStringLiteral("建造师")));
        // Entries of "examTime" become text whatever their type, so the number 20270913 turns into
        // "20270913".
        QCOMPARE(e.examTime, (QStringList{QStringLiteral("2027-09-12"), QStringLiteral("20270913")}));
        QCOMPARE(e.cats.size(), 1);
        Json bare = exam();
        // These five keys may be missing together; the name stays unset and the lists come out
        // empty.
        for (const char *k : {"catName", "examTime", "cats", "tagList", "type"})
            bare.erase(k);
        ExamListData b = ExamListData::fromJson(bare);
        QVERIFY(!b.catName && b.examTime.isEmpty() && b.cats.isEmpty());
    }

    // Each row has to fail, so there is no column for the outcome. "catName", "type", "examTime",
    // "cats" and "tagList" may be left out, as the test above shows, but are refused when present
    // with the wrong type.
    void examRecordStrictRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::newRow("title number") << "title" << Json(1);
        QTest::newRow("tags missing") << "tags" << Json();
        QTest::newRow("summary number") << "summary" << Json(1);
        QTest::newRow("examId text") << "examId" << Json("101");
        QTest::newRow("id text") << "id" << Json("101");
        QTest::newRow("sort real") << "sort" << Json(1.5);
        QTest::newRow("catName number") << "catName" << Json(3);
        QTest::newRow("type text") << "type" << Json("1");
        QTest::newRow("examTime text") << "examTime" << Json("2027-09-12");
        QTest::newRow("cats object") << "cats" << j("{}");
        QTest::newRow("tagList text") << "tagList" << Json("a");
        // One bad category is not skipped: its error fails the whole exam record.
        QTest::newRow("broken category") << "cats" << j(R"([{"title":"x"}])");
    }
    void examRecordStrictRules()
    {
        QFETCH(QString, key);
        QFETCH(Json, value);
        Json m = exam();
        if (value.is_null())
            m.erase(key.toStdString());
        else
            m[key.toStdString()] = value;
        QVERIFY_THROWS_EXCEPTION(ModelError, ExamListData::fromJson(m));
    }

    void examType()
    {
        ExamTypeData t = ExamTypeData::fromJson(j(R"({"id":3,"title":"建造师","icon":"","sort":9})"));
        QCOMPARE(t.id, 3);
        QCOMPARE(t.sort, 9);
        // The icon may be empty, as in the record above, but the key itself has to be there.
        QVERIFY_THROWS_EXCEPTION(ModelError, ExamTypeData::fromJson(j(R"({"id":3,"title":"建造师","sort":9})")));
        QVERIFY_THROWS_EXCEPTION(ModelError, ExamTypeData::fromJson(j(R"({"id":"3","title":"a","icon":"","sort":9})")));
    }
};

// The models need neither a window nor a display, so this runs with a core application only.
QTEST_GUILESS_MAIN(TstAppModels)
#include "tst_app_models.moc"
