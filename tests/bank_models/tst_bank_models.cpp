// Question, chapter and type-count models: strict and converted parsing, identity, the
// practice-type table, and question texts prepared on first read.
#include "bank/models/bank_text.h"
#include "bank/models/chapter_models.h"
#include "bank/models/paper_type.h"
#include "bank/models/question_models.h"
#include "bank/models/topic_models.h"

#include <QSet>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

// Parses small JSON rows through the fromJson() and fromPaper() factories and checks what they
// take over, convert, default or refuse with a BankModelError. Json is registered here so that
// data tables can carry whole rows as a column. The BankText tests work differently: markPass()
// leaves a mark on the text and counts its runs, which shows when a delayed preparation ran, how
// often, and which copies share its result. That counter is global, so a test that reads it sets
// it to zero first. The practice-type table is checked last, for its ids, order and flags.
Q_DECLARE_METATYPE(Json)

namespace {
// A mistyped literal throws the JSON library's own exception, so it cannot pass for the
// BankModelError that a test expects.
Json parse(const char *text) { return Json::parse(text); }

// A preparation that says how often it ran and marks each pass on the text.
std::atomic<int> prepared{0};
// Text and counter give separate evidence: two passes on one text leave "||" and count 2, and a
// result shared by several copies adds nothing more. The counter is atomic because copies are also
// read from several threads.
QString markPass(const QString &text)
{
    ++prepared;
    return text + QStringLiteral("|");
}

// The length comes from strlen(), so the text ends at the first zero byte. Tests that need an
// exact length call fromUtf8() themselves.
BankText rowText(const char *utf8) { return BankText::fromUtf8(utf8, qsizetype(std::strlen(utf8))); }
} // namespace

class TestBankModels : public QObject
{
    Q_OBJECT
private slots:
    void questionRow()
    {
        // A bank row as SQLite hands it over: integers, texts, NULLs.
        const Json row = parse(R"({"id": 1010002, "questionId": 9101001, "topicId": 7101001, "parentId": 0,
            "categoryId": 1011, "status": 1, "belong": 2, "type": 0, "sort": 3, "level": 1,
            "content": "<p>题干</p>", "analysisText": null, "answerOption": "B", "com": 20, "success": 9,
            "score": 1.0, "videoUrl": null, "paperId": 10101, "chapterName": "建筑物分类与构成"})");
        const QuestionListData q = QuestionListData::fromJson(row);
        // The question's identity is taken from "questionId"; the row's own "id" goes to dataId.
        QCOMPARE(q.id, 9101001);
        QCOMPARE(q.dataId, 1010002);
        QCOMPARE(q.topicId, 7101001);
        QCOMPARE(q.parentId, 0);
        QCOMPARE(q.type, 0);
        QCOMPARE(q.belong, 2);
        QCOMPARE(q.answerOption, QStringLiteral("B"));
        // A NULL column leaves the field unset, and so does a column the row lacks, as chapterId
        // shows two lines further on.
        QVERIFY(!q.analysisText);
        QCOMPARE(q.paperId, 10101);
        QVERIFY(!q.chapterId);
        QCOMPARE(q.chapterName, QStringLiteral("建筑物分类与构成"));
        QCOMPARE(q.score, 1.0);
        // A row without a path gets the list {0}, not an empty one.
        QCOMPARE(q.chapterPath, QList<qint64>{0});
        QVERIFY(q.optionList.isEmpty() && q.subList.isEmpty());
        // State of a practice run does not come from the bank row, so it starts unset or false.
        QVERIFY(!q.hasResult && !q.isCollect && !q.index && q.statistic.isNull());
    }

    void convertedFields_data()
    {
        QTest::addColumn<Json>("row");
        QTest::addColumn<double>("score");
        QTest::addColumn<QList<qint64>>("path");
        QTest::newRow("no score, no path") << parse("{}") << 0.0 << QList<qint64>{0};
        QTest::newRow("integer score") << parse(R"({"score": 2})") << 2.0 << QList<qint64>{0};
        // The score is one field that accepts text, as long as it reads as a number; "abc" is
        // refused in strictFailures().
        QTest::newRow("text score") << parse(R"({"score": "1.5"})") << 1.5 << QList<qint64>{0};
        QTest::newRow("null score") << parse(R"({"score": null})") << 0.0 << QList<qint64>{0};
        // Split at the commas, and a piece that is not a number becomes 0 but keeps its place:
        // "12,0,x,15" gives four entries, {12, 0, 0, 15}.
        QTest::newRow("path pieces") << parse(R"({"chapterPath": "12,0,x,15"})") << 0.0 << QList<qint64>{12, 0, 0, 15};
        QTest::newRow("empty path") << parse(R"({"chapterPath": ""})") << 0.0 << QList<qint64>{0};
        // A bare number is taken as a path with one step.
        QTest::newRow("numeric path") << parse(R"({"chapterPath": 7})") << 0.0 << QList<qint64>{7};
    }
    void convertedFields()
    {
        QFETCH(Json, row);
        QFETCH(double, score);
        QFETCH(QList<qint64>, path);
        const QuestionListData q = QuestionListData::fromJson(row);
        QCOMPARE(q.score, score);
        QCOMPARE(q.chapterPath, path);
    }

    void strictFailures_data()
    {
        QTest::addColumn<Json>("row");
        // Ids are not converted: the text "12" is refused although it would read as a number.
        QTest::newRow("text id") << parse(R"({"id": "12"})");
        QTest::newRow("real type") << parse(R"({"type": 1.5})");
        QTest::newRow("numeric content") << parse(R"({"content": 5})");
        QTest::newRow("score no number") << parse(R"({"score": "abc"})");
        QTest::newRow("score empty text") << parse("{\"score\": \"\"}");
        QTest::newRow("numeric videoUrl") << parse(R"({"videoUrl": 3})");
        // An error inside a list item fails the whole question; the item is not skipped. The next
        // row shows the same for a child question.
        QTest::newRow("option of wrong type") << parse(R"({"optionList": [{"seq": 1}]})");
        QTest::newRow("child of wrong type") << parse(R"({"subList": [{"questionId": "x"}]})");
        QTest::newRow("not a map") << parse(R"([1, 2])");
    }
    void strictFailures()
    {
        QFETCH(Json, row);
        QVERIFY_THROWS_EXCEPTION(BankModelError, QuestionListData::fromJson(row));
        // A BankModelError is caught as a ModelError, like the errors of the application models.
        bool caught = false;
        // Catching by the base type works just when BankModelError derives publicly from
        // ModelError; another exception would escape and fail the test.
        try {
            (void)QuestionListData::fromJson(row);
        } catch (const ModelError &) {
            caught = true;
        }
        QVERIFY(caught);
    }

    void integralRealIsInteger()
    {
        // JSON may carry a whole number as a real. 45.0 is taken as 45, whereas the type 1.5 in
        // strictFailures() is refused.
        const QuestionListData q = QuestionListData::fromJson(parse(R"({"questionId": 45.0, "videoUrl": "v.mp4"})"));
        QCOMPARE(q.id, 45);
    }

    void optionAndChildLists()
    {
        // The children name parent 5 although this question has id 1: parentId is kept as the row
        // gives it and is not derived from the nesting.
        const Json map = parse(R"({"questionId": 1, "type": 6,
            "optionList": [{"seq": "B", "id": 2, "content": "乙", "topicId": 9}, {"seq": "A", "id": 1, "content": "甲", "topicId": 9}],
            "subList": [{"questionId": 11, "parentId": 5, "type": 0}, {"questionId": 12, "parentId": 5, "type": 4}]})");
        const QuestionListData q = QuestionListData::fromJson(map);
        QCOMPARE(q.optionList.size(), 2);
        QCOMPARE(q.optionList[0].seq, QStringLiteral("B")); // list order, no sorting here
        QCOMPARE(q.optionList[1].content, QStringLiteral("甲"));
        QCOMPARE(q.subList.size(), 2);
        QCOMPARE(q.subList[1].id, 12);
        // toJson reads back into the same question.
        const QuestionListData back = QuestionListData::fromJson(q.toJson());
        QCOMPARE(back.optionList.size(), 2);
        QCOMPARE(back.subList[0].parentId, 5);
        // The path has to come back as the same list, in whatever form toJson() writes it.
        QCOMPARE(back.chapterPath, q.chapterPath);

        QVERIFY(QuestionListData::fromJson(parse(R"({"optionList": null})")).optionList.isEmpty());
        // An object where a list belongs counts as no options. Only an actual list has its items
        // checked, and those can fail.
        QVERIFY(QuestionListData::fromJson(parse(R"({"optionList": {"seq": "A"}})")).optionList.isEmpty());
    }

    void identity()
    {
        // Same questionId but a different row id and content: a and b are the same question. Row c
        // shares its "id" with a and is still another one.
        QuestionListData a = QuestionListData::fromJson(parse(R"({"questionId": 7, "id": 1, "content": "x"})"));
        QuestionListData b = QuestionListData::fromJson(parse(R"({"questionId": 7, "id": 2, "content": "y"})"));
        QuestionListData c = QuestionListData::fromJson(parse(R"({"questionId": 8, "id": 1})"));
        QVERIFY(a == b);
        // Equal questions must hash alike, or the set below could keep both a and b.
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(!(a == c));
        // Two questions without any id are equal as well.
        QVERIFY(QuestionListData() == QuestionListData());
        QSet<QuestionListData> set{a, b, c};
        // Three go in, and a and b fall together.
        QCOMPARE(set.size(), 2);
    }

    void fromPaper()
    {
        // In a paper "id" is the question's own id, unlike in a bank row. The rest of the map is
        // ignored, so content and type stay unset even though they are given.
        const QuestionListData q = QuestionListData::fromPaper(parse(R"({"id": 7, "content": "text", "type": 0})"));
        QCOMPARE(q.id, 7);
        QVERIFY(!q.content && !q.type && !q.dataId);
        QVERIFY(q.optionList.isEmpty());
        // The id is as strict here as in fromJson().
        QVERIFY_THROWS_EXCEPTION(BankModelError, QuestionListData::fromPaper(parse(R"({"id": "7"})")));
    }

    // --- texts prepared on first read ----------------------------------------------------

    void textReadsLikeAnOptional()
    {
        const BankText none;
        QVERIFY(!none && !none.has_value());
        QCOMPARE(none.value_or(QStringLiteral("-")), QStringLiteral("-"));
        QVERIFY(none == std::nullopt);
        // Fails with the standard exception of std::optional, so code written for an optional can
        // catch the same type.
        QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, none.value());

        // Bank bytes decode as UTF-8, an empty text and invalid bytes included.
        const BankText row = rowText("<p>题干</p>");
        QVERIFY(row && row.has_value());
        QCOMPARE(*row, QStringLiteral("<p>题干</p>"));
        // Counts UTF-16 units, not bytes: 3 for the opening tag, 2 for the characters and 4 for
        // the closing tag make 9, against 13 bytes in UTF-8.
        QCOMPARE(row->size(), 9);
        QCOMPARE(row.value_or(QString()), QStringLiteral("<p>题干</p>"));
        QVERIFY(row == QStringLiteral("<p>题干</p>"));
        // Equality looks at the text, so one made from bytes equals one made from a QString.
        QVERIFY(row == BankText(QStringLiteral("<p>题干</p>")));
        QVERIFY(row != BankText());
        QVERIFY(rowText("") == QString() && rowText(""));
        // The byte ff cannot occur in valid UTF-8. What it turns into is left to QString, and both
        // ways must agree.
        QCOMPARE(*BankText::fromUtf8("a\xff", 2), QString::fromUtf8("a\xff", 2));

        // Strings and optionals of strings convert without naming BankText, and assigning an empty
        // optional clears the text.
        BankText t = QStringLiteral("a") + QStringLiteral("b");
        QCOMPARE(*t, QStringLiteral("ab"));
        t = std::optional<QString>();
        QVERIFY(!t);
        t = std::optional<QString>(QStringLiteral("c"));
        QCOMPARE(t.toOptional(), std::optional<QString>(QStringLiteral("c")));
        t.reset();
        QVERIFY(!t);
    }

    void textPreparedOnceOnFirstRead()
    {
        prepared = 0;
        BankText t = rowText("x");
        // Merely notes the pass; the text is worked on when somebody reads it.
        t.prepareOnRead(&markPass);
        t.prepareOnRead(&markPass); // asked twice: two passes, in order
        const BankText copy = t;
        QCOMPARE(prepared.load(), 0); // nothing runs before a read
        // This first read runs both passes, "x" to "x|" to "x||", on behalf of t too, because the
        // copy was made after they were asked for.
        QCOMPARE(*copy, QStringLiteral("x||"));
        QCOMPARE(*t, QStringLiteral("x||"));
        QCOMPARE(prepared.load(), 2); // the copies share one result

        // A pass asked for on one copy leaves the others as they were.
        BankText more = copy;
        // This text has already been read, so the new pass continues from the finished "x||" and
        // does not start again from the bytes.
        more.prepareOnRead(&markPass);
        QCOMPARE(*more, QStringLiteral("x|||"));
        QCOMPARE(*copy, QStringLiteral("x||"));
        BankText given = QStringLiteral("y");
        const BankText before = given;
        // The same rule for a text made from a QString: the copy taken before the request stays
        // without the mark.
        given.prepareOnRead(&markPass);
        QCOMPARE(*given, QStringLiteral("y|"));
        QCOMPARE(*before, QStringLiteral("y"));
        BankText shared = rowText("z");
        const BankText unprepared = shared;
        // Here neither copy has been read yet. Asking on one must detach it from the shared state,
        // or the other would come out prepared as well.
        shared.prepareOnRead(&markPass);
        QCOMPARE(*unprepared, QStringLiteral("z"));
        QCOMPARE(*shared, QStringLiteral("z|"));

        // No text becomes the empty text, prepared.
        BankText none;
        none.prepareOnRead(&markPass);
        QVERIFY(none);
        QCOMPARE(*none, QStringLiteral("|"));

        // Assigned or moved texts keep what they were.
        BankText moved = std::move(t);
        QCOMPARE(*moved, QStringLiteral("x||"));
        // Assigning replaces a text that was already there, and the finished passes come along
        // without running again.
        moved = more;
        QCOMPARE(*moved, QStringLiteral("x|||"));
        // Writing to JSON gives the prepared text. The dump is compared as a string, so the order
        // of the keys counts, and unset fields must appear as null.
        QCOMPARE(QString::fromStdString(QuestionOptionData{std::nullopt, std::nullopt, moved, std::nullopt}.toJson().dump()),
                 QStringLiteral(R"({"seq":null,"id":null,"content":"x|||","topicId":null})"));
    }

    void textCopiesReadFromThreads()
    {
        // Copies of one text read at once on several threads: one preparation, one result.
        for (int round = 0; round < 20; ++round) {
            // Reset in every round. The rounds repeat because a race between threads shows only
            // now and then.
            prepared = 0;
            BankText t = rowText("<p>共享</p>");
            t.prepareOnRead(&markPass);
            // A starting line: every thread lowers it and spins until all 8 have arrived, so that
            // the reads begin as close together as possible.
            std::atomic<int> waiting{8};
            std::atomic<int> wrong{0};
            std::vector<std::thread> threads;
            // Each thread gets its own copy, made here before it starts, so the preparation behind
            // the copies is the part that is contended.
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([copy = t, &waiting, &wrong] {
                    --waiting;
                    while (waiting.load() > 0) {
                    }
                    // Mismatches are counted and judged after the join, because a QCOMPARE in here
                    // would return from the lambda and not from the test.
                    if (*copy != QStringLiteral("<p>共享</p>|"))
                        ++wrong;
                });
            // Joining comes before the counters are judged, and also because the threads refer to
            // waiting and wrong on this stack frame.
            for (auto &th : threads)
                th.join();
            QCOMPARE(wrong.load(), 0);
            // Nine copies, t included, share a single run.
            QCOMPARE(prepared.load(), 1);
            QCOMPARE(*t, QStringLiteral("<p>共享</p>|"));
        }
    }

    void textsOfAStoreOutliveIt()
    {
        // Texts kept in a store's blocks: many (several blocks), one larger than a block, empty
        // and invalid bytes; the store and most texts go, the rest still read as made.
        prepared = 0;
        const QByteArray big(200 * 1024, 'b');
        std::vector<BankText> kept;
        {
            // The inner scope ends the store and the vector together, so what lies in kept is all
            // that survives.
            BankTextStore store;
            std::vector<BankText> all;
            for (int i = 0; i < 3000; ++i) {
                // Lengths vary with up to 96 filler characters. The array dies at the end of each
                // round, so the store has to copy the bytes and not point at them.
                const QByteArray bytes = QByteArray::number(i) + QByteArray(i % 97, 'x') + "题";
                all.push_back(store.fromUtf8(bytes.constData(), bytes.size()));
                // The large text lands at index 1501, directly after text 1500, so every later
                // number sits one index higher than its value.
                if (i == 1500)
                    all.push_back(store.fromUtf8(big.constData(), big.size()));
            }
            all.push_back(store.fromUtf8("", 0));
            all.push_back(store.fromUtf8("a\xff", 2));
            // Takes indexes 0, 7, 14 up to 2996, which is 429 texts. None of the three special
            // ones is among them, so they are added by hand below.
            for (size_t i = 0; i < all.size(); i += 7)
                kept.push_back(all[i]);
            kept.push_back(all[1501]);
            // The last two entries of all are the text of no bytes and the one with the invalid
            // byte.
            kept.push_back(all[all.size() - 2]);
            kept.push_back(std::move(all.back()));
            // Asked for while the store lives but read after it has gone, so the pending pass must
            // keep its bytes alive too.
            kept[1].prepareOnRead(&markPass);
            // Reads one copy of text 14 early; kept[2] is another copy of it and is read after the
            // store is gone.
            BankText readBefore = all[14];
            QCOMPARE(*readBefore, QString::number(14) + QString(14, u'x') + QStringLiteral("题"));
        }
        std::vector<QByteArray> churn(2000, QByteArray(100, 'z')); // reuses whatever was freed
        // Stops before the last three entries, which are checked one by one after the loop.
        for (size_t k = 0; k + 3 < kept.size(); ++k) {
            // Turns the position back into the number: k = 214 is index 1498 and text 1498, while
            // k = 215 is index 1505 and, past the large text, text 1504.
            const int i = int(k * 7) - (k * 7 > 1500 ? 1 : 0);
            const QString expected = QString::number(i) + QString(i % 97, u'x') + QStringLiteral("题");
            QCOMPARE(*kept[k], k == 1 ? expected + u'|' : expected);
        }
        // The large text is plain ASCII, so its characters are as many as its bytes, 204800.
        QCOMPARE(kept[kept.size() - 3]->size(), big.size());
        QVERIFY(kept[kept.size() - 2] && kept[kept.size() - 2]->isEmpty());
        QCOMPARE(*kept.back(), QString::fromUtf8("a\xff", 2));
        // Of all the texts read, kept[1] alone had a pass asked for.
        QCOMPARE(prepared.load(), 1);
    }

    void groupFromPaper_data()
    {
        QTest::addColumn<Json>("map");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::newRow("paper group") << parse(R"({"questionScore": 2.0, "questionTotal": 10, "groupName": "多选", "groupDesc": "", "qtype": 1,
            "questionList": [{"id": 3}, {"id": 4}]})") << true << 2;
        // As with a question's score, text that reads as a number is accepted. A group without a
        // question list is valid and has none.
        QTest::newRow("score as text") << parse(R"({"questionScore": "1.5", "qtype": 0})") << true << 0;
        QTest::newRow("null list") << parse(R"({"questionScore": 1, "questionList": null})") << true << 0;
        // The group's score is required, whereas a question without a score gets 0.
        QTest::newRow("no score") << parse(R"({"qtype": 0})") << false << 0;
        QTest::newRow("score not a number") << parse(R"({"questionScore": "many"})") << false << 0;
        QTest::newRow("numeric name") << parse(R"({"questionScore": 1, "groupName": 5})") << false << 0;
    }
    void groupFromPaper()
    {
        QFETCH(Json, map);
        QFETCH(bool, ok);
        QFETCH(int, count);
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(BankModelError, QuestionGroupData::fromPaper(map));
            return;
        }
        const QuestionGroupData g = QuestionGroupData::fromPaper(map);
        QCOMPARE(g.questionList.size(), count);
        // The second question is looked at just for the row that has questions; indexing an empty
        // list would be out of range.
        if (count)
            QCOMPARE(g.questionList[1].id, 4);
    }

    void runHeaderDefaults()
    {
        // The constructor alone must leave a usable header: isSave starts as true, while isTemp is
        // false and the times and ids are unset.
        QuestionDetailData d(1011, true, QStringLiteral("2023年真题"), 4);
        QCOMPARE(d.categoryId, 1011);
        QVERIFY(d.isZti);
        QVERIFY(d.isSave);
        QVERIFY(!d.isTemp && !d.answerTime && !d.id);
        QVERIFY(d.groups.isEmpty());
        QuestionResultData r(9101001, 0);
        QVERIFY(!r.isHistory && !r.result && !r.randMap);
        QVERIFY(r.subList.isEmpty() && r.rightList.isEmpty());
    }

    void typeCounts()
    {
        const TypeData t = TypeData::fromJson(parse(R"({"type": 1})"));
        QCOMPARE(t.type, 1);
        // Counts that the row lacks are 0, not unset.
        QCOMPARE(t.total, 0);
        QCOMPARE(t.com, 0);
        // Counts take no text, unlike scores: "3" is an error.
        QVERIFY_THROWS_EXCEPTION(BankModelError, TypeData::fromJson(parse(R"({"type": 1, "success": "3"})")));
        const TypeListData l = TypeListData::fromJson(parse(R"({"data": [{"type": 0, "total": 5, "com": 2}, {"type": 3, "total": 1}]})"));
        QCOMPARE(l.data.size(), 2);
        QCOMPARE(l.data[0].com, 2);
        // A missing list and a null one both mean no types.
        QVERIFY(TypeListData::fromJson(parse("{}")).data.isEmpty());
        QVERIFY(TypeListData::fromJson(parse(R"({"data": null})")).data.isEmpty());
    }

    void topicRow()
    {
        const QuestionTopicData t = QuestionTopicData::fromJson(parse(R"({"questionId": 3, "topicId": 4, "topicName": "基坑支护"})"));
        QCOMPARE(t.questionId, 3);
        QCOMPARE(t.topicName, QStringLiteral("基坑支护"));
        // The topic name is required here, although many fields of a question may be missing.
        QVERIFY_THROWS_EXCEPTION(BankModelError, QuestionTopicData::fromJson(parse(R"({"questionId": 3, "topicId": 4})")));
    }

    void chapterRow_data()
    {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QList<qint64>>("parentIds");
        QTest::addColumn<int>("knowledge");
        // Zeros are dropped from "0,12,0,34", which leaves {12, 34}. The chapterPath of a question
        // keeps its zeros, so the two fields cannot share one parser unchanged.
        QTest::newRow("zeros dropped") << parse(R"({"id": 5, "parentIds": "0,12,0,34"})") << QList<qint64>{12, 34} << 0;
        QTest::newRow("no parentIds") << parse(R"({"id": 5})") << QList<qint64>{} << 0;
        QTest::newRow("lone zero") << parse(R"({"id": 5, "parentIds": "0"})") << QList<qint64>{} << 0;
        // The second knowledge point has no name and is still accepted; a name of the wrong type
        // is refused in chapterDirect().
        QTest::newRow("knowledge points") << parse(R"({"id": 5, "list": [{"id": 1, "name": "x"}, {"id": 2}]})") << QList<qint64>{} << 2;
    }
    void chapterRow()
    {
        QFETCH(Json, row);
        QFETCH(QList<qint64>, parentIds);
        QFETCH(int, knowledge);
        const ChapterData c = ChapterData::fromJson(row);
        QCOMPARE(c.id, 5);
        QCOMPARE(c.parentIds, parentIds);
        QCOMPARE(c.list.size(), knowledge);
        QCOMPARE(c.questionCount, 0);
        QVERIFY(c.children.isEmpty() && c.questionIds.isEmpty());
    }

    void chapterDirect()
    {
        ChapterData c(QStringLiteral("真题"), -1, 999);
        QCOMPARE(c.name, QStringLiteral("真题"));
        // The parent has to stay unset with this constructor, which is different from a parent of
        // 0.
        QVERIFY(!c.parentId);
        QCOMPARE(c.com + c.correct + c.ownCount, 0);
        QVERIFY_THROWS_EXCEPTION(BankModelError, ChapterKnData::fromJson(parse(R"({"id": 1, "name": 2})")));
    }

    void practiceTypes()
    {
        const auto &rows = paperTypeMap();
        QCOMPARE(rows.size(), 27);
        QSet<int> ids;
        for (const auto &r : rows)
            ids.insert(r.id);
        // A set drops duplicates, so the full count proves that no two rows share an id.
        QCOMPARE(ids.size(), 27);
        const PaperTypeRow *r = findPaperType(11);
        QVERIFY(r);
        QCOMPARE(r->label, QStringLiteral("高频错题"));
        QCOMPARE(r->catName, QStringLiteral("题目反馈"));
        // The ids have gaps, and an unknown one gives a null pointer, so callers must check before
        // they read the row.
        QVERIFY(!findPaperType(12));
        QList<int> other;
        for (const auto &row : rows)
            if (row.catName == QStringLiteral("其他建议"))
                other << row.id;
        // The rows come in table order, not sorted by id: 6 stands last. Sorting the table would
        // break this.
        QCOMPARE(other, (QList<int>{21, 22, 28, 6}));
        QCOMPARE(paperTypeCategories(), (QStringList{QStringLiteral("题目反馈"), QStringLiteral("功能异常"), QStringLiteral("其他建议")}));
        // A row carries only the flags it has.
        const Json j = findPaperType(13)->toJson();
        // Compares the written string, so key order counts. This row's display is false and is
        // still written, while the flag isZti, which it does not have, is left out.
        QCOMPARE(QString::fromStdString(j.dump()),
                 QStringLiteral(R"({"id":13,"label":"资料下载","catName":"功能异常","display":false,"guestShow":true})"));
        // A flag the row does not have is missing from the JSON, which readers can tell apart from
        // false.
        QVERIFY(!findPaperType(1)->toJson().contains("display"));
        QCOMPARE(findPaperType(4)->isZti, true);
    }
};

QTEST_GUILESS_MAIN(TestBankModels)
#include "tst_bank_models.moc"
