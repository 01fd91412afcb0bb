// The question view's statistics and comments, and the error report, against the local
// service: the detail variants it answers, posting and deleting one's own comment with the
// confirmation, and the report's body and failure path.
#include "app/question/question_index_state.h"
#include "app/question/question_item_state.h"
#include "app/report/error_report_state.h"
#include "core/models/app_state.h"
#include "core/net/webapi.h"
#include "core/ui/loading_manager.h"
#include "devservice_process.h"
#include "fake_seams.h"
#include "page_home.h"
#include "await_task.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// Drives the question view's discussion and the error report against a local service process, then
// checks both what the user would see and what the service recorded. Each test starts with the
// service reset, a new PageTestHome and user 10001 signed in. A typical test scripts a reply,
// opens a question through openRecite() or builds an ErrorReportState, waits with the QTRY macros
// and reads the request back with lastBody(). The item state points into the run, and the run uses
// the home's fakes, so they are released in that order. The two picture tests replace sending and
// picking with fakes.
class TstDiscussionService : public QObject
{
    Q_OBJECT
    DevServiceProcess m_dev;
    // Owns the temporary folder and the fakes the runs write to, so it is the last to be released.
    std::unique_ptr<PageTestHome> home;
    std::unique_ptr<QuestionHandler> run;
    // Holds plain pointers to the run and the preferences, and owns the discussion that
    // openRecite() returns.
    std::unique_ptr<QuestionItemState> item;
    std::unique_ptr<Preferences> prefs;
    // The context for the item state, with the user's own counts faked. Most report tests ask for
    // a standard context of their own instead.
    std::shared_ptr<AppContext> context;

    // Sets both sides of a login: the token tells the service who is asking, and the user info
    // tells the application. Changing only one would make them disagree about whose comment is
    // whose. A reply without a token stores an empty string.
    void signIn(qint64 userId)
    {
        Json reply = m_dev.control(QStringLiteral("POST"), QStringLiteral("/__dev/login"), Json{{"userId", userId}});
        Preferences::shared().setString(QStringLiteral("apiToken"), QString::fromStdString(reply.value("token", std::string())));
        UserInfoData u;
        u.userId = userId;
        AppState::instance().setUserInfo(u);
    }

    // Opens a run of one question in recite mode, which makes the discussion load at once, and
    // returns that discussion. The pointer dies with the item. When called a second time in a
    // test, item and run must be reset first, as the old item would otherwise point at a run that
    // is replaced here.
    QuestionDiscussion *openRecite(qint64 dataId)
    {
        // The question's own id is 1 and differs from the data id on purpose, so a request that
        // carries the wrong one shows up.
        QuestionListData q = question(1, QStringLiteral("A"), 4, dataId);
        run = home->makeRun(header(2), {QuestionGroupData(QuestionType::Single, {q})});
        prefs = std::make_unique<Preferences>(home->dir.filePath(QStringLiteral("p.json")));
        item = std::make_unique<QuestionItemState>(context);
        item->setPreferences(prefs.get());
        item->setHandler(run.get());
        // No QML engine creates this item, so the call the engine makes after setting the
        // properties is made by hand, after preferences and handler are in place.
        item->componentComplete();
        run->setIsRecite(true);
        return item->discussion();
    }

    // The body of the newest request to the path. It is null when none was made or when the
    // request has no body, so a comparison then fails with a readable message.
    Json lastBody(const QString &path)
    {
        Json all = m_dev.requestsTo(path);
        return all.empty() ? Json() : Json::parse(all.back().value("body", std::string("null")));
    }

private slots:
    // The address is only known once the service runs, and it must be set before the first
    // request. The short retry delay keeps the failure cases quick.
    void initTestCase()
    {
        QVERIFY(m_dev.start());
        qputenv("QUORVEL_SERVICE_URL", m_dev.baseUrl().toUtf8());
        WebApi::timing().retryDelayMs = 10;
    }
    // Runs before each data row as well as each plain test. The login comes after the home is
    // made, because the home's constructor resets the shared preferences and would drop the token.
    void init()
    {
        m_dev.reset();
        home = std::make_unique<PageTestHome>();
        signIn(10001);
        // The real service; the user's own counts need a snapshot, so none are stored here.
        auto discussion = std::make_shared<fakes::Discussion>();
        discussion->onOwnCounts = [](qint64) -> QCoro::Task<std::optional<AnswerCount>> { co_return std::nullopt; };
        context = AppContext::standard();
        context->discussion = discussion;
    }
    // Runs after a failed test too. The item goes before the run it points to, and the home with
    // its folder goes last. The loading depth and the user info belong to the process, so they are
    // cleared here or the next test would inherit them.
    void cleanup()
    {
        item.reset();
        run.reset();
        context.reset();
        LoadingManager::reset();
        AppState::instance().setUserInfo(std::nullopt);
        home.reset();
    }

    // Each row names a reply variant of the service with the total and the number of comments the
    // view should then show.
    void detailVariants_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("allAnswers");
        QTest::addColumn<int>("comments");
        // Data id 5: counts 20 + 5*37 % 480 = 205, success 205 * (55 + 65 % 40) / 100 = 164.
        QTest::newRow("normal") << "normal" << "205次" << 2;
        QTest::newRow("figures as texts") << "text-figures" << "205次" << 2;
        // A refusal, empty data and a server error all end the same way for the user: zero
        // answers, no comments and no endless loading.
        QTest::newRow("code not 0") << "code" << "0次" << 0;
        QTest::newRow("data null") << "null-data" << "0次" << 0;
        QTest::newRow("HTTP 500") << "http500" << "0次" << 0;
        QTest::newRow("comment with the model's defaults") << "defaults" << "205次" << 1;
    }
    void detailVariants()
    {
        QFETCH(QString, variant);
        QFETCH(QString, allAnswers);
        QFETCH(int, comments);
        // The variant is set before the question is opened, since opening it sends the request.
        m_dev.control(QStringLiteral("POST"), QStringLiteral("/__dev/detail"), Json{{"questionId", 5}, {"variant", variant.toStdString()}});
        QuestionDiscussion *d = openRecite(5);
        QTRY_VERIFY(!d->loading());
        QTRY_COMPARE(d->allAnswers(), allAnswers);
        QCOMPARE(d->comments()->rows().size(), comments);
        // The id sent is the data id 5, not the question's id 1. It is compared as a string
        // because it travels in the query.
        Json q = m_dev.requestsTo(QStringLiteral("qmr_question_detail")).back()["query"];
        QCOMPARE(q.value("questionId", std::string()), std::string("5"));
        if (variant == QLatin1String("normal")) {
            // The model passes markup on unchanged, in names as in messages. The first comment is
            // not by user 10001, so it must not be marked as own.
            const auto &rows = d->comments()->rows();
            QCOMPARE(rows.at(1).nickname, QStringLiteral("<b>李工</b>")); // names stay text
            QVERIFY(rows.at(1).message.contains(QLatin1String("<img")));
            QCOMPARE(rows.at(1).province, QStringLiteral("广东"));
            QVERIFY(!rows.at(0).own);
        }
        if (variant == QLatin1String("defaults")) {
            const auto &row = d->comments()->rows().at(0);
            QCOMPARE(row.nickname, QStringLiteral("匿名用户"));
            QCOMPARE(row.province, QStringLiteral("全国"));
            QCOMPARE(row.time, QString());
        }
    }

    // A reply of 2,500 comments (about 7.8 MB), the first one 60,000 characters long: every
    // comment is a row, long messages are cut until their row is expanded.
    void longReply()
    {
        m_dev.control(QStringLiteral("POST"), QStringLiteral("/__dev/detail"), Json{{"questionId", 9}, {"variant", "long"}});
        QuestionDiscussion *d = openRecite(9);
        // Receiving and parsing this much can outlast the usual five seconds of QTRY.
        QTRY_VERIFY_WITH_TIMEOUT(!d->loading(), 20000);
        CommentListModel *m = d->comments();
        QTRY_COMPARE(m->rowCount(), 2500);
        const QModelIndex first = m->index(0);
        // The row keeps the whole message; the cut is only made when the view asks for
        // MessageRole.
        QCOMPARE(m->rows().at(0).message.size(), 60000);
        const QString shown = m->data(first, CommentListModel::MessageRole).toString();
        // The limit plus one character for the ellipsis.
        QCOMPARE(shown.size(), CommentListModel::cutChars + 1);
        QVERIFY(shown.endsWith(QStringLiteral("…")));
        QVERIFY(m->data(first, CommentListModel::CutRole).toBool());
        m->toggleExpanded(0);
        QCOMPARE(m->data(first, CommentListModel::MessageRole).toString().size(), 60000);
        // Expanding row 0 leaves other rows cut. The name checked next belongs to the last
        // comment, so the end of the reply has arrived and in its place.
        QCOMPARE(m->data(m->index(2499), CommentListModel::MessageRole).toString().size(), CommentListModel::cutChars + 1);
        QCOMPARE(m->rows().at(2499).nickname, QStringLiteral("考友2500"));
    }

    void slowReplyShowsPlaceholders()
    {
        // Only the first request is delayed, long enough for the loading state to be seen.
        m_dev.script(Json{{"path", "qmr_question_detail"}, {"delayMs", 300}, {"times", 1}});
        QuestionDiscussion *d = openRecite(6);
        // Checked without a wait: the state has to be set as soon as recite mode starts the
        // request, or the view would flash as empty.
        QVERIFY(d->loading());
        QTRY_VERIFY(!d->loading());
        // A slow reply must not lead to a second request.
        QCOMPARE(m_dev.requestsTo(QStringLiteral("qmr_question_detail")).size(), size_t(1));
    }

    void postAndDeleteOwnComment()
    {
        QuestionDiscussion *d = openRecite(8); // no seeded comments
        QTRY_VERIFY(!d->loading());
        QVERIFY(d->empty());
        // The tags must reach the service and come back exactly as typed.
        d->setInput(QStringLiteral("<i>流水施工</i>要点"));
        d->submitComment();
        QTRY_COMPARE(d->comments()->rows().size(), 1);
        // A copy, because its id is needed further down, after the model it came from has been
        // destroyed with the item.
        const CommentListModel::Row mine = d->comments()->rows().at(0);
        QVERIFY(mine.own);
        QCOMPARE(mine.message, QStringLiteral("<i>流水施工</i>要点"));
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("评论成功"));
        // The comment is filed under the data id of the question.
        QCOMPARE(lastBody(QStringLiteral("qmr_com_v2"))["belongValue"], Json(8));

        // The service keeps it: a new run shows it first.
        item.reset();
        run.reset();
        d = openRecite(8);
        QTRY_COMPARE(d->comments()->rows().size(), 1);
        QVERIFY(d->comments()->rows().at(0).own);

        // "删除" asks first; "取消" keeps it.
        d->deleteComment(mine.id);
        QTRY_VERIFY(OverlayManager::instance()->isOpen(QStringLiteral("comment_delet_confirm")));
        OverlayManager::instance()->closeDialog(QStringLiteral("comment_delet_confirm"), false);
        // The state stays busy while the question is open, so the end of busy means the answer has
        // been handled and the checks below are not too early.
        QTRY_VERIFY(!d->busy());
        QVERIFY(m_dev.requestsTo(QStringLiteral("qmr_com_v2_delete")).empty());
        QCOMPARE(d->comments()->rows().size(), 1);
        // "确认" deletes it.
        d->deleteComment(mine.id);
        QTRY_VERIFY(OverlayManager::instance()->isOpen(QStringLiteral("comment_delet_confirm")));
        OverlayManager::instance()->closeDialog(QStringLiteral("comment_delet_confirm"), true);
        // The list empties only after the service has answered, hence the wait; after that the
        // request can be read back.
        QTRY_VERIFY(d->empty());
        QCOMPARE(lastBody(QStringLiteral("qmr_com_v2_delete"))["commentId"], Json(mine.id));

        // Someone else's comment is refused by the service: it stays.
        signIn(10002);
        item.reset();
        run.reset();
        d = openRecite(9);
        QTRY_COMPARE(d->comments()->rows().size(), 2);
        QVERIFY(!d->comments()->rows().at(0).own && !d->comments()->rows().at(1).own);
    }

    // A comment post that gets no reply map back (a page from a proxy, a body that is no JSON,
    // a dropped connection) shows the failure toast and keeps the typed text; a refusal stays
    // silent.
    void unansweredCommentSaysSo_data()
    {
        // The first column picks the rule given to the service, the second the toast expected. An
        // empty toast stands for silence.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("html page") << QStringLiteral("html") << QStringLiteral("网络异常，请重试");
        QTest::newRow("not json") << QStringLiteral("notjson") << QStringLiteral("网络异常，请重试");
        QTest::newRow("dropped connection") << QStringLiteral("drop") << QStringLiteral("网络异常，请重试");
        QTest::newRow("refused") << QStringLiteral("refused") << QString();
    }
    void unansweredCommentSaysSo()
    {
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        // Dropping and refusing have keys of their own; other names are passed on as the kind of
        // malformed body, so a further kind needs only a data row. The rule names the posting
        // path, so the details still load normally.
        Json rule{{"path", "qmr_com_v2"}};
        if (reply == QLatin1String("drop"))
            rule["drop"] = true;
        else if (reply == QLatin1String("refused"))
            rule["bodyCode"] = 1;
        else
            rule["malformed"] = reply.toStdString();
        m_dev.script(rule);
        QuestionDiscussion *d = openRecite(8); // no seeded comments
        QTRY_VERIFY(!d->loading());
        // Blanks the last toast. Without this a leftover text could pass for the failure toast, or
        // break the row that expects none.
        OverlayManager::instance()->showToast(QString());
        d->setInput(QStringLiteral("流水施工要点"));
        d->submitComment();
        // Must hold directly after the call, before the reply; otherwise the wait below would pass
        // at once without waiting for anything.
        QVERIFY(d->busy());
        QTRY_VERIFY(!d->busy());
        QCOMPARE(OverlayManager::instance()->toastText(), toast);
        QVERIFY(d->comments()->rows().isEmpty());
        // Holds for the refusal too: the text is kept whenever the comment was not accepted.
        QCOMPARE(d->input(), QStringLiteral("流水施工要点"));
    }

    // Follows a full report from the chosen type, text and pictures to the JSON the service
    // received.
    void errorReportBody()
    {
        // The contents are not real pictures, just bytes with a known encoding: "PNGDATA" becomes
        // UE5HREFUQQ== and three 0xFF bytes become four slashes, which also proves the standard
        // base64 alphabet.
        QFile a(home->dir.filePath(QStringLiteral("a.png")));
        QFile b(home->dir.filePath(QStringLiteral("b.heic.jpg")));
        QVERIFY(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
        a.write("PNGDATA");
        b.write(QByteArray(3, '\xff'));
        a.close();
        b.close();
        ErrorReportState report(AppContext::standard());
        report.setQuestionId(4321);
        // A type is already chosen before the user touches anything.
        QCOMPARE(report.chosenLabel(), QStringLiteral("题干有误"));
        // Choosing the same type twice keeps it; a second tap does not clear it.
        report.choose(2);
        report.choose(2);
        QCOMPARE(report.chosenId(), 2);
        // Text over the 200 shown in the counter is neither cut here nor in the body: all 230
        // characters are expected below.
        report.setDescription(QString(230, QChar(0x9898)));
        QCOMPARE(report.counterText(), QStringLiteral("230/200字"));
        QVERIFY(report.appendPicture(a.fileName()));
        QVERIFY(report.appendPicture(b.fileName()));
        QVERIFY(testsupport::awaitTask(report.send()));
        Json body = lastBody(QStringLiteral("qmr_feedback"));
        QCOMPARE(body["message"], Json(("问题ID[4321]:" + QString(230, QChar(0x9898))).toStdString()));
        QCOMPARE(body["type"], Json("答案有误"));
        // Pictures are joined by a bar in the order they were added, and each gets the JPEG
        // prefix, even the one named .png.
        QCOMPARE(body["images"], Json("data:image/jpeg;base64,UE5HREFUQQ==|data:image/jpeg;base64,////"));
        QVERIFY(body["contact"].is_null());
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("您的问题已反馈"));
        // The loading display opened for sending has been closed again.
        QCOMPARE(LoadingManager::depth(), 0);
    }

    // Sending with nothing filled in is allowed: the first type is used, the message is just the
    // prefix with the question id, and the pictures are an empty string, not null.
    void errorReportRightAway()
    {
        ErrorReportState report(AppContext::standard());
        report.setQuestionId(7);
        QVERIFY(testsupport::awaitTask(report.send()));
        Json body = lastBody(QStringLiteral("qmr_feedback"));
        QCOMPARE(body["message"], Json("问题ID[7]:"));
        QCOMPARE(body["type"], Json("题干有误"));
        QCOMPARE(body["images"], Json(""));
    }

    void errorReportFailureKeepsTheDialog()
    {
        // Opens the dialog and gives a task that finishes only when the dialog closes; it is kept
        // and awaited at the end.
        auto shown = ErrorReportState::show(*OverlayManager::instance(), 99);
        QVERIFY(OverlayManager::instance()->isOpen(ErrorReportState::tag));
        const int dialogId = OverlayManager::instance()->newestDialogId(ErrorReportState::tag);
        ErrorReportState report(AppContext::standard());
        report.setQuestionId(99);
        // No QML builds the dialog here, so the state is tied to it by hand. This id is what lets
        // send() close it.
        report.setDialogId(dialogId);
        report.setDescription(QStringLiteral("图片看不清"));
        OverlayManager::instance()->showToast(QString());
        // Refuses one request only, so the second attempt below gets a normal answer.
        m_dev.script(Json{{"path", "qmr_feedback"}, {"bodyCode", 1}, {"times", 1}});
        QVERIFY(!testsupport::awaitTask(report.send()));
        // After a refusal the dialog, the typed text and the loading depth must be such that the
        // user can simply send again.
        QVERIFY(OverlayManager::instance()->isOpen(ErrorReportState::tag));
        QCOMPARE(report.description(), QStringLiteral("图片看不清"));
        QCOMPARE(OverlayManager::instance()->toastText(), QString());
        QCOMPARE(LoadingManager::depth(), 0);
        // Sent again, it goes through and closes the dialog.
        QVERIFY(testsupport::awaitTask(report.send()));
        QVERIFY(!OverlayManager::instance()->isOpen(ErrorReportState::tag));
        // The task ends with the dialog, and its result is false even though the report was sent.
        QCOMPARE(testsupport::awaitTask(std::move(shown)), false);
    }

    // From the question page's report action to the service: the dialog that the overlay host
    // creates reports the question shown.
    void errorReportFromTheQuestionPage()
    {
        // Declared before the window, so the window and its items are destroyed first.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        AppContext::attach(&engine, AppContext::standard());
        QQmlComponent c(&engine);
        c.setData(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: 1024; height: 768; visible: true
    Item {
        width: 1200; height: parent.height * 1200 / parent.width
        scale: parent.width / 1200; transformOrigin: Item.TopLeft
        OverlayHost { anchors.fill: parent }
    }
})", QUrl(QStringLiteral("qrc:/report_scene.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(c.create()));
        QVERIFY2(window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Two questions with the second one selected: a dialog that took the first question would
        // report 4321 and fail the check on 4322.
        run = home->makeRun(header(2), {QuestionGroupData(QuestionType::Single, {question(4321, QStringLiteral("A")),
                                                                             question(4322, QStringLiteral("B"))})});
        QuestionIndexState page(AppContext::standard());
        page.setHandler(run.get());
        run->setCurrentIndex(1);
        page.reportError();
        // Depth-first search of the visual tree for an item whose "report" property holds the
        // state; items without it give null. It needs a named std::function so that it can call
        // itself.
        std::function<ErrorReportState *(QQuickItem *)> findReport = [&](QQuickItem *item) -> ErrorReportState * {
            if (auto *r = item->property("report").value<ErrorReportState *>())
                return r;
            for (QQuickItem *child : item->childItems())
                if (ErrorReportState *r = findReport(child))
                    return r;
            return nullptr;
        };
        ErrorReportState *report = nullptr;
        // The host builds the dialog some time after reportError(), so the search is repeated
        // until it succeeds. The extra parentheses mark the assignment as intended.
        QTRY_VERIFY((report = findReport(window->contentItem())));
        QCOMPARE(report->questionId(), 4322);
        report->setDescription(QStringLiteral("答案应为C"));
        QVERIFY(testsupport::awaitTask(report->send()));
        QCOMPARE(lastBody(QStringLiteral("qmr_feedback"))["message"], Json("问题ID[4322]:答案应为C"));
        QTRY_VERIFY(!OverlayManager::instance()->isOpen(ErrorReportState::tag));
    }

    // Covers cancelling, the size limit, the limit of five and a file that changes later, with a
    // picker that returns whatever next holds.
    void errorReportPictures()
    {
        // Counts how often the picker was opened, which tells a refused file from a picker that
        // never opened. An empty next acts as a cancel.
        int picks = 0;
        QString next;
        auto reports = std::make_shared<fakes::ErrorReports>();
        reports->onSend = [](Json, QString, std::optional<qint64>, QString) -> QCoro::Task<bool> { co_return true; };
        reports->onPick = [&]() -> QCoro::Task<std::optional<QString>> {
            ++picks;
            std::optional<QString> path = next.isEmpty() ? std::nullopt : std::optional<QString>(next);
            co_return path;
        };
        // The fake goes in before the report state is made from the context.
        context->errorReports = reports;
        ErrorReportState report(context);
        QFile small(home->dir.filePath(QStringLiteral("s.jpg")));
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write("x");
        small.close();
        QFile big(home->dir.filePath(QStringLiteral("big.jpg")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over the limit, and not a decodable picture, so no smaller copy can be made of
        // it and it is refused with the toast.
        big.resize(ErrorReportState::kMaxPictureBytes + 1);
        big.close();

        report.addPicture(); // cancelled: nothing
        QTRY_COMPARE(picks, 1);
        QCOMPARE(report.pictures().size(), 0);
        next = big.fileName();
        report.addPicture();
        QTRY_COMPARE(picks, 2);
        QCOMPARE(report.pictures().size(), 0);
        QCOMPARE(OverlayManager::instance()->toastText(), ErrorReportState::tooLargeToast);
        next = small.fileName();
        // The same file may be attached more than once; after the fifth the report is full.
        for (int i = 0; i < 5; ++i) {
            report.addPicture();
            QTRY_COMPARE(report.pictures().size(), i + 1);
        }
        QVERIFY(!report.canAddPicture());
        report.addPicture();
        // One cancel, one file too large and five accepted make 7. The press just before adds
        // nothing to the count: a full report does not open the picker.
        QCOMPARE(picks, 7);
        report.removePicture(2);
        QVERIFY(report.canAddPicture());
        // A file that grew over the limit after it was picked is refused at sending.
        report.appendPicture(small.fileName());
        // The path is taken from the report, because that is the file send() will read.
        QFile grown(report.pictures().last());
        QVERIFY(grown.open(QIODevice::ReadWrite));
        grown.resize(ErrorReportState::kMaxPictureBytes + 10);
        grown.close();
        // The fake sender would return true, so the false must come from the size check made
        // before it is called.
        QVERIFY(!testsupport::awaitTask(report.send()));
        QCOMPARE(OverlayManager::instance()->toastText(), ErrorReportState::tooLargeToast);
    }

    // A photo over the limit (noise: it hardly compresses) is attached as a smaller JPEG copy
    // that is sent; the file picked stays as it was.
    void errorReportShrinksLargePhotos()
    {
        // 1800 x 1400 pixels at three bytes are about 7.5 MB, which noise keeps nearly whole in a
        // PNG.
        QImage noise(1800, 1400, QImage::Format_RGB32);
        // A fixed start value gives the same picture on each run. The unsigned product wraps
        // around by definition, and the mask makes each pixel opaque.
        quint32 seed = 7;
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = (seed = seed * 1664525u + 1013904223u) | 0xFF000000u;
        }
        const QString photo = home->dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(noise.save(photo));
        const qint64 photoBytes = QFileInfo(photo).size();
        // Guards the test itself: if the photo fitted the limit, nothing would have to be shrunk
        // and the checks below would prove nothing.
        QVERIFY(photoBytes > ErrorReportState::kMaxPictureBytes);

        Json sent;
        auto reports = std::make_shared<fakes::ErrorReports>();
        reports->onSend = [&](Json images, QString, std::optional<qint64>, QString) -> QCoro::Task<bool> {
            sent = images;
            co_return true;
        };
        reports->onPick = [&]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(photo); };
        context->errorReports = reports;
        ErrorReportState report(context);
        report.addPicture();
        QTRY_COMPARE(report.pictures().size(), 1);
        // The report must hold another path than the one picked, as the user's own file may not be
        // written to.
        const QString copy = report.pictures().first();
        QVERIFY(copy != photo);
        QVERIFY(QFileInfo(copy).size() <= ErrorReportState::kMaxPictureBytes);
        QImageReader reader(copy);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QSize size = reader.size();
        // Compares the two shapes without division and allows two pixels of height for rounding:
        // 900x700 differs by 0, 900x702 by 3600 and just passes, 900x703 by 5400 and fails.
        QVERIFY(size.width() <= 1800 && qAbs(size.width() * 1400 - size.height() * 1800) <= 1800 * 2); // same shape
        QCOMPARE(QFileInfo(photo).size(), photoBytes);

        report.choose(2);
        report.setDescription(QStringLiteral("图片不清楚"));
        QVERIFY(testsupport::awaitTask(report.send()));
        // Searches the dumped JSON, so the check does not depend on how the pictures are arranged
        // in it.
        QVERIFY(sent.dump().find("data:image/jpeg;base64,") != std::string::npos);
    }
};

// The class is defined in this .cpp, so its moc output has to be included below; without it the
// slots would not be found and the build would fail.
QTEST_MAIN(TstDiscussionService)
#include "tst_discussion_service.moc"
