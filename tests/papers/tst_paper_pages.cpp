// The past papers, high-frequency sets and mock papers pages: what each card shows, what each
// button starts, restarts that never erase newer practice, the placeholders, the mock papers'
// lock and opening watch on a fixed clock, and one scene test per page.
#include "manual_clock.h"
#include "../progress_stores/store_fixture.h"

#include "app/catalogue/card_rows_model.h"
#include "app/controllers/app_controller.h"
#include "app/quality/quality_widget_state.h"
#include "app/secret/secret_widget_state.h"
#include "app/zti/zti_widget_state.h"
#include "catalogue/papers/paper_runs.h"
#include "core/preferences.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "devservice_process.h"
#include "model_contract.h"
#include "progress/stores/history_database.h"

#include <QCoro/QCoroTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace testsupport;

namespace {

enum class Result { Entered, NotBuilt, NoQuestions };

// A built run as the starter sees it: its questions' data ids and where it was entered.
struct FakeRun : StartableRun
{
    QList<std::optional<qint64>> ids;
    int *enteredAt = nullptr;
    QList<std::optional<qint64>> questionDataIds() const override { return ids; }
    std::optional<int> sortType() const override { return std::nullopt; }
    void discard() override {}
    bool enterQuestionPage(int index) override
    {
        if (ids.isEmpty())
            return false;
        *enteredAt = index;
        return true;
    }
};

// The practising side as the pages see it: canned lists, recorded builds.
struct FakeRuns : PaperRunSource
{
    QList<PaperListData> pastPapers;
    Result result = Result::Entered;
    QList<std::optional<qint64>> runIds{1010, 1020, 1030}; // data ids of every built run
    QStringList calls;
    QList<QualityRunRequest> qualityStarts;
    QList<PaperListData> mockStarts;
    QList<int> entered;                // the index each entered run opened at
    std::function<void()> onStart;     // what the user does in the run
    int prepareDelayMs = 0;
    int prepared = 0;                  // quality-set preparations that have ended
    int startDelayMs = 0;              // a builder that waits for the network
    QList<bool> overlayDuringStart;
    int lastIndex = -1;

    // A context whose pages use this double (which must outlive them).
    std::shared_ptr<AppContext> context()
    {
        auto c = AppContext::standard();
        c->paperRuns = std::shared_ptr<PaperRunSource>(this, [](PaperRunSource *) {});
        return c;
    }
    QCoro::Task<QList<PaperListData>> loadPastPapers(qint64 category) override
    {
        calls << QString("load:%1").arg(category);
        co_return pastPapers;
    }
    RunBuild buildPastPaper(qint64 paperId, qint64 category, bool exam) override
    {
        calls << QString("%1:%2:%3").arg(exam ? "exam" : "practise").arg(paperId).arg(category);
        co_return co_await built();
    }
    QCoro::Task<void> prepareQualitySets(qint64 category) override
    {
        calls << QString("prepare:%1").arg(category);
        if (prepareDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(prepareDelayMs));
        ++prepared;
    }
    RunBuild buildQualitySet(QualityRunRequest r) override
    {
        calls << "quality:" + r.uuid;
        qualityStarts << r;
        co_return co_await built();
    }
    RunBuild buildQualityReport(QString uuid, qint64) override
    {
        calls << "report:" + uuid;
        co_return co_await built();
    }
    RunBuild buildMockPaper(PaperListData p, qint64 category) override
    {
        calls << QString("mock:%1:%2").arg(p.id.value_or(0)).arg(category);
        mockStarts << p;
        co_return co_await built();
    }
    RunBuild built()
    {
        overlayDuringStart << LoadingManager::pending();
        if (startDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(startDelayMs));
        if (result == Result::NotBuilt)
            co_return std::unique_ptr<StartableRun>();
        if (result == Result::Entered && onStart)
            onStart();
        auto run = std::make_unique<FakeRun>();
        if (result == Result::Entered)
            run->ids = runIds;
        run->enteredAt = &lastIndex;
        lastIndex = -1;
        co_return std::unique_ptr<StartableRun>(std::move(run));
    }
    // The index the last start opened at (-1: not entered).
    int openedAt() const { return lastIndex; }
};

PaperListData pastPaper(qint64 id, std::optional<QString> name, qint64 total, qint64 done,
                        std::optional<qint64> level = 3, std::optional<qint64> com = 5000)
{
    PaperListData p;
    p.id = id;
    p.name = std::move(name);
    p.total = total;
    p.doneCount = done;
    p.level = level;
    p.com = com;
    return p;
}

// A past-paper practice answer of paper 7.
Json pastAnswer(qint64 topicId, const char *uuid = "run-1")
{
    return answerRow(Json{{"uuid", uuid}, {"paper_type", 3}, {"paper_id", 7}, {"chapter_id", nullptr},
                          {"topic_id", topicId}, {"data_id", topicId * 10}});
}

qint64 historyRows(SqliteDatabase &db, const QString &where)
{
    return scalar(db, "SELECT count(*) FROM app_user_result WHERE is_history = 1 AND " + where).toLongLong();
}

QVariant role(QAbstractItemModel *m, int row, const char *name)
{
    const int r = m->roleNames().key(name, -1);
    return m->data(m->index(row, 0), r);
}

// The rows of a CardRowsModel as a view lays them out: each row's paper ids ("-" the heading),
// and each card's name and score after a colon where they are set.
QString cardRows(const CardRowsModel &m)
{
    QStringList rows;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex at = m.index(r, 0);
        if (m.data(at, CardRowsModel::HeadingRole).toBool()) {
            rows << QStringLiteral("-");
            continue;
        }
        QStringList cards;
        for (const QVariant &c : m.data(at, CardRowsModel::CardsRole).toList()) {
            const QVariantMap card = c.toMap();
            QString text = QString::number(card.value("paperId").toLongLong());
            const QString shown = (card.value("name").toString() + ' ' + card.value("scoreText").toString()).trimmed();
            if (shown != QLatin1String("--"))
                text += ':' + shown;
            cards << text;
        }
        rows << cards.join(' ');
    }
    return rows.join(QStringLiteral(" | "));
}

// The rows a view of the model would read again: every row on a reset or a new layout, the
// rows a change of their cards names.
struct RowsToRedraw
{
    QSet<int> rows;
    explicit RowsToRedraw(QAbstractItemModel *m)
    {
        const auto all = [this, m] {
            for (int r = 0; r < m->rowCount(); ++r)
                rows.insert(r);
        };
        QObject::connect(m, &QAbstractItemModel::modelReset, m, all);
        QObject::connect(m, &QAbstractItemModel::layoutChanged, m, all);
        QObject::connect(m, &QAbstractItemModel::dataChanged, m,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             if (roles.isEmpty() || roles.contains(CardRowsModel::CardsRole))
                                 for (int r = from.row(); r <= to.row(); ++r)
                                     rows.insert(r);
                         });
    }
};

QString toast() { return OverlayManager::instance()->toastVisible() ? OverlayManager::instance()->toastText() : QString(); }

template <typename State>
void complete(State &s, int categoryId)
{
    s.setCategoryId(categoryId);
    s.componentComplete();
}

// The world of a page test: the snapshot of a signed-in user, the preferences, category 5.
struct PageWorld : StoreWorld
{
    PageWorld() { Preferences::resetShared(); }
    ~PageWorld()
    {
        LoadingManager::hide();
        OverlayManager::instance()->reset();
        Preferences::resetShared();
    }
    Preferences &prefs() { return Preferences::shared(); }
};

QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

} // namespace

class TestPaperPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useShanghaiTime();
        // The controller wires the stores to the signed-in account when it is made; make it
        // first so each test's own signed-in snapshot takes over.
        AppController::install(AccountWiring::standard());
    }

    // ---- past papers ----

    void pastPaperCards_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing answered") << qint64(30) << qint64(0) << "开始练习";
        QTest::newRow("one answered") << qint64(30) << qint64(1) << "继续练习";
        QTest::newRow("one short") << qint64(30) << qint64(29) << "继续练习";
        QTest::newRow("every question answered") << qint64(30) << qint64(30) << "重新练习";
        QTest::newRow("no questions, none answered") << qint64(0) << qint64(0) << "重新练习";
    }
    void pastPaperCards()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(QString, label);
        PageWorld w;
        FakeRuns runs;
        runs.pastPapers = {pastPaper(7, "2023年真题", total, done)};
        ZtiWidgetState s(runs.context());
        complete(s, 5);
        QTRY_COMPARE(s.papers()->rowCount(), 1);
        QCOMPARE(role(s.papers(), 0, "practiseLabel").toString(), label);
    }

    void pastPaperDefaults()
    {
        PageWorld w;
        FakeRuns runs;
        PaperListData scored = pastPaper(8, "2022年真题", 10, 0, 5, 6012);
        scored.lastScore = 72.5;
        runs.pastPapers = {pastPaper(7, std::nullopt, 10, 0, std::nullopt, std::nullopt), scored};
        ZtiWidgetState s(runs.context());
        complete(s, 5);
        QTRY_COMPARE(s.papers()->rowCount(), 2);
        QCOMPARE(role(s.papers(), 0, "name").toString(), QString("--"));
        QCOMPARE(role(s.papers(), 0, "level").toInt(), 3);
        QCOMPARE(role(s.papers(), 0, "participants").toLongLong(), 0);
        QCOMPARE(role(s.papers(), 0, "lastScore").toString(), QString());
        QCOMPARE(role(s.papers(), 1, "level").toInt(), 5);
        QCOMPARE(role(s.papers(), 1, "participants").toLongLong(), 6012);
        QCOMPARE(role(s.papers(), 1, "lastScore").toString(), QString("72.5"));
        // Loaded once at completion; again only when the category really changes.
        s.setCategoryId(5);
        s.setCategoryId(6);
        QTRY_COMPARE(runs.calls, QStringList({"load:5", "load:6"}));
    }

    void practiseFinishedPaperRestarts()
    {
        PageWorld w;
        insertRow(w.db(), "app_user_result", pastAnswer(100));
        insertRow(w.db(), "app_user_result", pastAnswer(101));
        w.prefs().setInt("zti_7", 1010);
        w.prefs().setInt("zti_8", 1020);
        FakeRuns runs;
        runs.pastPapers = {pastPaper(7, "2023年真题", 2, 2), pastPaper(8, "2022年真题", 2, 1)};
        ZtiWidgetState s(runs.context());
        complete(s, 5);
        QTRY_COMPARE(s.papers()->rowCount(), 2);

        s.practise(0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(historyRows(w.db(), "paper_id = 7"), 0);
        QVERIFY(!w.prefs().contains("zti_7"));
        QCOMPARE(runs.openedAt(), 0);
        // An unfinished paper is not cleared and opens at the question last shown.
        s.practise(1);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(runs.openedAt(), 1);
        QCOMPARE(w.prefs().getInt("zti_8"), std::optional<qint64>(1020));
        QCOMPARE(runs.calls.mid(1), QStringList({"practise:7:5", "practise:8:5"}));
        QCOMPARE(runs.overlayDuringStart, QList<bool>({true, true}));
        QVERIFY(!LoadingManager::pending());
        QCOMPARE(toast(), QString());
    }

    void staleFinishedCardKeepsNewPractice()
    {
        PageWorld w;
        insertRow(w.db(), "app_user_result", pastAnswer(100));
        insertRow(w.db(), "app_user_result", pastAnswer(101));
        FakeRuns runs;
        // The list is what the store says when the page loads.
        runs.pastPapers = {pastPaper(7, "2023年真题", 2, 2)};
        ZtiWidgetState s(runs.context());
        complete(s, 5);
        QTRY_COMPARE(s.papers()->rowCount(), 1);

        // Restart, then answer one question in the new run.
        runs.onStart = [&] { insertRow(w.db(), "app_user_result", pastAnswer(100, "run-2")); };
        s.practise(0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(historyRows(w.db(), "paper_id = 7"), 1);
        // Back on the page the card still reads as finished (it keeps its last load).
        QCOMPARE(role(s.papers(), 0, "practiseLabel").toString(), QString("重新练习"));
        w.prefs().setInt("zti_7", 1030);

        runs.onStart = {};
        s.practise(0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(historyRows(w.db(), "paper_id = 7 AND uuid = 'run-2'"), 1);
        QCOMPARE(w.prefs().getInt("zti_7"), std::optional<qint64>(1030));
        QCOMPARE(runs.openedAt(), 2);
        QCOMPARE(role(s.papers(), 0, "practiseLabel").toString(), QString("继续练习"));
        QCOMPARE(runs.calls.count("practise:7:5"), 2);
    }

    void examLeavesPracticeAlone()
    {
        PageWorld w;
        insertRow(w.db(), "app_user_result", pastAnswer(100));
        insertRow(w.db(), "app_user_result", pastAnswer(101));
        w.prefs().setInt("zti_7", 1020);
        FakeRuns runs;
        runs.pastPapers = {pastPaper(7, "2023年真题", 2, 2)};
        ZtiWidgetState s(runs.context());
        complete(s, 5);
        QTRY_COMPARE(s.papers()->rowCount(), 1);
        runs.startDelayMs = 30;
        s.startExam(0);
        // A second tap while the first start runs opens nothing more.
        s.startExam(0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(runs.calls.count("exam:7:5"), 1);
        QCOMPARE(runs.openedAt(), 0);
        QCOMPARE(historyRows(w.db(), "paper_id = 7"), 2);
        QCOMPARE(w.prefs().getInt("zti_7"), std::optional<qint64>(1020));
    }

    void pastPaperStartFailures_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("exam");
        QTest::newRow("practice: no paper") << int(Result::NotBuilt) << false;
        QTest::newRow("practice: questions missing") << int(Result::NoQuestions) << false;
        QTest::newRow("exam: questions missing") << int(Result::NoQuestions) << true;
    }
    void pastPaperStartFailures()
    {
        QFETCH(int, result);
        QFETCH(bool, exam);
        PageWorld w;
        FakeRuns runs;
        runs.pastPapers = {pastPaper(7, "2023年真题", 2, 0)};
        runs.result = Result(result);
        ZtiWidgetState s(runs.context());
        complete(s, 5);
        QTRY_COMPARE(s.papers()->rowCount(), 1);
        QSignalSpy finished(&s, &ZtiWidgetState::startFinished);
        exam ? s.startExam(0) : s.practise(0);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<RunStarter::Outcome>(), RunStarter::Outcome::Empty);
        QCOMPARE(runs.openedAt(), -1);
        QCOMPARE(toast(), QString("试题载入失败，请联系客服"));
        QVERIFY(!LoadingManager::pending());
    }

    // A page made outside an engine without a context is a wiring fault: it says which page and
    // fails its load, rather than reaching for the application's own services.
    void pageWithoutContextSaysSo()
    {
        PageWorld w;
        ZtiWidgetState s;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^ZtiWidgetState has no AppContext"));
        complete(s, 5);
        QTRY_VERIFY(s.loadFailed());
        QCOMPARE(s.papers()->rowCount(), 0);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^ZtiWidgetState has no AppContext"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppContextLink().get(&s));
    }

    // The three card models through every change their pages make, under the model checker.
    void cardModelsContract()
    {
        ZtiPaperModel zti;
        ModelContract ztiContract(&zti);
        zti.reset({pastPaper(7, "2023年真题", 10, 0), pastPaper(8, std::nullopt, 0, 0, std::nullopt, std::nullopt)});
        zti.setDoneCount(7, 10);
        zti.setDoneCount(99, 1); // not shown: nothing
        QCOMPARE(role(&zti, 0, "practiseLabel").toString(), QString("重新练习"));
        QVERIFY(ztiContract.readAll());
        zti.reset({pastPaper(9, "2021年真题", 5, 1)});
        zti.reset({});
        QCOMPARE(zti.rowCount(), 0);

        SecretPaperModel secret;
        ModelContract secretContract(&secret);
        secret.reset({pastPaper(21, "密卷一", 10, 0), pastPaper(22, "密卷二", 10, 0)});
        secret.applyScores({{22, 80.0}});
        secret.applyScores({{22, 60.0}, {99, 1.0}});
        QCOMPARE(role(&secret, 1, "scoreText").toString(), QString("最高成绩 80分"));
        QVERIFY(secretContract.readAll());
        secret.reset({});

        QualitySetModel quality;
        ModelContract qualityContract(&quality);
        QualityData a{0, "高频100题", "试卷1", 4, 0, 0, {11, 12, 13, 14}, "u-1"};
        QualityData b{2, "高频100题", "试卷3", 4, 2, 1, {31, 32, 33, 34}, "u-3"};
        quality.reset({a, b});
        b.done = 4;
        quality.update(b);
        quality.setUuid(0, "u-1b");
        quality.setUuid(1, "not shown"); // position 1 has no card
        QCOMPARE(role(&quality, 1, "stage").toInt(), 2);
        QCOMPARE(role(&quality, 0, "uuid").toString(), QString("u-1b"));
        QVERIFY(qualityContract.readAll());
        quality.reset({b});
        quality.reset({});
    }

    // The mock papers' rows of cards under the model checker, through what the view does with
    // them: both sections filled, reloaded with the same papers and with others, scores come in,
    // the width changes the cards to a row, a section goes away. A card's change reaches a view
    // through the row that shows it.
    void cardRowsContract()
    {
        SecretPaperModel current;
        auto past = std::make_unique<SecretPaperModel>();
        CardRowsModel rows;
        ModelContract contract(&rows);
        QCOMPARE(cardRows(rows), QString("-")); // no sources: the heading alone
        rows.setPerRow(2);
        rows.setFirst(&current);
        rows.setSecond(past.get());
        current.reset({pastPaper(1, "一", 10, 0), pastPaper(2, "二", 10, 0), pastPaper(3, "三", 10, 0)});
        past->reset({pastPaper(11, "旧一", 10, 0), pastPaper(12, "旧二", 10, 0), pastPaper(13, "旧三", 10, 0)});
        QCOMPARE(cardRows(rows), QString("1:一 2:二 | 3:三 | - | 11:旧一 12:旧二 | 13:旧三"));
        QCOMPARE(rows.data(rows.index(4, 0), CardRowsModel::CardsRole).toList().at(0).toMap().value("row").toInt(), 2);
        QCOMPARE(rows.data(rows.index(1, 0), CardRowsModel::SectionRole).toInt(), 0);
        QCOMPARE(rows.data(rows.index(2, 0), CardRowsModel::SectionRole).toInt(), 1);
        QVERIFY(contract.readAll());

        // A reload that keeps the rows, one with a card more, one with a card less.
        current.reset({pastPaper(1, "一", 10, 0), pastPaper(2, "二改", 10, 0), pastPaper(3, "三", 10, 0)});
        QCOMPARE(cardRows(rows), QString("1:一 2:二改 | 3:三 | - | 11:旧一 12:旧二 | 13:旧三"));
        QVERIFY(contract.readAll());
        current.reset({pastPaper(1, "一", 10, 0), pastPaper(2, "二", 10, 0), pastPaper(3, "三", 10, 0),
                       pastPaper(4, "四", 10, 0), pastPaper(5, "五", 10, 0)});
        QCOMPARE(cardRows(rows), QString("1:一 2:二 | 3:三 4:四 | 5:五 | - | 11:旧一 12:旧二 | 13:旧三"));
        QVERIFY(contract.readAll());
        current.reset({pastPaper(1, "一", 10, 0), pastPaper(2, "二", 10, 0)});
        QCOMPARE(cardRows(rows), QString("1:一 2:二 | - | 11:旧一 12:旧二 | 13:旧三"));
        QVERIFY(contract.readAll());

        // A score of the second section's last card: that row is the one to draw again.
        RowsToRedraw redraw(&rows);
        past->applyScores({{13, 80.0}});
        QCOMPARE(cardRows(rows), QString("1:一 2:二 | - | 11:旧一 12:旧二 | 13:旧三 最高成绩 80分"));
        QVERIFY2(redraw.rows.contains(3), "the row showing the scored card was not told it changed");
        redraw.rows.clear();
        current.applyScores({{1, 70.0}});
        QVERIFY2(redraw.rows.contains(0), "the row showing the scored card was not told it changed");

        rows.setPerRow(0); // one at least
        QCOMPARE(rows.perRow(), 1);
        QCOMPARE(cardRows(rows), QString("1:一 最高成绩 70分 | 2:二 | - | 11:旧一 | 12:旧二 | 13:旧三 最高成绩 80分"));
        QVERIFY(contract.readAll());
        rows.setPerRow(4);
        current.reset({});
        QCOMPARE(cardRows(rows), QString("- | 11:旧一 12:旧二 13:旧三 最高成绩 80分"));
        past.reset(); // the section's model goes away: the view shows what is left
        QCOMPARE(cardRows(rows), QString("-"));
        QCOMPARE(rows.secondCount(), 0);
        QVERIFY(contract.readAll());
    }

    // ---- high-frequency sets ----

    void qualityCards()
    {
        PageWorld w;
        w.prefs().setStringList("quality_question_ids_5",
                                {R"({"uuid":"u-1","ids":[11,12,13,14]})", R"({"uuid":"u-2","ids":[21,22,23,24]})",
                                 "{broken", R"({"uuid":"u-4","ids":[41,42,43,44]})"});
        auto paper = [&](const char *uuid, int total, int success, int error) {
            insertRow(w.db(), "app_user_paper",
                      Json{{"uuid", uuid}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 5},
                           {"type", 16}, {"total", total}, {"success", success}, {"error", error},
                           {"created_at", "2024-03-07 09:00:00"}});
        };
        paper("u-2", 4, 2, 1);
        paper("u-4", 4, 3, 1);
        w.prefs().setInt("quality_u-2", 1030);
        FakeRuns runs;
        QualityWidgetState s(runs.context());
        QVERIFY(!s.isLoaded());
        complete(s, 5);
        QTRY_VERIFY(s.isLoaded());
        QCOMPARE(runs.calls, QStringList({"prepare:5"}));
        QualitySetModel *m = s.sets();
        QCOMPARE(m->rowCount(), 3);
        const QStringList expect[] = {
            {"试卷1", "0/4题", "正确率：0%", "开始练习", "0"},
            {"试卷2", "3/4题", "正确率：67%", "继续练习", "1"},
            {"试卷4", "4/4题", "正确率：75%", "重新练习", "2"},
        };
        for (int row = 0; row < 3; ++row) {
            QCOMPARE((QStringList{role(m, row, "label").toString(), role(m, row, "countText").toString(),
                                  role(m, row, "accuracyText").toString(), role(m, row, "practiseLabel").toString(),
                                  role(m, row, "stage").toString()}),
                     expect[row]);
            QCOMPARE(role(m, row, "title").toString(), QString("高频100题"));
        }
        QCOMPARE(role(m, 1, "progress").toDouble(), 0.75);

        s.practise(1);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(runs.qualityStarts.size(), 1);
        QCOMPARE(runs.qualityStarts[0].uuid, QString("u-2"));
        QCOMPARE(runs.qualityStarts[0].name, QString("高频100题-试卷2"));
        QCOMPARE(runs.qualityStarts[0].ids, QList<qint64>({21, 22, 23, 24}));
        QCOMPARE(runs.qualityStarts[0].categoryId, qint64(5));
        QCOMPARE(runs.openedAt(), 2);
    }

    void qualityRestartAndStaleCard()
    {
        PageWorld w;
        w.prefs().setStringList("quality_question_ids_5", {R"({"uuid":"u-1","ids":[11,12]})"});
        insertRow(w.db(), "app_user_paper",
                  Json{{"uuid", "u-1"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 5},
                       {"type", 16}, {"total", 2}, {"success", 1}, {"error", 1}, {"created_at", "2024-03-07 09:00:00"}});
        auto answer = [&](qint64 topic, const QString &uuid) {
            insertRow(w.db(), "app_user_result",
                      answerRow(Json{{"uuid", uuid.toStdString()}, {"paper_type", 16}, {"topic_id", topic},
                                     {"data_id", topic * 10}}));
        };
        answer(11, "u-1");
        answer(12, "u-1");
        w.prefs().setInt("quality_u-1", 110);
        FakeRuns runs;
        QualityWidgetState s(runs.context());
        s.setUuidSource([] { return QString("u-new"); });
        complete(s, 5);
        QTRY_VERIFY(s.isLoaded());
        QCOMPARE(role(s.sets(), 0, "practiseLabel").toString(), QString("重新练习"));

        s.showReport(0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(runs.calls.last(), QString("report:u-1"));
        // The report is the stored run read again: it opens without the loading overlay,
        // which a practice start shows.
        QCOMPARE(runs.overlayDuringStart.last(), false);

        // Restart: the finished run's answers and position go, the set takes a new run id.
        // In the new run the user answers one question (the run stores its record).
        runs.onStart = [&] {
            answer(11, "u-new");
            insertRow(w.db(), "app_user_paper",
                      Json{{"uuid", "u-new"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 5},
                           {"type", 16}, {"total", 2}, {"success", 1}, {"error", 0},
                           {"created_at", "2024-03-07 10:00:00"}});
        };
        s.practise(0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(runs.overlayDuringStart.last(), true);
        QCOMPARE(runs.qualityStarts.last().uuid, QString("u-new"));
        QCOMPARE(historyRows(w.db(), "uuid = 'u-1'"), 0);
        QVERIFY(!w.prefs().contains("quality_u-1"));
        QCOMPARE(w.prefs().getStringList("quality_question_ids_5"), QStringList({R"({"uuid":"u-new","ids":[11,12]})"}));
        // The finished run's record stays as it was.
        QCOMPARE(scalar(w.db(), "SELECT success + error FROM app_user_paper WHERE uuid = 'u-1'").toInt(), 2);

        // Back on the page: the card keeps the finished figures but acts on the new run.
        QCOMPARE(role(s.sets(), 0, "practiseLabel").toString(), QString("重新练习"));
        QCOMPARE(role(s.sets(), 0, "uuid").toString(), QString("u-new"));
        runs.onStart = {};
        s.setUuidSource([] { return QString("u-third"); });
        s.practise(0);
        QTRY_VERIFY(!s.starting());
        // Nothing practised in the new run is lost; the run goes on.
        QCOMPARE(runs.qualityStarts.last().uuid, QString("u-new"));
        QCOMPARE(historyRows(w.db(), "uuid = 'u-new'"), 1);
        QCOMPARE(w.prefs().getStringList("quality_question_ids_5"), QStringList({R"({"uuid":"u-new","ids":[11,12]})"}));
        QCOMPARE(role(s.sets(), 0, "countText").toString(), QString("1/2题"));
        QCOMPARE(role(s.sets(), 0, "practiseLabel").toString(), QString("继续练习"));
    }

    void qualityFailures()
    {
        PageWorld w;
        w.prefs().setStringList("quality_question_ids_5", {R"({"uuid":"u-1","ids":[11,12]})"});
        FakeRuns runs;
        runs.result = Result::NotBuilt;
        QualityWidgetState s(runs.context());
        complete(s, 5);
        QTRY_VERIFY(s.isLoaded());
        s.practise(0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(toast(), QString("题目载入异常，请联系客服"));
        QVERIFY(!LoadingManager::pending());
        OverlayManager::instance()->reset();
        s.showReport(0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(toast(), QString("题目载入异常，请联系客服"));
    }

    void qualityPlaceholders()
    {
        PageWorld w;
        w.prefs().setStringList("quality_question_ids_5", {R"({"uuid":"u-1","ids":[11]})"});
        w.prefs().setStringList("quality_question_ids_6", {R"({"uuid":"u-6","ids":[61]})"});
        FakeRuns runs;
        QualityWidgetState s(runs.context());
        s.setPlaceholderDelay(60);
        complete(s, 5);
        QTRY_VERIFY(s.isLoaded());
        QSignalSpy loadedChanges(&s, &QualityWidgetState::loadedChanged);

        // A reload that ends within the delay goes straight from the old cards to the new.
        s.setCategoryId(6);
        QTRY_COMPARE(role(s.sets(), 0, "uuid").toString(), QString("u-6"));
        // The placeholders are not to come at all: wait past their 60 ms delay.
        QTest::qWait(80);
        QCOMPARE(loadedChanges.size(), 0);

        // A slow one shows the placeholders after the delay.
        runs.prepareDelayMs = 200;
        s.setCategoryId(5);
        QTRY_VERIFY(!s.isLoaded());
        QCOMPARE(role(s.sets(), 0, "uuid").toString(), QString("u-6"));
        QTRY_VERIFY(s.isLoaded());
        QCOMPARE(role(s.sets(), 0, "uuid").toString(), QString("u-1"));

        // Overlapping loads: only the newest fills the cards.
        const int preparedBefore = runs.prepared;
        runs.prepareDelayMs = 150;
        s.setCategoryId(6);
        runs.prepareDelayMs = 10;
        s.setCategoryId(5);
        QTRY_VERIFY(s.isLoaded());
        QTRY_COMPARE(runs.prepared, preparedBefore + 2); // the older, slower load has ended too
        QCoreApplication::processEvents();
        QCOMPARE(s.sets()->rowCount(), 1);
        QCOMPARE(role(s.sets(), 0, "uuid").toString(), QString("u-1"));
    }

    // ---- mock papers ----

    void mockPapersWatchAndScores()
    {
        DevServiceProcess service;
        QVERIFY2(service.start(), "the local service did not start");
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        PageWorld w;
        w.category = 1011;
        insertRow(w.db(), "app_user_paper",
                  Json{{"uuid", "m1"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 1011},
                       {"type", 17}, {"success", 10}, {"error", 2}, {"paper_id", 10101}, {"last_score", 48.5},
                       {"created_at", "2024-08-01 09:00:00"}});
        insertRow(w.db(), "app_user_paper",
                  Json{{"uuid", "m2"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 1011},
                       {"type", 17}, {"success", 5}, {"error", 2}, {"paper_id", 10101}, {"last_score", 30},
                       {"created_at", "2024-08-02 09:00:00"}});
        // A past-paper exam of the same paper id is no mock-paper score.
        insertRow(w.db(), "app_user_paper",
                  Json{{"uuid", "z1"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 1011},
                       {"type", 4}, {"success", 5}, {"error", 2}, {"paper_id", 10103}, {"last_score", 90},
                       {"created_at", "2024-08-02 09:00:00"}});
        FakeRuns runs;

        // Exam 31 October: opening 31 August 10:00. Loaded a little before, on the base day.
        QDateTime now = at(2024, 8, 31, 9, 59, 57);
        SecretWidgetState s(runs.context());
        s.setClock(testsupport::wallClock([&] { return now; }));
        s.setExamDateSource([] { return std::optional<QDateTime>(at(2024, 10, 31)); });
        s.setWatchInterval(20);
        QSignalSpy loaded(&s, &SecretWidgetState::loaded);
        complete(s, 1011);
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(!LoadingManager::pending());
        QCOMPARE(s.currentPapers()->rowCount(), 2);
        QCOMPARE(s.pastPapers()->rowCount(), 2);
        QCOMPARE(role(s.pastPapers(), 0, "scoreText").toString(), QString("最高成绩 48.5分"));
        QCOMPARE(role(s.currentPapers(), 0, "scoreText").toString(), QString());
        QCOMPARE(role(s.pastPapers(), 1, "name").toString(), QString("--"));
        QCOMPARE(role(s.pastPapers(), 1, "level").toInt(), 3);
        QVERIFY(!s.isOpen());
        QVERIFY(s.watchRunning());

        // Locked current papers cannot be started; earlier ones can.
        s.startExam(true, 0);
        QVERIFY(!s.starting());
        s.startExam(false, 0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(runs.calls, QStringList({"mock:10101:1011"}));

        // The watch lifts the lock during the last second before 10:00, then stops.
        now = at(2024, 8, 31, 9, 59, 58);
        // Two seconds before: the lock stays through six ticks of the 10 ms watch.
        QTest::qWait(60);
        QVERIFY(!s.isOpen());
        now = QDateTime(QDate(2024, 8, 31), QTime(9, 59, 59, 200));
        QTRY_VERIFY(s.isOpen());
        QVERIFY(!s.watchRunning());
        s.startExam(true, 0);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(runs.calls.last(), QString("mock:10103:1011"));
        QCOMPARE(runs.mockStarts.last().groupList.size(), 1);

        // A paper whose questions are all missing from the bank is not entered.
        runs.result = Result::NoQuestions;
        s.startExam(true, 1);
        QTRY_VERIFY(!s.starting());
        QCOMPARE(toast(), QString("试题载入失败，请联系客服"));
        QVERIFY(!LoadingManager::pending());
    }

    void mockPapersLockOnLoad_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("watch");
        QTest::newRow("four days before the base day") << at(2024, 8, 27, 9) << false << false;
        QTest::newRow("base day 11:00: the first tick opens") << at(2024, 8, 31, 11) << true << false;
        QTest::newRow("day after the base day") << at(2024, 9, 1, 8) << true << false;
    }
    void mockPapersLockOnLoad()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, open);
        QFETCH(bool, watch);
        PageWorld w;
        FakeRuns runs;
        SecretWidgetState s(runs.context());
        s.setClock(testsupport::wallClock([now] { return now; }));
        s.setExamDateSource([] { return std::optional<QDateTime>(at(2024, 10, 31)); });
        s.setWatchInterval(10);
        s.setCategoryId(4242);
        s.componentComplete();
        // Five ticks of the 10 ms watch: one that wrongly opened or stopped would have come.
        QTest::qWait(50);
        QCOMPARE(s.isOpen(), open);
        QCOMPARE(s.watchRunning(), watch);
    }

    void mockPapersWithoutExamDate()
    {
        DevServiceProcess service;
        QVERIFY2(service.start(), "the local service did not start");
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        PageWorld w;
        SecretWidgetState s;
        s.setExamDateSource([] { return std::optional<QDateTime>(); });
        complete(s, 1011);
        // Nothing is to be asked for without an exam date: a wrong request would be at the
        // service well within 100 ms.
        QTest::qWait(100);
        QCOMPARE(service.requestsTo("qmr_secret_paper").size(), size_t(0));
        QCOMPARE(s.currentPapers()->rowCount(), 0);
        QVERIFY(!s.watchRunning());
    }

    // Cards of 300 with 20 between them: as many to a row as fit, the rows and the heading
    // centred on the wider section.
    void mockPaperRows_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("past");
        QTest::addColumn<double>("currentWidth");
        QTest::addColumn<double>("pastWidth");
        QTest::addColumn<double>("x");
        QTest::newRow("three fit, one current, five past") << 1000.0 << 1 << 5 << 300.0 << 940.0 << 30.0;
        QTest::newRow("exactly three fit") << 940.0 << 3 << 3 << 940.0 << 940.0 << 0.0;
        QTest::newRow("just under three: two") << 939.0 << 3 << 0 << 620.0 << 300.0 << 159.5;
        QTest::newRow("no papers: one card's row") << 1000.0 << 0 << 0 << 300.0 << 300.0 << 350.0;
        QTest::newRow("narrower than a card: one, at 0") << 200.0 << 4 << 2 << 300.0 << 300.0 << 0.0;
    }
    void mockPaperRows()
    {
        QFETCH(double, available);
        QFETCH(int, current);
        QFETCH(int, past);
        QFETCH(double, currentWidth);
        QFETCH(double, pastWidth);
        QFETCH(double, x);
        QCOMPARE(SecretWidgetState::rowWidth(available, current), currentWidth);
        QCOMPARE(SecretWidgetState::rowWidth(available, past), pastWidth);
        QCOMPARE(SecretWidgetState::rowsX(available, current, past), x);
    }

    void mockPapersWatchStopsWithView()
    {
        PageWorld w;
        QDateTime now = at(2024, 8, 31, 8);
        auto *s = new SecretWidgetState;
        QPointer<SecretWidgetState> alive(s);
        s->setClock(testsupport::wallClock([&] { return now; }));
        s->setExamDateSource([] { return std::optional<QDateTime>(at(2024, 10, 31)); });
        s->setWatchInterval(10);
        complete(*s, 4242);
        QVERIFY(s->watchRunning());
        delete s;
        now = at(2024, 8, 31, 11);
        QTest::qWait(50); // a tick after disposal would touch freed memory (ASan) or crash
        QVERIFY(!alive);
    }
};

QTEST_MAIN(TestPaperPages)
#include "tst_paper_pages.moc"
