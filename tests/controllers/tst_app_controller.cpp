// The account flows of the application controller against test doubles of the service and the
// other subsystems: exam lists, exam set-up with its version check, sign-in completion, exam
// switch and sign-out.
#include "app/account/image_picker.h"
#include "app/controllers/app_controller.h"
#include "core/account/user_provider.h"
#include "app/controllers/exam_controller.h"
#include "app/controllers/tabbar_controller.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "fake_services.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// QTest::addColumn and QFETCH carry these types through QVariant, so both must be known to the
// meta-type system before the data tables use them.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(Reply)

namespace {
// The public flag goes out as the number 1 or 0, and questionType is a string that itself holds
// JSON, not a nested object.
Json cat(qint64 id, bool isPublic = false)
{
    return Json{{"title", "科目" + std::to_string(id)}, {"id", id}, {"name", "简称"}, {"is_public", isPublic ? 1 : 0},
                {"enable_zti", 1}, {"questionType", R"({"total":10,"group":[]})"}};
}

// With a null group the catName key is left out altogether instead of being sent empty. Exam 104
// uses this to stand for an exam that is offered but belongs to no group.
Json exam(qint64 id, int sort, const char *group, Json cats = Json::array())
{
    Json e{{"title", "考试" + std::to_string(id)}, {"id", id}, {"sort", sort}, {"tags", ""}, {"summary", ""},
           {"examId", id}, {"examTime", Json::array({"2027-09-12"})}, {"cats", cats}};
    if (group)
        e["catName"] = group;
    return e;
}

// The examId given here decides which exam a sign-in ends up with, so a test that switches exams
// must serve a new profile as well as a successful save.
Json profile(qint64 examId)
{
    return Json{{"userInfo",
                 {{"userId", 7}, {"avatar", "a.png"}, {"examId", examId}, {"nickname", "n"}, {"examTitle", "t"},
                  {"catIds", Json::array()}}}};
}

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
QList<qint64> ids(const QList<ExamListData> &list)
{
    QList<qint64> out;
    for (const auto &e : list)
        out << e.id;
    return out;
}
} // namespace

// Each test gets a fresh controller and fresh doubles from init(), but AppState, Preferences and
// TabBarController are shared across the process. A test that leaves new state in one of them has
// to have it cleared in init() if a later test depends on it.
class TstAppController : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    FakeServices m_fake;
    std::unique_ptr<AppController> m_app; // each test's own, wired to m_fake
    AppController *app() { return m_app.get(); }
    ExamController *exams() { return m_app->examController(); }

    // The standard service: exam 101 (two public of four), 102 (none public), 103 (one category),
    // 104 (none), grouped; the user's exam is 101.
    void serveCatalogue(qint64 userExam = 101)
    {
        // Replies are keyed by request path. A test that wants one bad reply calls this first and
        // then overwrites that one path; the other way round, the good reply would replace the bad
        // one.
        auto &r = m_fake.st->replies;
        r["qmr_info_v4"] = FakeServices::ok(profile(userExam));
        r["qmr_exam_type"] = FakeServices::ok(Json::array({Json{{"id", 2}, {"title", "b"}, {"icon", ""}, {"sort", 5}},
                                                           Json{{"id", 1}, {"title", "a"}, {"icon", ""}, {"sort", 1}}}));
        r["qmr_exam_list_v2"] = FakeServices::ok(
            Json{{"currList", Json::array({exam(101, 2, "建造师", Json::array({cat(1011, true), cat(1012, true), cat(1013), cat(1014)}))})},
                 {"expandList", Json::array({exam(102, 1, "建造师", Json::array({cat(1021), cat(1022), cat(1023)})),
                                             exam(103, 0, "监理", Json::array({cat(1031)})),
                                             exam(104, 0, nullptr)})}});
        r["qmr_save_exam/v2"] = FakeServices::ok(nullptr);
    }

    // Signs in with a bank step that sets up the categories, as a bank that opens normally does
    // here. The hook stays installed afterwards, so a later changeExam() in the same test runs it
    // again. The result of getUserInfo() is dropped, so tests about failure call it directly.
    QCoro::Task<void> signIn()
    {
        m_fake.st->onOpenBank = [this]() -> QCoro::Task<void> { co_await app()->initCategory(); };
        co_await app()->getUserInfo();
    }

private slots:
    void initTestCase()
    {
        // The root is set before the shared preferences are reset, so that the tests work on the
        // temporary folder and not on the settings of whoever runs them.
        AppPaths::setRoot(m_dir.path());
        Preferences::resetShared();
    }

    void init()
    {
        // These two keys are written by individual tests. A leftover selection would change the
        // exam order, and a leftover version would hide the update dialog in the rows that expect
        // none installed.
        Preferences::shared().remove(QStringLiteral("selectedExamIds"));
        Preferences::shared().remove(QStringLiteral("question_version_101_v2"));
        AppState &st = AppState::instance();
        st.setUserInfo(std::nullopt);
        st.setExamLists({}, {}, {});
        st.setCurrExam(std::nullopt);
        st.setCurrCategoryList({});
        st.setCurrCategoryId(0);
        st.setReady(false);
        // The doubles are replaced before the controller is built. In the reverse order the
        // controller would hold the wiring of the old doubles while the test configures the new
        // ones.
        m_fake = FakeServices{};
        m_app = std::make_unique<AppController>(m_fake.wiring());
        app()->setVersionCheckDelay(600000); // only the version-check tests let it run
    }

    void cleanup() { m_app.reset(); }

    void wiringWithoutACollaboratorIsRefused()
    {
        AccountWiring w = m_fake.wiring();
        // Only this copy of the wiring loses a collaborator; the constructor has to reject it with
        // an exception instead of failing later, at first use.
        w.progress.reset();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AppController{w});
    }

    void examListOrderAndGroups()
    {
        serveCatalogue();
        Preferences::shared().setStringList(QStringLiteral("selectedExamIds"), {QStringLiteral("103")});
        testsupport::awaitTask(exams()->initExamList());
        // The reply lists type 2 (sort 5) before type 1 (sort 1), so the expected keys show that
        // the order of the reply is not kept.
        QCOMPARE(exams()->examTypeMap().keys(), (QList<qint64>{1, 2}));
        // 103 is selected: one of the user's exams, placed by its sort before 101.
        QCOMPARE(ids(exams()->currentList()), (QList<qint64>{103, 101}));
        // The user's exams lead, followed by the others. 102 with sort 1 stands before 104 with
        // sort 0, which is their order in expandList, so the remaining exams are not arranged by
        // sort.
        QCOMPARE(ids(exams()->allList()), (QList<qint64>{103, 101, 102, 104}));
        const auto &groups = exams()->allGroups();
        QCOMPARE(groups.size(), size_t(2));
        // Groups come in the order in which the full list first meets them: 103 leads that list,
        // so its group is first, although the reply begins with an exam of the other group. 104
        // has no group name and adds no third entry.
        QCOMPARE(groups[0].first, QStringLiteral("监理"));
        QCOMPARE(ids(groups[1].second), (QList<qint64>{101, 102})); // the user's exams first
        QVERIFY(exams()->findExam(104)); // no group, but offered
        QCOMPARE(exams()->allGroupsVariant().size(), 2);
    }

    void examListFailures_data()
    {
        // An empty path replaces no reply, null data turns the reply into a refusal, and an empty
        // selection stores none. The expected id 999 is the exam put in place beforehand, so it
        // means that the old lists survived.
        QTest::addColumn<QString>("path");
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QList<qint64>>("current");
        // A refusal and a malformed answer end differently: the refusal empties the lists, while
        // the broken answers below leave the previous ones untouched.
        QTest::newRow("list refused: no exams") << "qmr_exam_list_v2" << Json() << "" << QList<qint64>{};
        QTest::newRow("type entry without icon: lists kept")
            << "qmr_exam_type" << Json::array({Json{{"id", 1}, {"title", "a"}, {"sort", 1}}}) << "" << QList<qint64>{999};
        QTest::newRow("exam record broken: lists kept")
            << "qmr_exam_list_v2" << Json{{"currList", Json::array({Json{{"id", 5}}})}} << "" << QList<qint64>{999};
        QTest::newRow("currList no list: lists kept")
            << "qmr_exam_list_v2" << Json{{"currList", 3}} << "" << QList<qint64>{999};
        QTest::newRow("selected id not a number: lists kept") << "" << Json() << "x1" << QList<qint64>{999};
    }
    void examListFailures()
    {
        QFETCH(QString, path);
        QFETCH(Json, data);
        QFETCH(QString, selected);
        QFETCH(QList<qint64>, current);
        // Without an earlier exam in the lists, "kept" and "emptied" would look the same. 999 does
        // not occur in the catalogue, so finding it proves that nothing was overwritten.
        ExamListData previous = ExamListData::fromJson(exam(999, 1, "旧"));
        AppState::instance().setExamLists({previous}, {previous}, {});
        serveCatalogue();
        if (!path.isEmpty())
            m_fake.st->replies[path] = data.is_null() ? Reply::failure(1, QStringLiteral("no")) : FakeServices::ok(data);
        if (!selected.isEmpty())
            Preferences::shared().setStringList(QStringLiteral("selectedExamIds"), {selected});
        testsupport::awaitTask(exams()->initExamList());
        QCOMPARE(ids(exams()->currentList()), current);
    }

    void getExamGzFile()
    {
        m_fake.st->replies["qmr_exam_gz_file_v2"] = FakeServices::ok(Json{{"buildCode", 3}});
        auto record = testsupport::awaitTask(exams()->getExamGzFile(101));
        QVERIFY(record);
        QCOMPARE(m_fake.st->queries.last(), (Json{{"examId", 101}}));
        // A successful reply without data counts as no record, just as a caller would see it if
        // nothing had been published for the exam.
        m_fake.st->replies["qmr_exam_gz_file_v2"] = FakeServices::ok(nullptr);
        QVERIFY(!testsupport::awaitTask(exams()->getExamGzFile(101)));
    }

    void signInCompletion()
    {
        serveCatalogue();
        // Question counts per category id, each a map from a type number to a count. 1013 and 1014
        // are left out on purpose, to stand for categories without questions.
        m_fake.st->totals = {{1011, {{0, 40}, {1, 12}}}, {1012, {{2, 5}}}};
        QSignalSpy ready(app(), &AppController::isReadyChanged);
        m_fake.st->onOpenBank = [this]() -> QCoro::Task<void> { co_await app()->initCategory(); };
        QVERIFY(testsupport::awaitTask(app()->getUserInfo()));
        // The order matters: the profile names the exam, the lists are needed to find it, and the
        // bank is opened before the steps that follow it. The flush comes last.
        QCOMPARE(m_fake.st->calls,
                 (QStringList{"get:qmr_info_v4", "get:qmr_exam_type", "get:qmr_exam_list_v2", "bank", "user", "legacy",
                              "snapshot", "flush"}));
        QCOMPARE(m_fake.st->queries.first(), (Json{{"platform", "android"}}));
        QVERIFY(app()->isReady());
        // init() set ready to false, so exactly one change is expected; a second signal would mean
        // that the flag was toggled on the way.
        QCOMPARE(ready.count(), 1);
        QCOMPARE(app()->userInfo()->userId, 7);
        QCOMPARE(app()->currExam()->id, 101);
        const auto &cats = app()->currCategoryList();
        QCOMPARE(cats.size(), 4);
        // Types 0 and 2 are filled in with zero when the count lacks them, but type 1 is not: {0:
        // 40, 1: 12} gains 2: 0, while {2: 5} gains only 0: 0.
        QCOMPARE(*cats[0].belongTotals, (std::map<int, qint64>{{0, 40}, {1, 12}, {2, 0}}));
        QCOMPARE(*cats[1].belongTotals, (std::map<int, qint64>{{0, 0}, {2, 5}}));
        QVERIFY(!cats[2].belongTotals); // no questions in the bank
        // With no earlier choice (init() set the id to 0), the first category of the exam is
        // selected.
        QCOMPARE(TabBarController::instance()->currCategoryId(), 1011);
        QCOMPARE(TabBarController::instance()->currCategory()->id, 1011);
        QCOMPARE(app()->getCategoryById(1013)->id, 1013);
        QVERIFY(!app()->getCategoryById(2000));
        // The tab bar accepts an id that the exam does not have; the lookup then yields no
        // category, so callers must be ready for an empty result.
        TabBarController::instance()->setCurrCategoryId(2000);
        QVERIFY(!TabBarController::instance()->currCategory());
        // The totals stay with the exam: a later count that misses a category keeps its old totals.
        m_fake.st->totals = {};
        testsupport::awaitTask(app()->initCategory());
        QCOMPARE(*app()->currCategoryList()[0].belongTotals, (std::map<int, qint64>{{0, 40}, {1, 12}, {2, 0}}));
    }

    void signInFailures_data()
    {
        // The calls column shows how far the sign-in got before it gave up, and an empty toast
        // means that the controller itself says nothing.
        QTest::addColumn<Reply>("profileReply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("refused") << Reply::failure(401, QStringLiteral("x")) << "" << QStringList{"get:qmr_info_v4"};
        QTest::newRow("no userInfo") << FakeServices::ok(Json::object()) << "登录失败，请联系客服处理"
                                     << QStringList{"get:qmr_info_v4"};
        // Starts from a valid profile and removes a single field, so the failure can only come
        // from that missing field.
        Json broken = profile(101);
        broken["userInfo"].erase("nickname");
        QTest::newRow("malformed profile") << FakeServices::ok(broken) << "登录失败，请联系客服处理"
                                           << QStringList{"get:qmr_info_v4"};
        // 555 is in neither list. This is noticed only once the lists are loaded and the bank step
        // has run, so four calls are made, but the user step is never reached.
        QTest::newRow("exam not offered")
            << FakeServices::ok(profile(555)) << "当前考试暂不可用，请联系客服处理"
            << QStringList{"get:qmr_info_v4", "get:qmr_exam_type", "get:qmr_exam_list_v2", "bank"};
    }
    void signInFailures()
    {
        QFETCH(Reply, profileReply);
        QFETCH(QString, toast);
        QFETCH(QStringList, calls);
        serveCatalogue();
        // Overrides the profile that serveCatalogue() has just stored, so it has to come after it.
        m_fake.st->replies["qmr_info_v4"] = profileReply;
        m_fake.st->onOpenBank = [this]() -> QCoro::Task<void> { co_await app()->initCategory(); };
        QVERIFY(!testsupport::awaitTask(app()->getUserInfo()));
        QCOMPARE(m_fake.st->calls, calls);
        QCOMPARE(m_fake.st->toasts, toast.isEmpty() ? QStringList{} : QStringList{toast});
        QVERIFY(!app()->isReady());
        QVERIFY(!app()->userInfo()); // nobody for the per-user stores
    }

    void examWithoutCategories()
    {
        serveCatalogue(104);
        testsupport::awaitTask(signIn());
        // Having no categories is not a failure: the exam still becomes current, and the selected
        // category id is 0, the value for none.
        QCOMPARE(app()->currExam()->id, 104);
        QVERIFY(app()->currCategoryList().isEmpty());
        QCOMPARE(TabBarController::instance()->currCategoryId(), 0);
    }

    void versionCheck_data()
    {
        // The dialog is due only when the record's buildCode is greater than the installed
        // version: 5 against 4 shows it, 5 against 5 or 6 does not. With nothing installed any
        // valid record counts as newer.
        QTest::addColumn<Reply>("record");
        QTest::addColumn<int>("installed"); // -1: none
        QTest::addColumn<bool>("shown");
        Reply build5 = FakeServices::ok(Json{{"buildCode", 5}});
        QTest::newRow("none installed") << build5 << -1 << true;
        QTest::newRow("older installed") << build5 << 4 << true;
        QTest::newRow("same installed") << build5 << 5 << false;
        QTest::newRow("newer installed") << build5 << 6 << false;
        QTest::newRow("no record") << Reply::failure(-2, QStringLiteral("x")) << -1 << false;
        QTest::newRow("no data") << FakeServices::ok(nullptr) << -1 << false;
        // The code is a string here. It is not converted to a number, so no dialog appears even
        // though nothing is installed.
        QTest::newRow("malformed record") << FakeServices::ok(Json{{"buildCode", "5"}}) << -1 << false;
    }
    void versionCheck()
    {
        QFETCH(Reply, record);
        QFETCH(int, installed);
        QFETCH(bool, shown);
        serveCatalogue();
        // This sign-in still has the long delay from init(), so its own check does not fire. The
        // delay is then set to 0, and the second initCategory() starts the check that is measured.
        testsupport::awaitTask(signIn());
        m_fake.st->replies["qmr_exam_gz_file_v2"] = record;
        if (installed >= 0)
            Preferences::shared().setInt(QStringLiteral("question_version_101_v2"), installed);
        app()->setVersionCheckDelay(0);
        // The spy has to exist before initCategory() runs, since a signal sent earlier would not
        // be recorded.
        QSignalSpy done(app(), &AppController::versionCheckFinished);
        testsupport::awaitTask(app()->initCategory());
        QVERIFY(done.wait(2000));
        // The signal carries the exam id and whether the dialog was shown. It also arrives when
        // the check ends without a dialog, which lets the test wait for it in every row.
        QCOMPARE(done.first().at(0).toLongLong(), 101);
        QCOMPARE(done.first().at(1).toBool(), shown);
        QCOMPARE(m_fake.st->dialogs.size(), shown ? 1 : 0);
        QCOMPARE(m_fake.st->queries.last(), (Json{{"examId", 101}}));
    }

    void versionCheckDropsAnswerAfterExamSwitch()
    {
        serveCatalogue();
        testsupport::awaitTask(signIn());
        // Build 5 with nothing installed would show the dialog, as the first row of versionCheck
        // shows, so its absence below is due to the switch alone.
        m_fake.st->replies["qmr_exam_gz_file_v2"] = FakeServices::ok(Json{{"buildCode", 5}});
        m_fake.st->delaysMs["qmr_exam_gz_file_v2"] = 150;
        app()->setVersionCheckDelay(0);
        QSignalSpy done(app(), &AppController::versionCheckFinished);
        testsupport::awaitTask(app()->initCategory());
        // Waits until the request is on its way. Switching sooner could end the check before it
        // asks, and the late answer would not be tested.
        QTRY_VERIFY(m_fake.st->calls.contains(QStringLiteral("get:qmr_exam_gz_file_v2")));
        AppState::instance().setCurrExam(exams()->findExam(102)); // switched while the answer travels
        QVERIFY(done.wait(2000));
        QCOMPARE(done.first().at(1).toBool(), false);
        QVERIFY(m_fake.st->dialogs.isEmpty());
    }

    void changeExamSavesCategories_data()
    {
        // The public categories are saved if there are any; otherwise the first two, or fewer if
        // the exam has fewer. 101 has two public ones of four, 102 has three and none public, 103
        // has just one.
        QTest::addColumn<qint64>("examId");
        QTest::addColumn<QString>("catIds");
        QTest::newRow("public ones") << qint64(101) << "1011,1012";
        QTest::newRow("none public: the first two") << qint64(102) << "1021,1022";
        QTest::newRow("a single one") << qint64(103) << "1031";
    }
    void changeExamSavesCategories()
    {
        QFETCH(qint64, examId);
        QFETCH(QString, catIds);
        serveCatalogue();
        testsupport::awaitTask(signIn());
        // Drops what the sign-in recorded, so that first() and the counts below speak only of the
        // switch.
        m_fake.st->calls.clear();
        m_fake.st->queries.clear();
        // The completion takes the current exam from the profile, so the service must now answer
        // with the new one, as it would after saving the switch.
        m_fake.st->replies["qmr_info_v4"] = FakeServices::ok(profile(examId));
        testsupport::awaitTask(app()->changeExam(examId));
        QCOMPARE(m_fake.st->calls.first(), QStringLiteral("post:qmr_save_exam/v2"));
        // The category ids travel as one comma-separated string, not as a JSON array.
        QCOMPARE(m_fake.st->queries.first(), (Json{{"examId", examId}, {"catIds", catIds.toStdString()}}));
        // The whole completion runs again for the new exam, then the stack is replaced.
        QCOMPARE(m_fake.callsOf(QStringLiteral("get:qmr_info_v4")).size(), 1);
        QVERIFY(m_fake.st->calls.contains(QStringLiteral("snapshot")));
        QCOMPARE(app()->currExam()->id, examId);
        QCOMPARE(m_fake.st->routes, QStringList{"all:/"});
        QCOMPARE(m_fake.st->loadingShown, 1);
        // The loading indicator is shown once and is back to zero at the end; a count left above
        // zero would mean that the page stays covered.
        QCOMPARE(m_fake.st->loading, 0);
    }

    void changeExamRefusedOrUnknown()
    {
        serveCatalogue();
        testsupport::awaitTask(signIn());
        m_fake.st->calls.clear();
        m_fake.st->replies["qmr_save_exam/v2"] = Reply::failure(1, QStringLiteral("考试不存在"));
        testsupport::awaitTask(app()->changeExam(102));
        // A refused save stops everything: no new profile is fetched, no page is replaced, and 101
        // remains current.
        QCOMPARE(m_fake.st->calls, QStringList{"post:qmr_save_exam/v2"});
        QVERIFY(m_fake.st->routes.isEmpty());
        QCOMPARE(app()->currExam()->id, 101);
        QCOMPARE(m_fake.st->loading, 0);
        QVERIFY(m_fake.st->toasts.isEmpty());

        m_fake.st->calls.clear();
        // 777 is in no list, so the switch ends before any request and before the loading
        // indicator appears.
        testsupport::awaitTask(app()->changeExam(777));
        QVERIFY(m_fake.st->calls.isEmpty());
        QCOMPARE(m_fake.st->loadingShown, 1); // only the refused switch showed it
    }

    // The service has saved the switch, but the new exam's bank does not open: the new exam is
    // the one shown (its title and categories), the failure is the bank's, and the rest of the
    // completion runs, so its pages can load the bank again.
    void changeExamWhoseBankDoesNotOpen_data()
    {
        QTest::addColumn<bool>("throws"); // the download failed; else no version record came
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("download failed") << true << QStringList{AppController::bankFailureToast()};
        QTest::newRow("no version record") << false << QStringList{};
    }
    void changeExamWhoseBankDoesNotOpen()
    {
        QFETCH(bool, throws);
        QFETCH(QStringList, toasts);
        serveCatalogue();
        testsupport::awaitTask(signIn());
        QCOMPARE(app()->currExamTitle(), QString::fromUtf8("考试101"));
        m_fake.st->calls.clear();
        m_fake.st->replies["qmr_info_v4"] = FakeServices::ok(profile(102));
        // This hook replaces the one from signIn() and does not call initCategory(), so the new
        // exam and its categories must be set up without help from the bank step. The captured
        // flag lives in the closure, not in the coroutine frame; storing the closure in the hook
        // keeps it alive while the coroutine runs.
        m_fake.st->onOpenBank = [throws]() -> QCoro::Task<void> {
            if (throws)
                throw std::runtime_error("the bank download failed: HTTP 500");
            co_return; // the provider's own toast says the record did not come
        };
        testsupport::awaitTask(app()->changeExam(102));
        QCOMPARE(app()->currExam()->id, 102);
        QCOMPARE(app()->currExamTitle(), QString::fromUtf8("考试102"));
        // 1021 is the first category of exam 102, which shows that the selection has moved on from
        // 1011 although the bank did not open.
        QCOMPARE(AppState::instance().currCategoryId(), qint64(1021));
        QCOMPARE(m_fake.st->toasts, toasts);
        QVERIFY(m_fake.st->calls.contains(QStringLiteral("snapshot")));
        QVERIFY(app()->isReady());
        QCOMPARE(m_fake.st->routes, QStringList{"all:/"});
        QCOMPARE(m_fake.st->loading, 0);
    }

    // The dialog itself is the platform's; what matters here is that it opens in the engine, that
    // every way of closing it ends the pick, and that nothing chosen gives none.
    void picturePickerDialog()
    {
        QQmlEngine engine;
        QQuickWindow window;
        window.show();
        ImagePicker::install(&engine);
        // Writes through a pointer parameter because a test macro cannot return the value of a
        // pick still in progress. The target must outlive the task, so each use awaits the task
        // before its variable goes out of scope.
        auto run = [](std::optional<QString> *out) -> QCoro::Task<void> { *out = co_await UserProvider::pickerImageFromGallery(); };

        for (const char *close : {"accept", "reject"}) {
            // Starts with a value, so the check for an empty result fails if the pick never writes
            // its answer.
            std::optional<QString> result = QStringLiteral("unset");
            auto pick = run(&result);
            QTRY_VERIFY(ImagePicker::openDialog());
            QCOMPARE(ImagePicker::openDialog()->property("title").toString(), QStringLiteral("选择图片"));
            QMetaObject::invokeMethod(ImagePicker::openDialog(), close);
            testsupport::awaitTask(std::move(pick));
            QVERIFY(!result);
            QVERIFY(!ImagePicker::openDialog());
        }

        // It opens in the pictures folder, and then where the last picture came from while
        // that folder is still there. (A home folder of the test's own.)
        QTemporaryDir home;
        // The original values are read before either variable is changed, so that they can be put
        // back afterwards.
        const QByteArray realHome = qgetenv("HOME"), realConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        // Qt reads the user's folder settings from the configuration directory. If this variable
        // stayed set, the pictures folder could still lie in the real home.
        qunsetenv("XDG_CONFIG_HOME");
        // Runs on every way out, including the early return of a failed QVERIFY, so later tests do
        // not inherit a home folder that has been deleted.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", realHome);
            if (!realConfig.isEmpty())
                qputenv("XDG_CONFIG_HOME", realConfig);
        });
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(pictures.startsWith(home.path()));
        QVERIFY(QDir().mkpath(pictures));
        // Returns the folder the dialog opened in and the picture that came back. QTRY_VERIFY
        // cannot be used in here, because on failure it returns without a value; qWaitFor with a
        // flag does the waiting instead.
        auto openedIn = [&](const QString &chosen) {
            std::optional<QString> result;
            auto pick = run(&result);
            const bool opened = QTest::qWaitFor([] { return ImagePicker::openDialog() != nullptr; });
            // The folder is read before the choice is reported, since the dialog is gone once the
            // pick has ended.
            const QUrl folder = opened ? ImagePicker::openDialog()->property("currentFolder").toUrl() : QUrl();
            if (opened) {
                ImagePicker::openDialog()->setProperty("selectedFile", QUrl::fromLocalFile(chosen));
                // As the dialog reports a chosen file (its own accept() reads its file list).
                QMetaObject::invokeMethod(ImagePicker::openDialog(), "accepted");
            }
            testsupport::awaitTask(std::move(pick));
            return std::pair{folder.toLocalFile(), result.value_or(QString())};
        };
        QTemporaryDir elsewhere;
        const QString photo = elsewhere.filePath(QStringLiteral("photo.png"));
        QImage(8, 8, QImage::Format_RGB32).save(photo);
        // Three picks in a row: the first opens in the pictures folder, the second where photo.png
        // was chosen, and the third, after that folder is removed, in the pictures folder again.
        QCOMPARE(openedIn(photo), std::pair(QDir(pictures).absolutePath(), photo));
        QCOMPARE(openedIn(photo).first, elsewhere.path());
        elsewhere.remove();
        QCOMPARE(openedIn(photo).first, QDir(pictures).absolutePath());
    }

    void signOutResetsOnlyTheUser()
    {
        serveCatalogue();
        testsupport::awaitTask(signIn());
        app()->setBundleId(QStringLiteral("com.example.bundle"));
        Preferences::shared().setString(QStringLiteral("apiToken"), QStringLiteral("t"));
        TabBarController::instance()->setCurrCategoryId(1012);
        m_fake.st->calls.clear();
        // Keeps the first sign-out waiting in its flush long enough for the second one to overlap
        // with it.
        m_fake.st->flushDelayMs = 50;

        // A QCoro task starts running when it is called, so this sign-out is already under way,
        // before anything awaits it.
        auto first = app()->handleLogout();
        // A second sign-out while the first runs does nothing.
        QVERIFY(!testsupport::awaitTask(app()->handleLogout()));
        QVERIFY(testsupport::awaitTask(std::move(first)));
        // The flush comes before the quit, and each appears once although two sign-outs were
        // requested.
        QCOMPARE(m_fake.st->calls, (QStringList{"flush", "quit"}));
        QVERIFY(!app()->userInfo());
        QVERIFY(!Preferences::shared().contains(QStringLiteral("apiToken")));
        QCOMPARE(m_fake.st->routes, QStringList{"replace:/login_page"});
        // Kept for the next sign-in.
        QVERIFY(app()->isReady());
        QCOMPARE(*app()->bundleId(), QStringLiteral("com.example.bundle"));
        QCOMPARE(app()->currExam()->id, 101);
        QCOMPARE(app()->currCategoryList().size(), 4);
        QCOMPARE(TabBarController::instance()->currCategoryId(), 1012);

        m_fake.st->calls.clear();
        // With the user already cleared, a sign-out returns false and touches none of the
        // collaborators.
        QVERIFY(!testsupport::awaitTask(app()->handleLogout())); // nobody signed in
        QVERIFY(m_fake.st->calls.isEmpty());
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included at the end,
// after the class.
QTEST_MAIN(TstAppController)
#include "tst_app_controller.moc"
