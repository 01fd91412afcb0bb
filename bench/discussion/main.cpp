// A long question-detail reply under an open question page: the local service answers `count`
// comments (2500 by default, about 7.8 MB, the first one 60,000 characters); timed from the
// page's request to the first frame that shows the comment list, with the resident memory
// after it.
#include "app/kit/kit_theme.h"
#include "bench_page.h"
#include "app/question/question_discussion.h"
#include "app/startup/app_seams.h"
#include "core/models/app_state.h"
#include "core/net/webapi.h"
#include "devservice_process.h"
#include "page_home.h"
#include "view_harness.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// A statically linked QML plugin must be named at global scope. Without this its types are not
// registered when the page is loaded.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

// The service's own answers, with no stored counts of the user's answers. Notes when the decoded
// reply reaches the page: what comes before is the local service building the reply, the
// transfer and the decoding; what comes after is the page's own work.
class WithoutOwnCounts final : public DiscussionService
{
public:
    // Clock and arrived are borrowed from main's locals and must stay valid for as long as a
    // fetchDetail may still resume.
    WithoutOwnCounts(std::shared_ptr<DiscussionService> real, const QElapsedTimer *clock, qint64 *arrived)
        : m_real(std::move(real)), m_clock(clock), m_arrived(arrived)
    {
    }
    QCoro::Task<Reply> fetchDetail(qint64 dataId) override
    {
        // The time is taken only once the awaited reply is complete. A second fetch would
        // overwrite the first one's time.
        Reply reply = co_await m_real->fetchDetail(dataId);
        *m_arrived = m_clock->elapsed();
        co_return reply;
    }
    QCoro::Task<std::optional<AnswerCount>> ownCounts(qint64) override { co_return std::nullopt; }
    QCoro::Task<std::optional<CommentListData>> submit(QString message, qint64 dataId) override
    {
        // The real service's task is handed on as it is, with no await here, so the caller awaits
        // it directly.
        return m_real->submit(std::move(message), dataId);
    }
    QCoro::Task<bool> remove(qint64 commentId) override { return m_real->remove(commentId); }
    QCoro::Task<bool> confirmDelete() override { return m_real->confirmDelete(); }
    std::optional<qint64> userId() const override { return m_real->userId(); }

private:
    std::shared_ptr<DiscussionService> m_real;
    const QElapsedTimer *m_clock;
    qint64 *m_arrived;
};

} // namespace

int main(int argc, char *argv[])
{
    // Called before the application object exists, because Qt picks its platform plugin in that
    // constructor.
    benchsupport::useOffscreenPage(QUORVEL_DEV);
    QGuiApplication app(argc, argv);
    BasicThemeQml::installApplicationFont();
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 2500;

    DevServiceProcess dev;
    if (!dev.start()) {
        std::fprintf(stderr, "bench_discussion: the local service did not start\n");
        return 1;
    }
    // The address is known only after the service has started, and it has to be in place before
    // the page's objects are made.
    qputenv("QUORVEL_SERVICE_URL", dev.baseUrl().toUtf8());
    PageTestHome home;
    const Json login = dev.control(QStringLiteral("POST"), QStringLiteral("/__dev/login"), Json{{"userId", 10001}});
    Preferences::shared().setString(QStringLiteral("apiToken"), QString::fromStdString(login.value("token", std::string())));
    UserInfoData user;
    user.userId = 10001;
    AppState::instance().setUserInfo(user);
    // One id ties together the prepared reply, the request sent alone and the question on the
    // page. If they differed, the page would ask for another reply.
    constexpr qint64 dataId = 501;
    dev.control(QStringLiteral("POST"), QStringLiteral("/__dev/detail"),
                Json{{"questionId", dataId}, {"variant", "long"}, {"count", count}});

    // The service's part alone: the same reply asked for once before the timed run.
    {
        // The block's end destroys the network manager before the baseline memory is read below.
        QElapsedTimer alone;
        alone.start();
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(dev.baseUrl() + QStringLiteral("/api/qmr_question_detail?questionId=%1").arg(dataId)));
        request.setRawHeader("app-token", QByteArray::fromStdString(login.value("token", std::string())));
        QNetworkReply *reply = net.get(request);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 60000)) {
            std::fprintf(stderr, "bench_discussion: the local service did not answer within 60 s\n");
            return 1;
        }
        std::printf("the local service alone: %lld bytes in %lld ms (built, sent and received, not decoded)\n",
                    static_cast<long long>(reply->readAll().size()), static_cast<long long>(alone.elapsed()));
        delete reply;
    }

    // This baseline is only printed. The goal is judged on the whole process's memory afterwards,
    // not on the difference.
    const double before = benchsupport::residentMb();
    ViewHarness view;
    QElapsedTimer clock;
    qint64 replyMs = -1;
    // The wrapper takes the harness's current service and then replaces it. This must come before
    // the load, so that the page's fetch goes through the wrapper.
    view.context->discussion = std::make_shared<WithoutOwnCounts>(view.context->discussion, &clock, &replyMs);

    auto run = home.makeRun(QuestionDetailData(1011, false, QStringLiteral("评论"), 2),
                       {QuestionGroupData(QuestionType::Single, {question(1, QStringLiteral("A"), 4, dataId)})});
    run->setIsRecite(true);
    run->enterQuestionPage(0);
    // Started before the load, so both the reply's time and the total include loading the page
    // itself.
    clock.start();
    if (!view.load(QStringLiteral("qrc:/Quorvel/pages/QuestionIndex.qml"), 1024, 768)) {
        std::fprintf(stderr, "bench_discussion: the question page did not load\n");
        return 1;
    }
    QQuickWindow *window = view.window.get();
    QQuickItem *list = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Looked up again at each poll, since the list may not exist yet. A matching count
            // shows that the model is full, and comment0 that a row was really built for it.
            list = ViewHarness::findItem(window->contentItem(), QStringLiteral("commentList"));
            return list && list->property("count").toLongLong() == count && ViewHarness::findItem(window->contentItem(), QStringLiteral("comment0"));
        },
        60000);
    if (!shown) {
        std::fprintf(stderr, "bench_discussion: the comments did not show\n");
        return 1;
    }
    window->grabWindow(); // the frame that shows them
    // Read after the grab returns, so drawing the frame is part of the time.
    const qint64 ms = clock.elapsed();
    const double after = benchsupport::residentMb();
    int made = 0;
    // Counts the row items that exist, not the model's entries: a list that builds rows on demand
    // makes far fewer than 2500. The name prefix leaves out the list's other children.
    for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems())
        made += row->objectName().startsWith(QLatin1String("comment"));
    std::printf("%lld comments shown after %lld ms (goal < 1000 ms: %s), %d rows made\n", static_cast<long long>(count),
                static_cast<long long>(ms), ms < 1000 ? "met" : "missed", made);
    // With a total of 700 ms and a reply at 450 ms, the page's own share is printed as 250 ms.
    std::printf("  the reply reached the page after %lld ms (service, transfer, decoding); shown %lld ms after that\n",
                static_cast<long long>(replyMs), static_cast<long long>(ms - replyMs));
    std::printf("resident memory %.1f MB (before the page %.1f MB; goal < 200 MB: %s)\n", after, before,
                after < 200 ? "met" : "missed");
    // The page is destroyed before the run is left, so it cannot react to the run's closing. The
    // window and list pointers are invalid from here on.
    view.window.reset();
    run->handleback();
    // Both limits are strict: exactly 1000 ms or 200 MB is a miss. Status 1 also stands for the
    // setup failures above, which say so on stderr.
    return ms < 1000 && after < 200 ? 0 : 1;
}
