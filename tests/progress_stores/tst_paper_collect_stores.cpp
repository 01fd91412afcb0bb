// Practice runs and favourites: what each write stores and queues, and the reads.
#include "manual_clock.h"
#include "progress_wiring.h"
#include "store_fixture.h"

#include "progress/stores/collect_database.h"
#include "progress/stores/paper_database.h"

using namespace testsupport;

namespace {

// Builds the full property map of one run. Keys in extra replace the defaults of the same name or
// are added, so a test states just what matters to it: `{{"category_id", 6}}` turns the 5 into a
// 6, and an unknown column name goes through untouched.
Json paperMap(const char *uuid, int type, Json extra = Json::object())
{
    // The ids are given as comma text on purpose: the store has to turn "101,102" into a list.
    // last_index, project_id and category_name are there so that insertStoresQueuesAndFlushes can
    // check that they stay out of the queued record.
    Json p{{"uuid", uuid}, {"name", "第一章"}, {"type", type}, {"question_ids", "101,102"}, {"level", 2},
           {"score", 100}, {"last_score", 0}, {"total", 2}, {"success", 0}, {"error", 0}, {"used_sec", 0},
           {"chapter_name", "第一章"}, {"chapter_id", 10}, {"category_id", 5}, {"complete_at", "2024-03-08"},
           {"last_index", 3}, {"project_id", 1}, {"project_name", "x"}, {"category_name", "y"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// Keeps the order of the list, so comparing the result checks the sorting of a read as well as
// which rows it found.
QStringList uuidsOf(const QList<Paper> &list)
{
    QStringList out;
    for (const auto &p : list)
        out << p.uuid;
    return out;
}

} // namespace

// Qt Test runs the private slots in order of declaration, initTestCase once before the rest, and a
// slot ending in _data feeds its namesake one row at a time. Each test makes its own StoreWorld,
// so rows and queued records do not carry over; the clocks and the progress context are shared.
class TestPaperCollectStores : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Zone and clocks are pinned together because the tests expect local times: a run inserted
        // without created_at must read back as 2024-03-08 03:00, which another zone would shift.
        useShanghaiTime();
        fixClock(fixedNow());
        testsupport::useProgressClock(testsupport::wallClock([] { return fixedNow(); }));
    }

    void insertStoresQueuesAndFlushes()
    {
        StoreWorld w;
        wait(PaperDatabase::insert(paperMap("run-1", 2)));
        QCOMPARE(w.sink.types(), QString("add_paper"));
        QCOMPARE(w.sink.flushes, 1);
        // The sink notes how many records it held when flushed. One means the record was queued
        // before the flush; the other order would give 0 and leave the new run waiting.
        QCOMPARE(w.sink.recordsAtFlush, 1);
        const Json &queued = w.sink.records[0].second;
        QVERIFY(!queued.contains("last_index") && !queued.contains("project_id") && !queued.contains("category_name"));
        // The queued ids are a string holding list text, not a JSON array; get<std::string>()
        // would throw on an array.
        QCOMPARE(QString::fromStdString(queued.at("question_ids").get<std::string>()), QString("[101,102]"));
        // Already applied when the call returns.
        auto paper = wait(PaperDatabase::getWithUuid("run-1"));
        // QVERIFY leaves the test when it fails, so the lines below may dereference the optional.
        QVERIFY(paper);
        QCOMPARE(paper->questionIds.value(), QList<qint64>({101, 102}));
        QCOMPARE(paper->score, std::optional<double>(100.0));
        QCOMPARE(paper->completeAt->date(), QDate(2024, 3, 8));
        // paperMap gives no created_at, so this value comes from the store's reading of the pinned
        // clock.
        QCOMPARE(paper->createdAt, std::optional<QDateTime>(QDateTime(QDate(2024, 3, 8), QTime(3, 0))));
    }

    void questionIdsAreStoredAsIntegerLists_data()
    {
        // The cell is parsed as JSON, which is why text cases carry their own quotes: "\"12,15\""
        // becomes a string, "[7, 8]" an array. A lone "-" is not valid JSON, so it cannot be
        // mistaken for a real value.
        QTest::addColumn<QString>("given"); // JSON value of question_ids, or "-" for no key
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("comma text") << "\"12,15\"" << "[12,15]" << "12,15";
        // A piece that does not parse keeps its place as 0, so the list stays as long as the text
        // had pieces.
        QTest::newRow("a piece that is no number") << "\"12,x\"" << "[12,0]" << "12,0";
        // Empty text is stored as an empty list, while a missing key is stored as NULL. Both read
        // back as no ids, so only the stored column tells them apart.
        QTest::newRow("empty text") << "\"\"" << "[]" << "";
        QTest::newRow("JSON list text") << "\"[101,102]\"" << "[101,102]" << "101,102";
        QTest::newRow("list") << "[7, 8]" << "[7,8]" << "7,8";
        QTest::newRow("one id") << "\"9\"" << "[9]" << "9";
        QTest::newRow("no key") << "-" << "NULL" << "";
    }
    void questionIdsAreStoredAsIntegerLists()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QFETCH(QString, readBack);
        StoreWorld w;
        Json paper = paperMap("r", 2);
        if (given == "-")
            paper.erase("question_ids");
        else
            paper["question_ids"] = Json::parse(given.toStdString());
        wait(PaperDatabase::insert(paper));
        // ifnull makes SQL NULL visible as the text NULL; otherwise it would come back as an empty
        // string. No WHERE is needed, since this world holds a single paper.
        QCOMPARE(scalar(w.db(), "SELECT ifnull(question_ids, 'NULL') FROM app_user_paper").toString(), stored);
        // A key that was not given stays absent from the record instead of being queued as null.
        QCOMPARE(w.sink.records[0].second.contains("question_ids"), given != "-");
        QStringList ids;
        const auto readPaper = wait(PaperDatabase::getWithUuid("r"));
        QVERIFY(readPaper);
        for (qint64 id : readPaper->questionIds.value())
            ids << QString::number(id);
        QCOMPARE(ids.join(','), readBack);
    }

    void editAndDelete()
    {
        StoreWorld w;
        wait(PaperDatabase::insert(paperMap("run-1", 2)));
        // A partial edit: fields not named here must keep their stored values, which the name
        // checked below shows.
        wait(PaperDatabase::updateWithId("run-1", Json{{"score", 88.5}, {"success", 1}, {"error", 1}, {"used_sec", 61},
                                                        {"question_ids", "101,102"}}));
        QCOMPARE(w.sink.types(), QString("add_paper,edit_paper"));
        // Comparing the dumped text pins the key order too: uuid first, then the edited fields as
        // given. Nothing unedited is sent, and question_ids is converted as it is on insert.
        QCOMPARE(QString::fromStdString(w.sink.records[1].second.dump()),
                 QString("{\"uuid\":\"run-1\",\"score\":88.5,\"success\":1,\"error\":1,\"used_sec\":61,\"question_ids\":\"[101,102]\"}"));
        QCOMPARE(w.sink.flushes, 2);
        auto paper = wait(PaperDatabase::getWithUuid("run-1"));
        // The score goes from 100 to 88.5, yet last_score stays at its inserted 0: an edit does
        // not move the old score there by itself.
        QCOMPARE(paper->lastScore, std::optional<double>(0.0));
        QCOMPARE(paper->score, std::optional<double>(88.5));
        QCOMPARE(paper->success, 1);
        QCOMPARE(paper->name, std::optional<QString>("第一章"));

        wait(PaperDatabase::deleteWithUuid("run-1"));
        QCOMPARE(w.sink.types(), QString("add_paper,edit_paper,del_paper"));
        QCOMPARE(QString::fromStdString(w.sink.records[2].second.dump()), QString("{\"uuid\":\"run-1\"}"));
        QCOMPARE(w.sink.flushes, 3);
        // The read no longer finds a deleted run, although its deletion has just been queued from
        // the same uuid.
        QVERIFY(!wait(PaperDatabase::getWithUuid("run-1")));
    }

    void aRecordTheSnapshotRefusesIsNotQueued()
    {
        StoreWorld w;
        // The extra key names a column the table lacks, so the snapshot write fails. The record
        // must be queued after that write succeeds; queued earlier, it would announce a run that
        // was never stored.
        QVERIFY(wait(failsWithSqliteError(PaperDatabase::insert(paperMap("r", 2, Json{{"no_such_column", 1}})))));
        QVERIFY(w.sink.records.isEmpty());
        QCOMPARE(w.sink.flushes, 0);
    }

    void reads()
    {
        StoreWorld w;
        auto &db = w.db();
        // id order is the recency order.
        insertRow(db, "app_user_paper", Json::parse("{\"uuid\":\"d1\",\"user_id\":7,\"bundle_id\":\"b\",\"category_id\":5,\"type\":1,\"success\":0,\"error\":0,\"created_at\":\"2024-03-07 09:00:00\",\"complete_at\":\"2024-03-07\"}"));
        insertRow(db, "app_user_paper", Json::parse("{\"uuid\":\"d2\",\"user_id\":7,\"bundle_id\":\"b\",\"category_id\":5,\"type\":1,\"success\":0,\"error\":0,\"created_at\":\"2024-03-08 01:00:00\",\"complete_at\":\"2024-03-08\"}"));
        insertRow(db, "app_user_paper", Json::parse("{\"uuid\":\"c1\",\"user_id\":7,\"bundle_id\":\"b\",\"category_id\":5,\"type\":2,\"success\":1,\"error\":0,\"created_at\":\"2024-03-06 09:00:00\",\"score\":80}"));
        // The score is empty text, not a missing value; the type 2 read below expects it as 0.0.
        insertRow(db, "app_user_paper", Json::parse("{\"uuid\":\"c2\",\"user_id\":7,\"bundle_id\":\"b\",\"category_id\":5,\"type\":2,\"success\":1,\"error\":0,\"created_at\":\"2024-03-07 12:00:00\",\"score\":\"\"}"));
        insertRow(db, "app_user_paper", Json::parse("{\"uuid\":\"z1\",\"user_id\":7,\"bundle_id\":\"b\",\"category_id\":5,\"type\":4,\"success\":1,\"error\":2,\"paper_id\":7,\"created_at\":\"2024-03-01 09:00:00\"}"));
        insertRow(db, "app_user_paper", Json::parse("{\"uuid\":\"z2\",\"user_id\":7,\"bundle_id\":\"b\",\"category_id\":5,\"type\":3,\"success\":1,\"error\":2,\"paper_id\":7,\"created_at\":\"2024-03-02 09:00:00\"}"));
        insertRow(db, "app_user_paper", Json::parse("{\"uuid\":\"bad\",\"user_id\":7,\"bundle_id\":\"b\",\"category_id\":5,\"type\":null,\"success\":1,\"error\":0,\"created_at\":\"2024-03-02 09:00:00\"}"));
        insertRow(db, "app_user_paper", Json::parse("{\"uuid\":\"other\",\"user_id\":7,\"bundle_id\":\"b\",\"category_id\":6,\"type\":2,\"success\":1,\"error\":0,\"created_at\":\"2024-03-07 09:00:00\"}"));

        QCOMPARE(uuidsOf(wait(PaperDatabase::getWithType(1))), QStringList({"d2", "d1"}));
        // The last argument narrows the read to the current day: d2 is dated 2024-03-08, the day
        // of the pinned clock, and d1 the day before.
        QCOMPARE(uuidsOf(wait(PaperDatabase::getWithType(1, std::nullopt, true))), QStringList({"d2"}));
        // An explicit category takes the place of the current one, which is 5 here.
        QCOMPARE(uuidsOf(wait(PaperDatabase::getWithType(2, 6))), QStringList({"other"}));
        // Type 0: every type; the row without a type is skipped, not the read.
        QCOMPARE(uuidsOf(wait(PaperDatabase::getWithType(0))), QStringList({"z2", "z1", "c2", "c1", "d2", "d1"}));
        auto c = wait(PaperDatabase::getWithType(2));
        QCOMPARE(c[0].score, std::optional<double>(0.0));
        QCOMPARE(c[1].score, std::optional<double>(80.0));

        // The bound is strict and the type matters: c2 was created at exactly 12:00 and is left
        // out, and d1, at 09:00 that day, is nearer than c1 but is of type 1.
        QCOMPARE(wait(PaperDatabase::getPrev(QDateTime(QDate(2024, 3, 7), QTime(12, 0)), 5))->uuid, QString("c1"));
        QVERIFY(!wait(PaperDatabase::getPrev(QDateTime(QDate(2024, 3, 1), QTime(0, 0)), 5)));
        // z2 is the newer of the two runs of paper 7, so getting z1 with true shows that the flag
        // chooses by type (4 rather than 3) and not by age.
        QCOMPARE(wait(PaperDatabase::getWithPaperId(7, false))->uuid, QString("z2"));
        QCOMPARE(wait(PaperDatabase::getWithPaperId(7, true))->uuid, QString("z1"));
        // A uuid is trimmed; several name the newest of them.
        QCOMPARE(wait(PaperDatabase::getWithUuid(" d1 "))->uuid, QString("d1"));
        // The empty piece between the commas is ignored. c1 wins because it was inserted after d1,
        // although its created_at is a day earlier.
        QCOMPARE(wait(PaperDatabase::getWithUuid("d1,, c1"))->uuid, QString("c1"));
        // The row exists, but in category 6: a lookup by uuid stays within the current category.
        QVERIFY(!wait(PaperDatabase::getWithUuid("other")));

        // With no current category, reads that depend on it come back empty instead of failing,
        // while a read that names its category still works.
        w.category.reset();
        QVERIFY(!wait(PaperDatabase::getWithUuid("d1")));
        QVERIFY(!wait(PaperDatabase::getWithPaperId(7, false)));
        QVERIFY(wait(PaperDatabase::getWithType(1)).isEmpty());
        QCOMPARE(uuidsOf(wait(PaperDatabase::getWithType(1, 5))), QStringList({"d2", "d1"}));
    }

    void deletingTopErrorRunsQueuesNothing()
    {
        StoreWorld w;
        wait(PaperDatabase::insert(paperMap("t1", 11)));
        wait(PaperDatabase::insert(paperMap("t2", 11, Json{{"category_id", 6}})));
        wait(PaperDatabase::insert(paperMap("k", 2)));
        // The three inserts queue records of their own, so the check compares with this count
        // instead of expecting none.
        const int queued = int(w.sink.records.size());
        // The argument is a category, not a type: of the two type 11 runs, t1 in category 5 goes
        // and t2 in category 6 stays; k stays because of its type.
        wait(PaperDatabase::deleteWithType(5));
        QCOMPARE(int(w.sink.records.size()), queued);
        QCOMPARE(scalar(w.db(), "SELECT group_concat(uuid) FROM app_user_paper WHERE deleted_at IS NULL").toString(), QString("t2,k"));
    }

    void favouritesAddedRemovedAndReadded()
    {
        StoreWorld w;
        const Json q{{"id", 100}, {"question_type", 0}, {"paper_type", 2}, {"group_name", "第一章"}, {"category_id", 5}};
        wait(CollectDatabase::insert(q));
        wait(CollectDatabase::deleteWithId(100));
        QCOMPARE(wait(CollectDatabase::getCollectTotalByCategoryId(5)), 0);
        wait(CollectDatabase::insert(q));
        QCOMPARE(w.sink.types(), QString("add_collect,del_collect,add_collect"));
        // Favourites are queued without a flush, unlike the writes of a run.
        QCOMPARE(w.sink.flushes, 0);
        // The question's id is renamed to question_id and moves to the end; the other keys keep
        // their order.
        QCOMPARE(QString::fromStdString(w.sink.records[0].second.dump()),
                 QString("{\"question_type\":0,\"paper_type\":2,\"group_name\":\"第一章\",\"category_id\":5,\"question_id\":100}"));
        QCOMPARE(QString::fromStdString(w.sink.records[1].second.dump()), QString("{\"question_id\":100}"));
        // Counts deleted rows as well, so 1 means that adding the favourite again revived the old
        // row instead of adding a second.
        QCOMPARE(scalar(w.db(), "SELECT count(*) FROM app_user_collect").toInt(), 1);
        QCOMPARE(wait(CollectDatabase::getCollectIdsByCategoryId(5)), QList<qint64>({100}));
        // Sent later, the outbox applies the same three records again: still one live row.
        Json batch = Json::array();
        for (const auto &[type, props] : w.sink.records)
            batch.push_back(Json{{"type", json::s(type)}, {"properties", props}});
        SnapshotDatabaseProvider::db().track(batch);
        QCOMPARE(wait(CollectDatabase::getCollectIdsByCategoryId(5)), QList<qint64>({100}));
        QCOMPARE(wait(CollectDatabase::getCollectTotalByCategoryId(6)), 0);
    }

    void favouritesJoinedWithTheBank()
    {
        StoreWorld w;
        SmallBank bank(w.dir.path());
        // Questions 100-103 are top-level, 105 a child, 999 not in the bank, "x" a pulled oddity.
        for (const char *id : {"100", "101", "102", "103", "105", "999"})
            insertRow(w.db(), "app_user_collect", Json{{"question_id", std::stoll(id)}, {"user_id", 7}, {"bundle_id", "b"}, {"category_id", 5}});
        // A question_id that is not a number still makes a row. The id list below leaves it out
        // and gives 6 ids, while the total counts rows and gives 7.
        insertRow(w.db(), "app_user_collect", Json{{"question_id", "x"}, {"user_id", 7}, {"bundle_id", "b"}, {"category_id", 5}});

        QCOMPARE(wait(CollectDatabase::getCollectIdsByCategoryId(5)), QList<qint64>({100, 101, 102, 103, 105, 999}));
        QCOMPARE(wait(CollectDatabase::getCollectTotalByCategoryId(5)), 7);
        // Paper 7 links row 1 twice and the child row 6: each top-level favourite once.
        QCOMPARE(wait(CollectDatabase::getCollectByPaperId(5, 7)), QList<qint64>({100, 101}));
        QCOMPARE(wait(CollectDatabase::getCollectQuestionIdsWithChapterIds(5, {10, 11})), QList<qint64>({100, 101, 102}));
        QVERIFY(wait(CollectDatabase::getCollectQuestionIdsWithChapterIds(5, {})).isEmpty());
        auto byChapter = wait(CollectDatabase::getTotalCollectQuestionByChapterIds(5, {10, 11}));
        QCOMPARE(byChapter.value(10), 2);
        QCOMPARE(byChapter.value(11), 1);
        // Papers 7 and 8 share a name: one row counting both; paper 9 is not a past paper.
        auto byPaper = wait(CollectDatabase::getTotalCollectGroupByPaper(5));
        QCOMPARE(byPaper.size(), 1);
        // Paper 7 accounts for two of these, 100 and 101 as read above, and paper 8 for the third.
        QCOMPARE(byPaper[0].total, 3);
        QCOMPARE(byPaper[0].name, QString("2023年真题"));
        // The two papers are merged by name, and which of their ids stands for the group is left
        // open.
        QVERIFY(byPaper[0].id == 7 || byPaper[0].id == 8);

        // No favourites in a category: empty, without a statement.
        QVERIFY(wait(CollectDatabase::getCollectByPaperId(6, 7)).isEmpty());
        QVERIFY(wait(CollectDatabase::getTotalCollectGroupByPaper(6)).isEmpty());
        QVERIFY(wait(CollectDatabase::getTotalCollectQuestionByChapterIds(6, {10})).isEmpty());
    }

    // A heading ("题型介绍", type -1) is no question: a favourite of one pulled from the service
    // counts in no total, no chapter's and no paper's favourites.
    void aHeadingFavouriteIsNoQuestion()
    {
        StoreWorld w;
        SmallBank bank(w.dir.path());
        // Row id 7 and question id 106 are different keys: favourites store 106, while the chapter
        // and paper link tables refer to row 7.
        bank.db->exec("INSERT INTO app_question (id, questionId, parentId, categoryId, type) VALUES (7, 106, 0, 5, -1)");
        // The links put the heading in chapter 10 and paper 7, so a join without a check on type
        // would count it and give 2 where the tests below expect 1.
        bank.db->exec("INSERT INTO app_topic_question (questionId, chapterId, topicId) VALUES (7, 10, 900)");
        bank.db->exec("INSERT INTO app_paper_question (paperId, questionId) VALUES (7, 7)");
        for (qint64 id : {100, 106})
            insertRow(w.db(), "app_user_collect", Json{{"question_id", id}, {"user_id", 7}, {"bundle_id", "b"}, {"category_id", 5}});

        QVERIFY2(wait(CollectDatabase::getTotalCollectQuestionByChapterIds(5, {10})).value(10) == 1,
                 "a heading favourite counts in its chapter's favourites");
        QCOMPARE(wait(CollectDatabase::getCollectQuestionIdsWithChapterIds(5, {10})), QList<qint64>({100}));
        QCOMPARE(wait(CollectDatabase::getCollectByPaperId(5, 7)), QList<qint64>({100}));
        const auto byPaper = wait(CollectDatabase::getTotalCollectGroupByPaper(5));
        // Checked first because indexing an empty list below would be out of range.
        QCOMPARE(byPaper.size(), 1);
        QVERIFY2(byPaper[0].total == 1, "a heading favourite counts in its paper's favourites");
    }

    void readsWithoutABankFail()
    {
        StoreWorld w;
        // The provider itself succeeds but hands back an empty handle, standing for a bank that is
        // not there.
        testsupport::changeProgressContext([&](ProgressContext &c) { c.bank = testsupport::bankFrom([]() -> QCoro::Task<BankHandle> { co_return BankHandle(); }); });
        // No favourite is stored here and the read still has to fail, so the bank is looked at
        // before the shortcut for an empty category. Callers can thus tell a missing bank from
        // having no favourites.
        QVERIFY(wait(failsWithSqliteError(CollectDatabase::getCollectByPaperId(5, 7))));
        // The progress context outlives the test, so the empty provider is removed again.
        testsupport::changeProgressContext([](ProgressContext &c) { c.bank = nullptr; });
    }
};

// Runs the tests on a QCoreApplication, without a GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestPaperCollectStores)
#include "tst_paper_collect_stores.moc"
