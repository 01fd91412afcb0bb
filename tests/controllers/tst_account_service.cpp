// The account requests as the local service receives them: sign-in completion and exam switch,
// sign-out on a reply saying 401, feedback, comments and the partner exam calendar.
#include "app/controllers/app_controller.h"
#include "app/controllers/exam_controller.h"
#include "core/account/comment_api.h"
#include "core/account/user_provider.h"
#include "core/models/model_parse.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/overlay_manager.h"
#include "account_fakes.h"
#include "devservice_process.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <stdexcept>
#include <QtTest>

// Runs the real controllers and API classes against one dev service process that lives for the
// whole run. The tests look at both ends: the requests the process recorded, and the state, routes
// and toasts left in the application. initTestCase must have installed the wiring before app() is
// used, and init sets the shared state back before each test function and each data row.
class TstAccountService : public QObject
{
    Q_OBJECT
    DevServiceProcess m_dev;
    QTemporaryDir m_home;
    QStringList m_routes;

    AppController *app() { return AppController::instance(); }

    // Opening the bank only sets up the exam: the bank file itself is left out.
    class ExamOnlyBank final : public fakes::InertBank
    {
    public:
        QCoro::Task<void> openQuestionBank() override { co_await AppController::instance()->initCategory(); }
    };

    class RecordedRoutes final : public fakes::InertEffects
    {
    public:
        // The list is not owned: it is the test object's m_routes and has to outlive the use of
        // these effects. The same list serves the whole run, so init has to clear it.
        explicit RecordedRoutes(QStringList *routes) : m_routes(routes) {}
        void replaceRoute(const QString &r) override { *m_routes << QStringLiteral("replace:") + r; }
        void removeAllAndShow(const QString &r) override { *m_routes << QStringLiteral("all:") + r; }

    private:
        QStringList *m_routes;
    };

    // The process's controller on the account's session, the real service client and exam set-up;
    // the bank, the per-user stores and the interface are left out.
    void wireAccount()
    {
        // Starts from the inert wiring and copies in the real parts by name, so a member that is
        // not assigned here stays as inertAccount() made it.
        const AccountWiring standard = AccountWiring::standard();
        AccountWiring w = fakes::inertAccount();
        w.service = standard.service;
        w.session = standard.session;
        w.setup = standard.setup;
        w.bank = std::make_shared<ExamOnlyBank>();
        w.effects = std::make_shared<RecordedRoutes>(&m_routes);
        AppController::install(std::move(w));
    }

    // Changes the account by storing a new token and does not itself load the user: userInfo()
    // stays unset after init until a test awaits getUserInfo(). A reply without a token stores an
    // empty string.
    QString signInToken(qint64 userId)
    {
        Json reply = m_dev.control(QStringLiteral("POST"), QStringLiteral("/__dev/login"), Json{{"userId", userId}});
        QString token = QString::fromStdString(reply.value("token", std::string()));
        Preferences::shared().setString(QStringLiteral("apiToken"), token);
        return token;
    }

    // The process records a body as a string, so it is parsed a second time here. With no request
    // to the path the result is a null Json; the check is needed because back() must not be called
    // on an empty array.
    Json lastBody(const QString &apiPath)
    {
        Json all = m_dev.requestsTo(apiPath);
        if (all.empty())
            return nullptr;
        return Json::parse(all.back().value("body", std::string("null")));
    }

    Json accountState() { return m_dev.control(QStringLiteral("GET"), QStringLiteral("/__dev/account/state"))["data"]; }

private slots:
    void initTestCase()
    {
        // A failure here ends initTestCase, and Qt Test then skips the test functions. The base
        // URL is read only after the process has started.
        QVERIFY(m_dev.start());
        // Both addresses are set before wireAccount(), so they are in place before the real
        // service client is made.
        qputenv("QUORVEL_SERVICE_URL", m_dev.baseUrl().toUtf8());
        qputenv("QUORVEL_PARTNER_URL", (m_dev.baseUrl() + "/partner/").toUtf8());
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        // Nothing installed a wiring yet: asking for the controller is an error that says so,
        // never a second wiring made on the spot.
        try {
            AppController::instance();
            QFAIL("AppController::instance() made a controller that nobody installed");
        } catch (const std::logic_error &e) {
            QVERIFY2(QByteArray(e.what()).contains("AppController::install"), e.what());
        }
        // Has to follow the check above: once a wiring is installed, instance() returns a
        // controller and the error can no longer be provoked.
        wireAccount();
        // A version check in the middle of a test could add a request of its own, and
        // calendarQueryAndFallback reads the very last one recorded.
        app()->setVersionCheckDelay(600000);
    }

    void init()
    {
        // Preferences are not reset here, so a token saved by one test is still there in the next.
        // Tests that depend on the account therefore call signInToken first.
        m_dev.reset();
        m_routes.clear();
        AppState::instance().setUserInfo(std::nullopt);
        AppState::instance().setBundleId(std::nullopt);
    }

    void signInAndExamSwitch()
    {
        signInToken(10001);
        // init has cleared the bundle id; it is set again because the exam switch below must send
        // it with the request.
        app()->setBundleId(QStringLiteral("com.plimb.tiku.vorlanex"));
        // This one call has to fill the user, the current exam with its categories, and the groups
        // of ExamController, as the checks below require.
        QVERIFY(testsupport::awaitTask(app()->getUserInfo()));
        QCOMPARE(app()->userInfo()->userId, 10001);
        QCOMPARE(app()->currExam()->id, 101);
        QCOMPARE(app()->currCategoryList().size(), 4);
        QVERIFY(app()->currCategoryList().first().questionType.groupList.size() > 0);
        QVERIFY(!ExamController::instance()->allGroups().empty());
        // The query is recorded as an object and can be read directly, unlike a body, which
        // lastBody has to parse.
        Json info = m_dev.requestsTo(QStringLiteral("qmr_info_v4")).back();
        QCOMPARE(info["query"].value("platform", std::string()), std::string("android"));

        testsupport::awaitTask(app()->changeExam(102));
        Json body = lastBody(QStringLiteral("qmr_save_exam/v2"));
        QCOMPARE(body["examId"], Json(102));
        QCOMPARE(body["catIds"], Json("1021,1022")); // none public: the first two
        QCOMPARE(body["bundleId"], Json("com.plimb.tiku.vorlanex"));
        QCOMPARE(app()->currExam()->id, 102);
        // The first of the two ids sent, 1021 of "1021,1022", becomes the current category.
        QCOMPARE(TabBarController_currentCategory(), qint64(1021));
        // Compares the whole list, so it also proves that loading the user above changed no route.
        QCOMPARE(m_routes, QStringList{"all:/"});
        // The service's exam list now names both exams as the user's.
        QCOMPARE(ExamController::instance()->currentList().size(), 2);
    }

    void replySaying401SignsOut()
    {
        signInToken(10002);
        QVERIFY(testsupport::awaitTask(app()->getUserInfo()));
        // Scripted for a single reply, and only after the user has loaded, so that it is the exam
        // list request that meets the 401.
        m_dev.script(Json{{"path", "qmr_exam_list_v2"}, {"bodyCode", 401}, {"times", 1}});
        testsupport::awaitTask(ExamController::instance()->initExamList());
        // Polls while events run, because the sign-out may finish after the awaited exam list has
        // returned. The checks below do not poll: once the user is seen to be gone, the token, the
        // route and the toast must be settled too.
        QTRY_VERIFY(!app()->userInfo());
        QVERIFY(!Preferences::shared().contains(QStringLiteral("apiToken")));
        QCOMPARE(m_routes, QStringList{"replace:/login_page"});
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("登陆失败或已在其他设备登录"));
    }

    void feedbackBody()
    {
        app()->setBundleId(QStringLiteral("com.example.app"));
        // The images go in as one string joined by "|"; the second call below passes an array,
        // which must arrive as an array.
        QVERIFY(testsupport::awaitTask(UserProvider::sendFeedBack(Json("data:image/jpeg;base64,AAA|data:image/jpeg;base64,BBB"),
                                                           QStringLiteral("答案解析有误"), 123, QStringLiteral("章节练习"),
                                                           QStringLiteral("13800000000"))));
        // The count comes first: it proves that one call sends one request, and that back() has an
        // element to return.
        Json all = m_dev.requestsTo(QStringLiteral("qmr_feedback"));
        QCOMPARE(all.size(), size_t(1));
        Json body = Json::parse(all.back().value("body", std::string()));
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The expected names are not in alphabetical order, so this fixes the order of the fields
        // in the body as well as their presence.
        QCOMPARE(keys, (QStringList{"contact", "bundleId", "message", "version", "platform", "type", "images", "bundle_id"}));
        // The question id 123 is put in front of the text as "问题ID[123]:". Without an id the text
        // goes out bare, as the second request shows.
        QCOMPARE(body["message"], Json("问题ID[123]:答案解析有误"));
        QCOMPARE(body["contact"], Json("13800000000"));
        QCOMPARE(body["version"], Json("1.0.0"));
        QCOMPARE(body["platform"], Json("pc"));
        QCOMPARE(body["bundleId"], Json("com.example.app"));
        QCOMPARE(body["bundle_id"], Json("com.example.app"));

        // Without a question, a contact or a bundle id; the error-report dialog sends paths.
        AppState::instance().setBundleId(std::nullopt);
        QVERIFY(testsupport::awaitTask(UserProvider::sendFeedBack(Json::array({"/tmp/a.jpg"}), QStringLiteral("卡顿"), std::nullopt,
                                                           QStringLiteral("题目错误"))));
        body = lastBody(QStringLiteral("qmr_feedback"));
        QCOMPARE(body["message"], Json("卡顿"));
        QVERIFY(body["contact"].is_null());
        QCOMPARE(body["images"], Json::array({"/tmp/a.jpg"}));
        // With no bundle id in AppState, the request falls back to this one.
        QCOMPARE(body["bundleId"], Json("com.plimb.tiku.vorlanex"));

        // Refused (no message): false.
        QVERIFY(!testsupport::awaitTask(UserProvider::sendFeedBack(Json(""), QString(), std::nullopt, QStringLiteral("其他"))));
    }

    void commentsSubmitAndDelete()
    {
        signInToken(10003);
        CommentApi api;
        auto comment = testsupport::awaitTask(api.submitComment(QStringLiteral("这道题考点是流水施工"), 555));
        QVERIFY(comment);
        // submitComment is given no user id, so 10003 can only come from the account behind the
        // token.
        QCOMPARE(comment->userId, 10003);
        QCOMPARE(comment->message, std::optional<QString>(QStringLiteral("这道题考点是流水施工")));
        QVERIFY(comment->createdAt.isValid());
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("评论成功"));
        Json body = lastBody(QStringLiteral("qmr_com_v2"));
        QCOMPARE(body["belongValue"], Json(555));
        QCOMPARE(body["belong"], Json(1));
        QCOMPARE(body["parentId"], Json(0));
        QVERIFY(body["ip"].is_string());

        QVERIFY(!testsupport::awaitTask(api.submitComment(QString(), 555))); // refused: none

        // Another user's comment cannot be deleted; one's own can, once.
        signInToken(10004);
        // Replacing the stored token is enough to change who is asking, as no user is loaded in
        // this test. The comment must survive this refusal, or the owner's deletion below would
        // fail.
        QVERIFY(!testsupport::awaitTask(api.deleteComment(comment->id)));
        signInToken(10003);
        QVERIFY(testsupport::awaitTask(api.deleteComment(comment->id)));
        QCOMPARE(lastBody(QStringLiteral("qmr_com_v2_delete"))["commentId"], Json(comment->id));
        QVERIFY(!testsupport::awaitTask(api.deleteComment(comment->id)));
    }

    void commentModelDefaults()
    {
        // Gives just the two required fields, so the values checked below are the model's own
        // defaults. A missing message stays empty instead of getting a default text.
        CommentListData c = CommentListData::fromJson(Json{{"id", 9}, {"created_at", "2026-12-01 08:30:00"}});
        QCOMPARE(c.nickname, QStringLiteral("匿名用户"));
        QCOMPARE(c.province, QStringLiteral("全国"));
        QCOMPARE(c.userId, 0);
        QVERIFY(!c.message);
        // Compares the end of the address only; the part in front of the path is left open.
        QVERIFY(c.avatar.endsWith(QStringLiteral("/data/image/2022/09/29/man.png")));
        QCOMPARE(c.createdAt, QDateTime(QDate(2026, 12, 1), QTime(8, 30)));
        // The id must be a number: the text "9" is refused, not converted. The next two lines
        // refuse a time that cannot be read and one that is absent.
        QVERIFY_THROWS_EXCEPTION(ModelError, CommentListData::fromJson(Json{{"id", "9"}, {"created_at", "2026-12-01 08:30:00"}}));
        QVERIFY_THROWS_EXCEPTION(ModelError, CommentListData::fromJson(Json{{"id", 9}, {"created_at", "昨天"}}));
        QVERIFY_THROWS_EXCEPTION(ModelError, CommentListData::fromJson(Json{{"id", 9}}));
    }

    // The service's plain form is read field by field; other forms and impossible times go
    // through the general parser as before.
    void commentTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("time"); // invalid: the comment is refused
        QTest::newRow("plain") << "2026-12-01 08:30:00" << QDateTime(QDate(2026, 12, 1), QTime(8, 30));
        QTest::newRow("plain, last second of the year") << "2026-12-31 23:59:59" << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
        QTest::newRow("leap day") << "2028-02-29 12:00:05" << QDateTime(QDate(2028, 2, 29), QTime(12, 0, 5));
        QTest::newRow("ISO") << "2026-12-01T08:30:00" << QDateTime(QDate(2026, 12, 1), QTime(8, 30));
        // The fraction .250 must be kept as 250 milliseconds, not cut off.
        QTest::newRow("ISO with milliseconds") << "2026-12-01T08:30:00.250" << QDateTime(QDate(2026, 12, 1), QTime(8, 30, 0, 250));
        // Has the plain form with digits in every place, so only a check of the calendar can
        // refuse it; minute 60 in the next row does the same for the clock.
        QTest::newRow("no such day") << "2026-02-30 08:30:00" << QDateTime();
        QTest::newRow("no such minute") << "2026-12-01 08:60:00" << QDateTime();
        // As a QString this has 19 characters like the plain form, so its length does not give it
        // away. QChar::isDigit also accepts a full-width digit, so a test for digits made that way
        // would let it through.
        QTest::newRow("full-width digit") << QStringLiteral("2026-12-01 08:30:0１") << QDateTime();
    }
    void commentTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, time);
        const Json map{{"id", 9}, {"created_at", text.toStdString()}};
        // An invalid time in the row marks a text that must be refused. The return keeps the
        // comparison below from calling fromJson again, where the exception would not be caught.
        if (!time.isValid()) {
            QVERIFY_THROWS_EXCEPTION(ModelError, CommentListData::fromJson(map));
            return;
        }
        QCOMPARE(CommentListData::fromJson(map).createdAt, time);
    }

    void calendarQueryAndFallback()
    {
        signInToken(10005);
        // The exam has to be loaded first: its id, 101, is what the calendar query below sends as
        // secondCategoryId.
        QVERIFY(testsupport::awaitTask(app()->getUserInfo()));
        // With no province stored, the query must name 北京 as the area.
        Preferences::shared().remove(UserProvider::provinceKey);
        testsupport::awaitTask(UserProvider::instance().initUserInstance());
        // Takes the last request to any path, so the calendar query has to be the last one that
        // initUserInstance() sends.
        Json q = m_dev.requests().back()["query"];
        QCOMPARE(q.value("secondCategoryId", std::string()), std::string("101"));
        QCOMPARE(q.value("areaName", std::string()), std::string("北京"));
        QCOMPARE(UserProvider::instance().examCalendar()->daysLeft, 45);

        // A refused partner: the exam's own dates decide.
        m_dev.control(QStringLiteral("POST"), QStringLiteral("/__dev/account/calendar"),
                      Json{{"examId", 101}, {"reply", {{"status", {{"code", 1}, {"msg", "no"}}}}}});
        // Asks for the calendar alone; the user and the exam loaded above are still in place and
        // supply the dates.
        testsupport::awaitTask(UserProvider::instance().initCalendarData());
        QCOMPARE(UserProvider::instance().examCalendar()->daysLeft, 45);
        // Counted from today, so the exam date the service gives has to move with the current
        // date; a fixed one would fail from the next day on.
        QCOMPARE(UserProvider::instance().examCalendar()->examDate->date(), QDate::currentDate().addDays(45));
    }

private:
    // Reads the category from AppState, where changeExam must have left it.
    static qint64 TabBarController_currentCategory() { return AppState::instance().currCategoryId(); }
};

// Creates the application object before the tests run; the awaited tasks and QTRY_VERIFY need its
// event loop to receive the replies.
QTEST_MAIN(TstAccountService)
#include "tst_account_service.moc"
