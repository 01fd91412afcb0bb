// The feedback page's state: choices, checks, pictures, and the report as the local service
// receives it.
#include "app/feedback/feedback_page_state.h"
#include "core/models/app_state.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/seams/run_in_progress.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "devservice_process.h"
#include "fake_seams.h"
#include "await_task.h"

#include <QImage>
#include <deque>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using DJson = DevServiceProcess::Json;

namespace {

// Plays the run whose question is on screen. Tests register its address with AppState, and the
// sent report is then expected to carry `id`. It lives on the test's stack, so the handler must be
// set back to null before the test function returns.
class ShownQuestion : public RunInProgress
{
public:
    std::optional<qint64> id;
    QCoro::Task<void> handleSubmit(std::optional<QString>) override { co_return; }
    std::optional<qint64> currentQuestionId() const override { return id; }
};

// What the send double in doubles() was given, kept for the test to compare. `accept` goes the
// other way: the test sets it before sending, and the double returns it as the outcome.
struct SentReport
{
    int calls = 0;
    Json images;
    QString message;
    std::optional<qint64> questionId;
    QString type;
    std::optional<QString> contact;
    bool accept = true;
    // Sampled while the send runs. Once the task has finished the overlay is down again, so a
    // check made afterwards could not show that it had been up.
    bool loadingDuring = false;
};

// Keeps the order of the modules, so comparing the result also checks the order in which they are
// offered.
QStringList labels(const QVariantList &modules)
{
    QStringList out;
    for (const QVariant &m : modules)
        out << m.toMap().value(QStringLiteral("label")).toString();
    return out;
}

} // namespace

// Most tests send through doubles(), which records the call in `sent`. The last two leave onSend
// unset on the fake and check against the local service process instead. Both kinds count
// departures from the page in `leaves`.
class TstFeedback : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    DevServiceProcess service;
    std::shared_ptr<SentReport> sent;
    int leaves = 0;

    // A send that records what it was given and a way back that counts; no picker.
    std::shared_ptr<fakes::Feedback> doubles()
    {
        auto f = std::make_shared<fakes::Feedback>();
        // The lambda holds its own reference to the record, so it stays valid even after init()
        // has put a new one in `sent`.
        auto r = sent;
        // There is no co_await in the body, so the whole send completes within the call. The
        // captures live in the lambda stored in onSend, not in the coroutine, so the fake has to
        // outlive the send.
        f->onSend = [r](Json images, QString message, std::optional<qint64> questionId, QString type,
                        std::optional<QString> contact) -> QCoro::Task<bool> {
            ++r->calls;
            r->images = images;
            r->message = message;
            r->questionId = questionId;
            r->type = type;
            r->contact = contact;
            r->loadingDuring = LoadingManager::pending();
            co_return r->accept;
        };
        f->onLeave = [this] { ++leaves; };
        return f;
    }

    // Swaps the feedback service in the standard context and leaves its other members as they
    // were.
    static std::shared_ptr<const AppContext> contextWith(std::shared_ptr<FeedbackService> feedback)
    {
        auto c = AppContext::standard();
        c->feedback = std::move(feedback);
        return c;
    }

    // Writes a real file, because sending reads the picture's bytes from disk. A name used twice
    // overwrites the earlier picture, so tests that need two files use different names.
    QString writePicture(const QString &name, QColor color)
    {
        const QString path = home.filePath(name);
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(color);
        img.save(path, "PNG");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        AppPaths::setRoot(home.path());
        QVERIFY(service.start());
        // The address can be asked for once the service runs, so this follows start(). It must be
        // set before a test sends through the application's own sender.
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        // A short pause between attempts keeps the rows with failing replies quick.
        WebApi::timing().retryDelayMs = 5;
    }
    void init()
    {
        // Qt Test calls init() before each data row too, so counts and recorded values start
        // afresh for every row.
        sent = std::make_shared<SentReport>();
        leaves = 0;
        OverlayManager::instance()->reset();
        // AppState outlives the tests. A handler left over from one of them would add a question
        // id to the next report.
        AppState::instance().setCurrentHandler(nullptr);
    }

    void categoriesAndModules()
    {
        FeedbackPageState page(contextWith(doubles()), nullptr);
        QCOMPARE(page.categories(), (QStringList{QStringLiteral("题目反馈"), QStringLiteral("功能异常"), QStringLiteral("其他建议")}));
        QVERIFY(page.category().isEmpty());
        QVERIFY(page.modules().isEmpty());

        page.chooseCategory(QStringLiteral("功能异常"));
        QCOMPARE(labels(page.modules()),
                 (QStringList{QStringLiteral("我的导出"), QStringLiteral("资料下载"), QStringLiteral("同步数据"),
                              QStringLiteral("老师答疑"), QStringLiteral("消息通知"), QStringLiteral("学习报告"),
                              QStringLiteral("学习笔记"), QStringLiteral("AI证件照")}));
        page.chooseModule(15);
        QCOMPARE(page.moduleId(), 15);
        // A module of another category is not taken.
        page.chooseModule(11);
        // 11 belongs to "题目反馈" while "功能异常" is chosen. The refused choice leaves the earlier 15 in
        // place and does not reset it to 0.
        QCOMPARE(page.moduleId(), 15);
        // Tapping the chosen category changes nothing; another one clears the module.
        page.chooseCategory(QStringLiteral("功能异常"));
        QCOMPARE(page.moduleId(), 15);
        page.chooseCategory(QStringLiteral("其他建议"));
        // 0 stands for no module chosen.
        QCOMPARE(page.moduleId(), 0);
        QCOMPARE(labels(page.modules()), (QStringList{QStringLiteral("投诉建议"), QStringLiteral("考试缺失"),
                                                      QStringLiteral("考试日历"), QStringLiteral("其他")}));
    }

    void routeArgument_data()
    {
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("module");
        QTest::newRow("none (header)") << QVariantMap{} << QString() << 0;
        QTest::newRow("top errors") << QVariantMap{{"id", 11}, {"from", QStringLiteral("高频错题")}}
                                    << QStringLiteral("题目反馈") << 11;
        // A number from QML can arrive as a double, so 28.0 has to find module 28. With no "from"
        // entry here, the id alone decides category and module.
        QTest::newRow("id as a number from QML") << QVariantMap{{"id", 28.0}} << QStringLiteral("其他建议") << 28;
        // An id that matches no module leaves both choices unset, just as opening the page without
        // arguments does.
        QTest::newRow("unknown id") << QVariantMap{{"id", 999}} << QString() << 0;
        QTest::newRow("not a number") << QVariantMap{{"id", QStringLiteral("abc")}} << QString() << 0;
    }
    void routeArgument()
    {
        QFETCH(QVariantMap, args);
        QFETCH(QString, category);
        QFETCH(int, module);
        FeedbackPageState page(contextWith(doubles()), nullptr);
        // The caller passes a module id and no category; the page finds the category that holds
        // it. For example, 11 selects "题目反馈" and then module 11.
        page.applyArguments(args);
        QCOMPARE(page.category(), category);
        QCOMPARE(page.moduleId(), module);
    }

    // The module is checked first, then the category.
    void missingChoices_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("toast");
        // Both choices are missing here, yet the toast names the module, which shows which check
        // comes first.
        QTest::newRow("nothing chosen") << QString() << QStringLiteral("请选择功能模块");
        QTest::newRow("only a category") << QStringLiteral("题目反馈") << QStringLiteral("请选择功能模块");
    }
    void missingChoices()
    {
        QFETCH(QString, category);
        QFETCH(QString, toast);
        FeedbackPageState page(contextWith(doubles()), nullptr);
        if (!category.isEmpty())
            page.chooseCategory(category);
        QVERIFY(!testsupport::awaitTask(page.sendFeedback()));
        QCOMPARE(OverlayManager::instance()->toastText(), toast);
        // The refusal comes before the service is called, so the double sees nothing.
        QCOMPARE(sent->calls, 0);
        QVERIFY(!LoadingManager::pending());
    }

    void picturesUpToFive()
    {
        FeedbackPageState page(contextWith(doubles()), nullptr);
        // doubles() sets no picker, so addPicture() falls back to this signal, and the test
        // answers it through acceptPickedFile().
        QSignalSpy pick(&page, &FeedbackPageState::pickRequested);
        for (int i = 0; i < 6; ++i) {
            // True for i = 0 to 4. At i = 5 the page already holds five pictures.
            QCOMPARE(page.canAddPicture(), i < 5);
            // Also called on the sixth turn, when the page is full. It must then emit nothing, and
            // the file handed over next must be dropped, so both counts below stay at 5.
            page.addPicture();
            page.acceptPickedFile(QUrl::fromLocalFile(writePicture(QStringLiteral("p%1.png").arg(i), Qt::red)));
        }
        QCOMPARE(pick.size(), 5);
        QCOMPARE(page.pictures().size(), 5);
        QVERIFY(!page.canAddPicture());
        page.removePicture(1);
        QCOMPARE(page.pictures().size(), 4);
        QVERIFY(page.canAddPicture());
        // Removing index 1 takes out p1 and closes the gap: p0, p2, p3, p4. Index 1 is now p2.
        QVERIFY(page.pictures().at(1).endsWith(QStringLiteral("p2.png")));
        QVERIFY(page.pictureUrls().at(0).startsWith(QStringLiteral("file://")));
    }

    // The add tile awaits the picker: a chosen file is appended, a cancelled pick adds nothing.
    void pickerAppendsChosenFile()
    {
        // One entry for each pick, taken from the front. The queue holds two, so the test may call
        // addPicture() twice at most; front() on an empty deque is undefined.
        auto answers = std::make_shared<std::deque<std::optional<QString>>>();
        answers->push_back(writePicture(QStringLiteral("picked.png"), Qt::cyan));
        answers->push_back(std::nullopt);
        auto s = doubles();
        // The answer is ready without suspending, so the picture list can be compared right after
        // addPicture() returns.
        s->onPick = [answers]() -> QCoro::Task<std::optional<QString>> {
            auto a = answers->front();
            answers->pop_front();
            co_return a;
        };
        FeedbackPageState page(contextWith(s), nullptr);
        QSignalSpy fallback(&page, &FeedbackPageState::pickRequested);
        page.addPicture();
        QCOMPARE(page.pictures().size(), 1);
        QVERIFY(page.pictures().first().endsWith(QStringLiteral("picked.png")));
        page.addPicture();
        QCOMPARE(page.pictures().size(), 1);
        // With a picker in place the signal must stay silent, even after a cancelled pick.
        QCOMPARE(fallback.size(), 0);
    }

    void counterCountsAndSendsWhole()
    {
        FeedbackPageState page(contextWith(doubles()), nullptr);
        // A module has to be chosen, or the send would stop at the missing-module toast.
        page.applyArguments({{"id", 2}});
        // One UTF-16 unit repeated 250 times, so size() is 250, which is 50 over the limit shown
        // by the counter. The text is neither cut nor refused.
        page.setDescription(QString(250, QChar(0x9898)));
        QCOMPARE(page.counterText(), QStringLiteral("250/200字"));
        QVERIFY(testsupport::awaitTask(page.sendFeedback()));
        QCOMPARE(sent->message.size(), 250);
    }

    // Accepted: sent under the loading overlay with the shown question, then the page is left.
    // Not accepted: the page stays as it was.
    void submit_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("inRun");
        QTest::newRow("accepted, in a run") << true << true;
        QTest::newRow("accepted, no run") << true << false;
        QTest::newRow("rejected") << false << false;
    }
    void submit()
    {
        QFETCH(bool, accept);
        QFETCH(bool, inRun);
        sent->accept = accept;
        ShownQuestion run;
        run.id = 777;
        if (inRun)
            AppState::instance().setCurrentHandler(&run);

        FeedbackPageState page(contextWith(doubles()), nullptr);
        page.applyArguments({{"id", 11}});
        page.setDescription(QStringLiteral("答案有误"));
        const QString a = writePicture(QStringLiteral("a.png"), Qt::blue);
        page.appendPicture(a);
        const bool ok = testsupport::awaitTask(page.sendFeedback());
        // Done before the first comparison: a failing QCOMPARE returns from the function at once
        // and would leave AppState pointing at the destroyed `run`.
        AppState::instance().setCurrentHandler(nullptr);

        QCOMPARE(ok, accept);
        QCOMPARE(sent->calls, 1);
        QVERIFY(sent->loadingDuring);
        QVERIFY(!LoadingManager::pending());
        QCOMPARE(sent->type, QStringLiteral("高频错题"));
        QCOMPARE(sent->message, QStringLiteral("答案有误"));
        // A null and an empty QString compare equal, so an absent contact is turned into a marker.
        // The check thus demands a contact that is present but empty.
        QCOMPARE(sent->contact.value_or(QStringLiteral("<none>")), QString());
        QCOMPARE(sent->questionId.has_value(), inRun);
        if (inRun)
            QCOMPARE(*sent->questionId, qint64(777));
        QFile f(a);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file's bytes are expected unchanged as base64 behind the prefix. A single picture
        // has no separator.
        QCOMPARE(QString::fromStdString(sent->images.get<std::string>()),
                 QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(f.readAll().toBase64()));
        QCOMPARE(leaves, accept ? 1 : 0);
        if (accept) {
            QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("您的问题已反馈"));
        } else {
            QCOMPARE(page.description(), QStringLiteral("答案有误"));
            QCOMPARE(page.pictures().size(), 1);
            QCOMPARE(page.moduleId(), 11);
        }
    }

    // A picture removed after it was picked: the user is told, nothing is sent.
    void unreadablePicture()
    {
        FeedbackPageState page(contextWith(doubles()), nullptr);
        page.applyArguments({{"id", 1}});
        page.appendPicture(writePicture(QStringLiteral("ok.png"), Qt::green));
        const QString gone = writePicture(QStringLiteral("gone.png"), Qt::green);
        page.appendPicture(gone);
        // Removed after being appended: the page keeps the path and reads the file when sending,
        // so the loss shows up there.
        QFile::remove(gone);
        QVERIFY(!testsupport::awaitTask(page.sendFeedback()));
        // The readable first picture is not sent without the other one.
        QCOMPARE(sent->calls, 0);
        QVERIFY(!LoadingManager::pending());
        // The message counts from 1, so the picture at index 1 is named as the second.
        QVERIFY(OverlayManager::instance()->toastText().contains(QStringLiteral("第2张图片")));
        QCOMPARE(page.pictures().size(), 2);
    }

    // The application's sender: the body "qmr_feedback" receives.
    void reportAsTheServiceReceivesIt_data()
    {
        QTest::addColumn<int>("bodyCode");
        QTest::newRow("accepted") << 0;
        QTest::newRow("refused") << 1;
    }
    void reportAsTheServiceReceivesIt()
    {
        QFETCH(int, bodyCode);
        // The rows share one service process. Clearing it lets the request count below cover this
        // row's send alone.
        service.reset();
        service.script(DJson{{"path", "qmr_feedback"}, {"bodyCode", bodyCode}});
        ShownQuestion run;
        run.id = 123;
        AppState::instance().setCurrentHandler(&run);

        auto s = std::make_shared<fakes::Feedback>();
        s->onLeave = [this] { ++leaves; };
        FeedbackPageState page(contextWith(s), nullptr);
        page.applyArguments({{"id", 17}});
        page.setDescription(QStringLiteral("题干缺图"));
        const QString a = writePicture(QStringLiteral("one.png"), Qt::red);
        const QString b = writePicture(QStringLiteral("two.png"), Qt::yellow);
        page.appendPicture(a);
        page.appendPicture(b);
        const bool ok = testsupport::awaitTask(page.sendFeedback());
        AppState::instance().setCurrentHandler(nullptr);
        QCOMPARE(ok, bodyCode == 0);
        QCOMPARE(leaves, bodyCode == 0 ? 1 : 0);

        const DJson reqs = service.requestsTo(QStringLiteral("qmr_feedback"));
        // Holds for the refused row as well: a refusal is an answer and is not retried.
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(reqs[0]["method"].get<std::string>(), std::string("POST"));
        // The service hands back the body as text inside its own JSON, so it is parsed a second
        // time.
        const DJson body = DJson::parse(reqs[0]["body"].get<std::string>());
        auto fileB64 = [](const QString &p) {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            return f.readAll().toBase64().toStdString();
        };
        QCOMPARE(body["contact"].get<std::string>(), std::string());
        // The question id is written in front of the description, here 123 from `run`. In submit()
        // the double receives the two separately, so they are joined in the application's sender.
        QCOMPARE(body["message"].get<std::string>(), std::string("问题ID[123]:题干缺图"));
        QCOMPARE(body["version"].get<std::string>(), std::string("1.0.0"));
        QCOMPARE(body["platform"].get<std::string>(), std::string("pc"));
        QCOMPARE(body["type"].get<std::string>(), std::string("考前密卷"));
        // Both pictures travel in one string, joined by "|" in the order they were added.
        QCOMPARE(body["images"].get<std::string>(),
                 "data:image/jpeg;base64," + fileB64(a) + "|data:image/jpeg;base64," + fileB64(b));
        QCOMPARE(body["bundleId"].get<std::string>(), WebApi::currentBundleId().toStdString());
        QCOMPARE(body["bundle_id"].get<std::string>(), WebApi::currentBundleId().toStdString());
    }

    // A send that gets no reply map back (a page from a proxy, a body that is no JSON, a
    // dropped connection) shows the failure toast and keeps the page as it was; a refusal
    // stays silent.
    void unansweredSendSaysSo_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("html page") << QStringLiteral("html") << QStringLiteral("网络异常，请重试");
        QTest::newRow("not json") << QStringLiteral("notjson") << QStringLiteral("网络异常，请重试");
        QTest::newRow("no reply map") << QStringLiteral("list") << QStringLiteral("网络异常，请重试");
        QTest::newRow("dropped connection") << QStringLiteral("drop") << QStringLiteral("网络异常，请重试");
        // The service did answer here, so no network toast is expected although the send fails as
        // in the other rows.
        QTest::newRow("refused") << QStringLiteral("refused") << QString();
    }
    void unansweredSendSaysSo()
    {
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        service.reset();
        DJson rule{{"path", "qmr_feedback"}};
        // Each row sets one key of the rule: a dropped connection, a refusing body code, or the
        // name of a malformed reply.
        if (reply == QLatin1String("drop"))
            rule["drop"] = true;
        else if (reply == QLatin1String("refused"))
            rule["bodyCode"] = 1;
        else
            rule["malformed"] = reply.toStdString();
        service.script(rule);
        // Starts from an empty toast, so the refused row's empty expectation shows that the send
        // raised none.
        OverlayManager::instance()->showToast(QString());

        auto s = std::make_shared<fakes::Feedback>();
        s->onLeave = [this] { ++leaves; };
        FeedbackPageState page(contextWith(s), nullptr);
        page.applyArguments({{"id", 17}});
        page.setDescription(QStringLiteral("题干缺图"));
        QVERIFY(!testsupport::awaitTask(page.sendFeedback()));
        QCOMPARE(OverlayManager::instance()->toastText(), toast);
        QCOMPARE(leaves, 0);
        QCOMPARE(page.description(), QStringLiteral("题干缺图"));
        QCOMPARE(page.moduleId(), 17);
        // The overlay must come down on the failure paths too, including the dropped connection.
        QVERIFY(!LoadingManager::pending());
    }
};

QTEST_MAIN(TstFeedback)
#include "tst_feedback.moc"
