// The paper pages on the real builders and the sample bank: past papers with their participant
// counts, practice and exam runs and the last exam score; mock papers from the local service,
// one of them without questions in the bank, and their best score after an exam run; the
// high-frequency sets made, started under their run id and restarted.
#include "../practice_builders/builder_fixture.h"
#include "await_task.h"

#include "app/controllers/app_controller.h"
#include "app/quality/quality_widget_state.h"
#include "app/secret/secret_widget_state.h"
#include "app/zti/zti_widget_state.h"
#include "core/nav/navigator.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "devservice_process.h"
#include "practice/builders/paper_builders.h"
#include "practice/run/question_handler.h"

#include <QtTest>

using namespace testsupport;

namespace {

QuestionHandler *currentRun()
{
    return qobject_cast<QuestionHandler *>(AppState::instance().currentHandler());
}

QVariant role(QAbstractItemModel *m, int row, const char *name)
{
    return m->data(m->index(row, 0), m->roleNames().key(name, -1));
}

// Answers the first question with its correct letters and hands the run in, as the question
// page would.
void handIn(QuestionHandler *run)
{
    QuestionResultData *first = run->resultAt(0);
    QVERIFY(first);
    first->checked = first->rightList;
    first->result = true;
    run->notifyAnswerChanged(0);
    testsupport::awaitTask(run->endExam());
}

struct PageRunWorld : AppBuilderWorld
{
    PageRunWorld() { Navigator::instance()->clear(); }
    ~PageRunWorld()
    {
        if (auto *run = currentRun())
            run->handleback();
        Navigator::instance()->clear();
        LoadingManager::hide();
        OverlayManager::instance()->reset();
    }
};

} // namespace

class TestPaperRuns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useShanghaiTime();
        AppController::install(AccountWiring::standard());
    }

    // A participant count the store or the service cannot mean reads 0 on the card.
    void participantsBelowZeroReadZero()
    {
        ZtiPaperModel m;
        PaperListData below, missing, some;
        below.com = -5;
        some.com = 6001;
        m.reset({below, missing, some});
        QCOMPARE(role(&m, 0, "participants").toLongLong(), 0);
        QCOMPARE(role(&m, 1, "participants").toLongLong(), 0);
        QCOMPARE(role(&m, 2, "participants").toLongLong(), 6001);
    }

    void pastPapersOnTheSampleBank()
    {
        PageRunWorld w;
        ZtiWidgetState s(AppContext::standard());
        s.setCategoryId(1011);
        s.activate();
        QTRY_VERIFY(!s.loading());
        ZtiPaperModel *m = s.papers();
        QVERIFY(m->rowCount() >= 2);
        const qint64 paperId = role(m, 0, "paperId").toLongLong();
        const qint64 seeded = role(m, 0, "participants").toLongLong();
        QVERIFY(seeded >= 5000 && seeded <= 9999);
        QCOMPARE(role(m, 0, "practiseLabel").toString(), QString("开始练习"));
        QCOMPARE(role(m, 0, "lastScore").toString(), QString());

        s.practise(0);
        QTRY_VERIFY(!s.starting());
        QuestionHandler *run = currentRun();
        QVERIFY(run);
        QCOMPARE(run->practiceType(), 3);
        QCOMPARE(Navigator::instance()->currentRoute(), QString("/question_page"));
        run->handleback();
        QTRY_VERIFY(!currentRun());

        s.startExam(0);
        QTRY_VERIFY(!s.starting());
        run = currentRun();
        QVERIFY(run);
        QCOMPARE(run->practiceType(), 4);
        QVERIFY(run->isExam());
        handIn(run);

        // Every start counted; the card shows it, and the exam's score, after the next load.
        QCOMPARE(role(m, 0, "participants").toLongLong(), seeded);
        s.reload();
        QTRY_VERIFY(!s.loading());
        QCOMPARE(role(m, 0, "participants").toLongLong(), seeded + 2);
        QCOMPARE(AppController::instance()->prefs().getInt(PaperBuilders::participantKey(paperId)),
                 std::optional<qint64>(seeded + 2));
        // One single-choice question right: 1 point.
        QCOMPARE(role(m, 0, "lastScore").toString(), QString("1"));
    }

    void mockPapersFromTheService()
    {
        DevServiceProcess service;
        QVERIFY2(service.start(), "the local service did not start");
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        PageRunWorld w;
        SecretWidgetState s(AppContext::standard());
        // The exam a month ago: the current papers are open.
        s.setExamDateSource([] { return std::optional<QDateTime>(QDateTime(QDate::currentDate().addMonths(-1), QTime(0, 0))); });
        s.setCategoryId(1011);
        s.activate();
        QTRY_VERIFY(!s.loading());
        QVERIFY(s.isOpen());
        QCOMPARE(s.currentPapers()->rowCount(), 2);
        QCOMPARE(role(s.currentPapers(), 0, "paperId").toLongLong(), 10103);
        QCOMPARE(role(s.currentPapers(), 0, "scoreText").toString(), QString());

        // Every question of the second paper is missing from the bank: not entered.
        s.startExam(true, 1);
        QTRY_VERIFY(!s.starting());
        QVERIFY(!currentRun());
        QCOMPARE(OverlayManager::instance()->toastText(), QString("试题载入失败，请联系客服"));
        QCOMPARE(Navigator::instance()->currentRoute(), QString());

        s.startExam(true, 0);
        QTRY_VERIFY(!s.starting());
        QuestionHandler *run = currentRun();
        QVERIFY(run);
        QCOMPARE(run->practiceType(), 17);
        QVERIFY(run->questionCount() > 0);
        handIn(run);

        s.reload();
        QTRY_VERIFY(!s.loading());
        QCOMPARE(role(s.currentPapers(), 0, "scoreText").toString(), QString("最高成绩 1分"));
        QVERIFY(!LoadingManager::pending());
    }

    void highFrequencySetsOnTheSampleBank()
    {
        PageRunWorld w;
        QualityWidgetState s(AppContext::standard());
        s.setCategoryId(1011);
        s.activate();
        QTRY_VERIFY_WITH_TIMEOUT(s.isLoaded(), 10000);
        if (s.sets()->rowCount() == 0)
            QSKIP("the sample bank's category makes no high-frequency set");
        const QString uuid = role(s.sets(), 0, "uuid").toString();
        QCOMPARE(role(s.sets(), 0, "label").toString(), QString("试卷1"));
        QCOMPARE(role(s.sets(), 0, "practiseLabel").toString(), QString("开始练习"));

        s.practise(0);
        QTRY_VERIFY(!s.starting());
        QuestionHandler *run = currentRun();
        QVERIFY(run);
        QCOMPARE(run->practiceType(), 16);
        QCOMPARE(run->uuid(), uuid);
        QCOMPARE(run->name(), QString("高频100题-试卷1"));
        run->handleback();
        QTRY_VERIFY(!currentRun());
        // Starting stored the set's run record under its uuid.
        QVERIFY(testsupport::awaitTask(PaperDatabase::getWithUuid(uuid)).has_value());
    }
};

QTEST_MAIN(TestPaperRuns)
#include "tst_paper_runs.moc"
