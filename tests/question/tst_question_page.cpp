// The question page: its controls per kind of run, previous/next, the countdown and the
// automatic hand-in, the pause dialog, the answer card and favourites; and one scene test
// that loads the page on a run from the sample bank and answers through the window.
#include "app/kit/avatar_image_provider.h"
#include "app/question/question_discussion.h"
#include "practice/run/run_environment.h"
#include "app/question/question_html.h"
#include "app/question/question_index_state.h"
#include "app/question/zti_paused_dialog.h"
#include "bank/query/question_queries.h"
#include "core/nav/navigator.h"
#include "core/net/app_config.h"
#include "core/sqlite.h"
#include "practice/assembly/question_database.h"
#include "fake_seams.h"
#include "model_contract.h"
#include "page_home.h"
#include "scene_items.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

QuestionGroupData group(int type, QList<QuestionListData> list) { return QuestionGroupData(type, std::move(list)); }

QList<QuestionGroupData> threeSingles()
{
    return {group(QuestionType::Single, {question(1, "A"), question(2, "B"), question(3, "C")})};
}

using SceneItems::findItem;

// Reads pictures for the avatar provider: records every address asked for and answers each
// with a small red square.
class PictureManager : public QNetworkAccessManager
{
public:
    PictureManager(QStringList *log, QObject *parent) : QNetworkAccessManager(parent), m_log(log) {}

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        m_log->append(request.url().toString());
        static const QByteArray png = [] {
            QImage red(16, 16, QImage::Format_RGB32);
            red.fill(Qt::red);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            red.save(&buffer, "PNG");
            return bytes;
        }();
        QNetworkRequest answer(request);
        answer.setUrl(QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
        return QNetworkAccessManager::createRequest(op, answer, data);
    }

private:
    QStringList *m_log;
};

} // namespace

class TstQuestionPage : public QObject
{
    Q_OBJECT
    std::unique_ptr<PageTestHome> home;
    // The favourites the page reads and writes: a small store held here.
    QSet<qint64> favourites;
    QStringList favouriteCalls;
    bool favouriteWritesFail = false;
    // The pages' context: the standard one with that store.
    std::shared_ptr<AppContext> context;

    // The question page in a 1024x768 window, its canvas scaled as the application's, on a run
    // that has entered its page; when the scene ends the window goes first, then the run.
    struct PageScene
    {
        QQmlEngine engine;
        std::unique_ptr<QQuickWindow> window;
        QPointer<QuestionHandler> run;
        QQuickItem *root() const { return window->contentItem(); }
        ~PageScene()
        {
            window.reset();
            if (run)
                run->handleback();
        }
    };
    // Shows run's page with pageContext; avatars: the managers the avatar provider reads through
    // (none: the provider the page installs itself). Callers return when it failed.
    static void openPage(PageScene &scene, QuestionHandler *run, std::shared_ptr<AppContext> pageContext,
                         AvatarImageProvider::ManagerFactory avatars = {})
    {
        scene.run = run;
        scene.engine.addImportPath(QStringLiteral("qrc:/"));
        if (avatars)
            scene.engine.addImageProvider(QStringLiteral("avatar"), new AvatarImageProvider(std::move(avatars)));
        AppContext::attach(&scene.engine, std::move(pageContext));
        QQmlComponent c(&scene.engine);
        c.setData(R"(
import QtQuick
import QtQuick.Window
Window {
    width: 1024; height: 768; visible: true
    Item {
        width: 1200; height: parent.height * 1200 / parent.width
        scale: parent.width / 1200; transformOrigin: Item.TopLeft
        Loader { objectName: "pageLoader"; anchors.fill: parent; source: "qrc:/Quorvel/pages/QuestionIndex.qml" }
    }
})", QUrl(QStringLiteral("qrc:/scene.qml")));
        scene.window.reset(qobject_cast<QQuickWindow *>(c.create()));
        QVERIFY2(scene.window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
    }

    // The page on a recite run of one question (its analysis and discussion shown) whose
    // discussion holds these comments, once the list holds them all.
    void openComments(PageScene &page, const Json &comments, AvatarImageProvider::ManagerFactory avatars = {})
    {
        auto s = std::make_shared<fakes::Discussion>();
        s->onFetchDetail = [comments](qint64) -> QCoro::Task<Reply> {
            co_return Reply::success(Json{{"statistic", {{"com", 10}, {"success", 7}}}, {"commentList", comments}});
        };
        s->onOwnCounts = [](qint64) -> QCoro::Task<std::optional<AnswerCount>> { co_return std::nullopt; };
        s->onUserId = [] { return std::optional<qint64>(); };
        auto withComments = std::make_shared<AppContext>(*context);
        withComments->discussion = s;
        auto *run = home->makeRun(header(2), {group(QuestionType::Single, {question(1, "A", 4, 501)})}).release();
        page.run = run;
        QVERIFY(run->enterQuestionPage(0));
        run->setIsRecite(true);
        openPage(page, run, withComments, std::move(avatars));
        if (QTest::currentTestFailed())
            return;
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = findItem(page.root(), "commentList")) && list->property("count").toInt() == int(comments.size()));
    }

private slots:
    void initTestCase()
    {
        auto store = std::make_shared<fakes::Favourites>();
        store->onIds = [this](qint64 category) -> QCoro::Task<QList<qint64>> {
            favouriteCalls << QStringLiteral("ids %1").arg(category);
            co_return QList<qint64>(favourites.cbegin(), favourites.cend());
        };
        store->onAdd = [this](Json question) -> QCoro::Task<void> {
            const qint64 id = question["id"].get<qint64>();
            favouriteCalls << QStringLiteral("add %1").arg(id);
            if (favouriteWritesFail)
                throw std::runtime_error("the snapshot refused the record");
            favourites.insert(id);
            co_return;
        };
        store->onRemove = [this](qint64 id) -> QCoro::Task<void> {
            favouriteCalls << QStringLiteral("remove %1").arg(id);
            if (favouriteWritesFail)
                throw std::runtime_error("the snapshot refused the record");
            favourites.remove(id);
            co_return;
        };
        context = AppContext::standard();
        context->favourites = store;
    }
    void init()
    {
        home = std::make_unique<PageTestHome>();
        favourites.clear();
        favouriteCalls.clear();
        favouriteWritesFail = false;
    }
    void cleanup()
    {
        home.reset();
        Navigator::instance()->removeAllAndShow(QStringLiteral("/login_page"));
    }

    void controlsPerRun_data()
    {
        QTest::addColumn<bool>("exam");
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<bool>("modeSwitch");
        QTest::addColumn<bool>("handIn");
        QTest::addColumn<QString>("handInText");
        QTest::addColumn<bool>("recite");
        QTest::newRow("practice") << false << false << true << true << "完成" << false;
        QTest::newRow("exam") << true << false << false << true << "交卷" << false;
        QTest::newRow("view-only") << false << true << false << false << "完成" << true;
    }
    void controlsPerRun()
    {
        QFETCH(bool, exam);
        QFETCH(bool, viewOnly);
        QFETCH(bool, modeSwitch);
        QFETCH(bool, handIn);
        QFETCH(QString, handInText);
        QFETCH(bool, recite);
        QuestionDetailData d = header(exam ? 4 : 2, exam);
        if (viewOnly)
            d.isTemp = true;
        auto run = home->makeRun(d, threeSingles());
        QuestionIndexState page(context);
        page.setHandler(run.get());
        QCOMPARE(page.showModeSwitch(), modeSwitch);
        QCOMPARE(page.showAutoSwitches(), modeSwitch);
        QCOMPARE(page.showHandIn(), handIn);
        QCOMPARE(page.handInText(), handInText);
        QCOMPARE(page.isRecite(), recite);
        QCOMPARE(page.isExam(), exam);
        page.setRecite(true); // only through the shown switch
        QCOMPARE(run->isRecite(), modeSwitch ? true : recite);
    }

    void previousNextAndTheLastQuestion()
    {
        auto run = home->makeRun(header(2), threeSingles());
        QuestionIndexState page(context);
        page.setHandler(run.get());
        QVERIFY(!page.canPrevious());
        QVERIFY(page.canNext());
        page.previous();
        QCOMPARE(run->currentIndex(), 0);
        page.next();
        page.next();
        QCOMPARE(run->currentIndex(), 2);
        QVERIFY(page.canPrevious());
        QVERIFY(!page.canNext());
        page.next();
        QCOMPARE(run->currentIndex(), 2);
        // The view's advance on the last question asks for the end of the run: questions are
        // unanswered, so the confirmation opens.
        page.advance();
        QTRY_VERIFY(OverlayManager::instance()->isOpen(QuestionHandler::submitDialogTag));
        OverlayManager::instance()->closeDialog(QuestionHandler::submitDialogTag, false); // continue
        QTRY_COMPARE(run->currentIndex(), 0); // back to the first unanswered question
    }

    void countersAndCard()
    {
        EarlierAnswers earlier;
        QuestionResultData restored(1, QuestionType::Single);
        restored.checked = QStringList{"B"};
        restored.result = false;
        restored.isHistory = true;
        earlier.insert(1, restored);
        for (bool exam : {false, true}) {
            auto run = home->makeRun(header(exam ? 4 : 2, exam), threeSingles(), earlier);
            run->resultList()[1].result = true;
            QuestionIndexState page(context);
            page.setHandler(run.get());
            QCOMPARE(page.answeredCount(), 2);
            QCOMPARE(page.unansweredCount(), 1);
            QCOMPARE(page.rightCount(), 1);
            QCOMPARE(page.wrongCount(), 1); // the restored answer counts as wrong
            const auto &items = page.answerCard()->items();
            QCOMPARE(items.size(), 3);
            QCOMPARE(items.at(0).number, QStringLiteral("1"));
            QVERIFY(items.at(0).active);
            // An exam shows answered questions alike; practice shows right and wrong.
            QCOMPARE(items.at(0).colors.background, exam ? QColor(0xFFEFF4FF) : QColor(0xFFFFEEEE));
            QCOMPARE(items.at(1).colors.background, exam ? QColor(0xFFEFF4FF) : QColor(0xFFEAFAF5));
            QCOMPARE(items.at(2).colors.background, QColor(0xFFF7F7F7));
        }
    }

    // The answer card through moves, answers and another run, under the model checker.
    void answerCardModelContract()
    {
        auto run = home->makeRun(header(2), threeSingles());
        QuestionIndexState page(context);
        ModelContract contract(page.answerCard());
        page.setHandler(run.get());
        QCOMPARE(page.answerCard()->rowCount(), 3);
        page.selectCard(2);
        QVERIFY(run->answer(0, std::nullopt, QuestionHandler::Answer{QStringList{"B"}, std::nullopt}).taken); // wrong
        page.selectCard(0);
        QVERIFY(contract.readAll());
        auto longer = home->makeRun(header(2), {group(QuestionType::Single, {question(1, "A"), question(2, "B"), question(3, "C"),
                                                                        question(4, "D"), question(5, "A")})});
        page.setHandler(longer.get());
        QCOMPARE(page.answerCard()->rowCount(), 5);
        QVERIFY(contract.readAll());
        page.setHandler(nullptr);
        QVERIFY(contract.readAll());
    }

    void cardTapMovesFavouriteAndReport()
    {
        auto run = home->makeRun(header(2), threeSingles());
        auto reports = std::make_shared<fakes::RecordingReportOpener>();
        auto reporting = std::make_shared<AppContext>(*context);
        reporting->reportOpener = reports;
        QuestionIndexState page(reporting);
        page.setHandler(run.get());
        page.selectCard(2);
        QCOMPARE(run->currentIndex(), 2);
        QVERIFY(page.answerCard()->items().at(2).active);
        QVERIFY(!page.answerCard()->items().at(0).active);
        page.toggleFavourite();
        QVERIFY(run->questionList().at(2).isCollect);
        QVERIFY(!run->questionList().at(0).isCollect);
        QVERIFY(page.isCollect());
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("收藏成功"));
        page.reportError();
        run->setCurrentIndex(1); // an arrow key or the automatic advance
        page.reportError();
        QCOMPARE(reports->opened, (QList<qint64>{3, 2}));
        QVERIFY(!page.isCollect());
        run->setCurrentIndex(2);
        page.toggleFavourite();
        QVERIFY(!run->questionList().at(2).isCollect);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("取消收藏"));
    }

    // A favourite shows amber when the run is shown and a tap removes it; a write the store
    // refuses puts the star back and says so.
    void favouritesFromTheStore_data()
    {
        QTest::addColumn<bool>("favourite");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("starAfter");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("call");
        QTest::newRow("a favourite is removed") << true << false << false << "取消收藏" << "remove 2";
        QTest::newRow("another is added") << false << false << true << "收藏成功" << "add 2";
        QTest::newRow("a failed removal puts the star back") << true << true << true << "取消收藏失败，请稍后重试"
                                                             << "remove 2";
        QTest::newRow("a failed addition takes it away") << false << true << false << "收藏失败，请稍后重试"
                                                         << "add 2";
    }
    void favouritesFromTheStore()
    {
        QFETCH(bool, favourite);
        QFETCH(bool, fails);
        if (favourite)
            favourites.insert(2);
        favouriteWritesFail = fails;
        auto run = home->makeRun(header(2), threeSingles());
        QuestionIndexState page(context);
        page.setHandler(run.get());
        QCOMPARE(favouriteCalls, QStringList{"ids 7"});
        QCOMPARE(run->questionList().at(1).isCollect, favourite);
        QVERIFY(!run->questionList().at(0).isCollect);
        run->setCurrentIndex(1);
        QCOMPARE(page.isCollect(), favourite);
        page.toggleFavourite();
        QTRY_COMPARE(favouriteCalls.size(), 2);
        QTEST(favouriteCalls.at(1), "call");
        QTEST(page.isCollect(), "starAfter");
        QTEST(OverlayManager::instance()->toastText(), "toast");
    }

    void autoAdvanceSwitchesAreStored()
    {
        auto run = home->makeRun(header(2), threeSingles());
        QuestionIndexState page(context);
        page.setHandler(run.get());
        page.setSuccessNext(true);
        page.setErrorNext(true);
        QVERIFY(page.successNext() && page.errorNext());
        Preferences::resetShared();
        SettingProvider::instance().appSetting().errorNext = false;
        const auto stored = Preferences::shared().getString(QStringLiteral("app_setting"));
        QVERIFY(stored);
        QVERIFY(stored->contains(QStringLiteral("\"errorNext\":true")));
    }

    void countdownHandsInOnce()
    {
        home->fakes.environment->setTickerPeriodMs(5);
        QuestionDetailData d = header(4, true);
        d.answerTime = 1;
        auto *run = home->makeRun(d, threeSingles()).release(); // once entered, its pages own the run
        QPointer<QuestionHandler> guard(run);
        QuestionIndexState page(context);
        page.setHandler(run);
        QCOMPARE(page.clockText(), QStringLiteral("01:00"));
        int confirms = 0;
        QObject counting; // the count lives on this stack: so must the connection
        connect(OverlayManager::instance(), &OverlayManager::dialogOpened, &counting, [&](const QString &tag) {
            confirms += tag == QStringLiteral("custom_confirm_dialog");
        });
        QVERIFY(run->enterQuestionPage(0));
        QTRY_VERIFY_WITH_TIMEOUT(guard && guard->isEnded(), 3000);
        QCOMPARE(page.clockText(), QStringLiteral("00:00"));
        QVERIFY(!guard->timer() || !guard->timer()->isActive()); // no second time-up
        QCOMPARE(confirms, 1);
        QCOMPARE(page.clockText(), QStringLiteral("00:00"));
        home->fakes.environment->setTickerPeriodMs(1000);
    }

    void pauseStopsTheClock()
    {
        home->fakes.environment->setTickerPeriodMs(5);
        QuestionDetailData d = header(4, true);
        d.answerTime = 30;
        auto *run = home->makeRun(d, threeSingles()).release();
        QuestionIndexState page(context);
        page.setHandler(run);
        QVERIFY(run->enterQuestionPage(0));
        QTRY_VERIFY(run->usedSec() >= 2);
        QVERIFY(page.clockRunning());
        page.pause();
        QVERIFY(OverlayManager::instance()->isOpen(ZtiPausedDialog::tag));
        QVERIFY(!page.clockRunning());
        const int stood = run->usedSec();
        const QString text = page.clockText();
        QVERIFY(!run->timer()->isActive());
        QCOMPARE(run->usedSec(), stood);
        QCOMPARE(page.clockText(), text);
        OverlayManager::instance()->handleBack(); // the back action does not close it
        QVERIFY(OverlayManager::instance()->isOpen(ZtiPausedDialog::tag));
        OverlayManager::instance()->closeDialog(ZtiPausedDialog::tag);
        QTRY_VERIFY(page.clockRunning());
        QCOMPARE(run->usedSec(), stood); // on from the same value
        QTRY_VERIFY(run->usedSec() > stood);
        run->handleback();
        home->fakes.environment->setTickerPeriodMs(1000);
    }

    // A picture in the stem takes its own size (the width attribute, or the picture's once it
    // has loaded; a picture wider than the column scaled down to it), and what follows the stem
    // comes right below it.
    void stemPictures_data()
    {
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<int>("width"); // 0: the column's
        QTest::addColumn<int>("height"); // -1: scaled with the column's width from 3000x600
        QTest::newRow("sized") << "width=\"480\" height=\"220\"" << 480 << 220;
        QTest::newRow("natural size") << "" << 160 << 160;
        QTest::newRow("wider than the column") << "width=\"3000\" height=\"600\"" << 0 << -1;
    }
    void stemPictures()
    {
        QFETCH(QString, sizes);
        QFETCH(int, width);
        QFETCH(int, height);
        QuestionListData plain = question(1, "A");
        QuestionListData pictured = question(2, "A");
        pictured.content = QStringLiteral("<p>第2题题干</p><p><img src=\"assets/image/%1\" %2></p>")
                               .arg(sizes.isEmpty() ? "logo_radius.png" : "update_bg.png", sizes);
        auto *run = home->makeRun(header(2), {group(QuestionType::Single, {plain, pictured})}).release();
        PageScene scene;
        scene.run = run;
        QVERIFY(run->enterQuestionPage(0));
        openPage(scene, run, context);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *root = scene.root();
        QTRY_VERIFY(findItem(root, "option0"));
        QQuickItem *stem = findItem(root, "stemText");
        const qreal textOnly = stem->height();
        QVERIFY(textOnly > 0);

        run->setCurrentIndex(1);
        QTRY_VERIFY(stem->property("text").toString().contains("<img"));
        if (height < 0) {
            width = int(stem->width());
            height = 600 * width / 3000;
        }
        // The picture's line adds the picture's height and no more (paragraph margins aside).
        QTRY_VERIFY2(stem->height() >= height + 10, qPrintable(QString::number(stem->height())));
        QVERIFY2(stem->height() <= textOnly + height + 16, qPrintable(QString::number(stem->height())));
        QVERIFY(width <= stem->width());
        QQuickItem *option = findItem(root, "option0");
        QTRY_COMPARE(qRound(option->mapToItem(stem, QPointF(0, 0)).y() - stem->height()), 16);
    }

    // 2,500 comments under the analysis: only the rows near the screen are made, and scrolled to
    // the end the page shows the last ones.
    void longCommentListMakesOnlyWhatIsShown()
    {
        Json comments = Json::array();
        for (int k = 0; k < 2500; ++k)
            comments.push_back(Json{{"id", k + 1}, {"nickname", "考友"}, {"message", "流水步距按累加数列错位相减取大差法计算。"},
                                {"created_at", "2026-12-01 08:00:00"}, {"userId", 5}});
        PageScene page;
        openComments(page, comments);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *root = page.root();
        QQuickItem *list = findItem(root, "commentList");
        auto made = [&] {
            int n = 0;
            for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems())
                n += row->objectName().startsWith(QLatin1String("comment")) && row->isVisible();
            return n;
        };
        QTRY_VERIFY(made() > 0);
        QVERIFY2(made() < 120, qPrintable(QString::number(made())));
        QVERIFY(findItem(root, "comment0"));

        auto *flick = findItem(root, "questionFlick");
        QVERIFY(flick);
        // The list's height is an estimate until its rows are made: scroll to the end again
        // until the last row is there.
        auto atTheEnd = [&] {
            flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
            return findItem(root, "comment2499") != nullptr;
        };
        QTRY_VERIFY(atTheEnd());
        QVERIFY2(made() < 120, qPrintable(QString::number(made())));
    }

    // Scrolling down through comments of many heights, with their avatars: the list follows
    // without a binding loop, and nothing outside the scrolling part of the page changes (an
    // avatar's corners once stayed behind as white squares over the controls above it and the
    // page below).
    void scrollingTheCommentsLeavesTheRestOfThePage()
    {
        const QString avatar = AppConfig::serviceHost() + QStringLiteral("/data/image/detail/avatar1.png");
        Json comments = Json::array();
        for (int k = 0; k < 120; ++k)
            comments.push_back(Json{{"id", k + 1}, {"nickname", "考友" + std::to_string(k)},
                                {"avatar", avatar.toStdString()},
                                {"message", QString(QStringLiteral("流水步距按累加数列错位相减取大差法计算。")).repeated(1 + k % 7 * 3).toStdString()},
                                {"created_at", "2026-12-01 08:00:00"}, {"userId", 5}});
        QStringList fetched;
        PageScene page;
        openComments(page, comments, [&fetched](QObject *parent) { return new PictureManager(&fetched, parent); });
        if (QTest::currentTestFailed())
            return;
        QQuickItem *root = page.root();
        auto *flick = findItem(root, "questionFlick");
        QVERIFY(flick);

        int loops = 0;
        static int *s_loops = nullptr;
        s_loops = &loops;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
            if (m.contains(QLatin1String("Binding loop detected")))
                ++*s_loops;
            if (type == QtFatalMsg)
                abort();
        });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

        const qreal dpr = page.window->devicePixelRatio();
        const QRectF area = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
        const QRect inside = QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr)
                                 .toAlignedRect()
                                 .adjusted(-2, -2, 2, 2);
        const QImage before = page.window->grabWindow();
        QPoint first;
        auto changedOutside = [&](const QImage &shot) {
            int n = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (!inside.contains(x, y) && shot.pixel(x, y) != before.pixel(x, y) && !n++)
                        first = QPoint(x, y);
            return n;
        };
        QSignalSpy frames(page.window.get(), &QQuickWindow::frameSwapped);
        const qreal step = flick->height() / 2;
        for (int i = 1; i <= 40; ++i) {
            const qreal end = flick->property("contentHeight").toReal() - flick->height();
            flick->setProperty("contentY", std::min(end, i * step));
            const qsizetype seen = frames.size();
            QTRY_VERIFY(frames.size() > seen);
            const QImage shot = page.window->grabWindow();
            const int changed = changedOutside(shot);
            if (changed && qEnvironmentVariableIsSet("QUORVEL_SHOT"))
                shot.save(qEnvironmentVariable("QUORVEL_SHOT"));
            QVERIFY2(changed == 0, qPrintable(QStringLiteral("%1 pixels outside the view changed at step %2, the first at %3,%4")
                                                  .arg(changed).arg(i).arg(first.x()).arg(first.y())));
        }
        QVERIFY(!findItem(root, "comment0")); // far down the list
        QCOMPARE(fetched.size(), 1); // the avatars were there, from one request
        QCOMPARE(loops, 0);
    }

    // The hosts an avatar may come from, and the source the view is given.
    void avatarSources_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("the service host") << "https://api.vorlanex.com/data/image/2022/09/29/man.png" << true;
        QTest::newRow("another host of the service") << "https://img.vorlanex.com/u/1.png?x=1&y=2" << true;
        QTest::newRow("a foreign host") << "https://avatars.example.net/u/1.png" << false;
        QTest::newRow("plain http to the service") << "http://api.vorlanex.com/u/1.png" << false;
        QTest::newRow("loopback while the service is not there") << "http://127.0.0.1:9/u/1.png" << false;
        QTest::newRow("a file") << "file:///etc/passwd" << false;
        QTest::newRow("a bare path") << "/data/u/1.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void avatarSources()
    {
        QFETCH(QString, address);
        QFETCH(bool, loaded);
        const QString source = AvatarImageProvider::source(address);
        QCOMPARE(!source.isEmpty(), loaded);
        if (loaded) {
            // The engine hands the provider the part after "image://avatar/"; it names the address.
            QVERIFY(source.startsWith(QLatin1String("image://avatar/")));
            const QString id = QUrl(source).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
            QCOMPARE(QUrl::fromPercentEncoding(id.toUtf8()), QUrl(address).toString(QUrl::FullyEncoded));
        }
    }

    // A comment list whose avatars point anywhere: only the service's picture is asked for and
    // arrives round, its corners clear; every other row shows its placeholder (the name's first
    // character in a circle) and asks for nothing.
    void foreignAvatarsAreNeverFetched()
    {
        // Another address than the other tests use: the engine keeps pictures it has read.
        const QString own = AppConfig::serviceHost() + QStringLiteral("/data/image/detail/avatar2.png");
        const QStringList hostile = {QStringLiteral("https://avatars.example.net/a.png"),
                                     QStringLiteral("https://api.vorlanex.com.evil.net/b.png"),
                                     QStringLiteral("http://127.0.0.1:9/c.png"),
                                     QStringLiteral("//avatars.example.net/d.png"),
                                     QStringLiteral("javascript:alert(1)")};
        Json comments = Json::array();
        for (int k = 0; k < 40; ++k)
            comments.push_back(Json{{"id", k + 1}, {"nickname", "考友"},
                                {"avatar", (k == 0 ? own : hostile.at(k % hostile.size())).toStdString()},
                                {"message", "看图"}, {"created_at", "2026-12-01 08:00:00"}, {"userId", 5}});
        QStringList fetched;
        PageScene page;
        openComments(page, comments, [&fetched](QObject *parent) { return new PictureManager(&fetched, parent); });
        if (QTest::currentTestFailed())
            return;
        QQuickItem *root = page.root();
        auto avatarOf = [&](int row) { return findItem(findItem(root, QStringLiteral("comment%1").arg(row)), "avatar"); };
        // Scrolled until the first rows are on screen.
        auto *flick = findItem(root, "questionFlick");
        const QRectF area = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
        auto onScreen = [&](int row) {
            QQuickItem *a = avatarOf(row);
            return a && area.contains(a->mapRectToScene(QRectF(0, 0, 40, 40)));
        };
        QSignalSpy frames(page.window.get(), &QQuickWindow::frameSwapped);
        for (int i = 0; i < 60 && !onScreen(5); ++i) {
            flick->setProperty("contentY", flick->property("contentY").toReal() + 100);
            const qsizetype seen = frames.size();
            QTRY_VERIFY(frames.size() > seen);
        }
        QVERIFY(onScreen(0) && onScreen(5));
        QTRY_COMPARE(avatarOf(0)->property("status").toInt(), 1); // Image.Ready
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(avatarOf(k)->property("source").toUrl(), QUrl());
        QCOMPARE(fetched, QStringList({own}));

        // On screen: the picture (red) in the circle, the bubble's white in its corner; a row
        // without its picture shows the placeholder's colour there.
        auto boxOf = [&](int row) { return avatarOf(row)->mapRectToScene(QRectF(0, 0, 40, 40)); };
        const QImage shot = page.window->grabWindow();
        const QRectF r = boxOf(0);
        const QRgb middle = shot.pixel(r.center().toPoint());
        const QRgb corner = shot.pixel(QPointF(r.left() + 1, r.top() + 1).toPoint());
        const QRectF p = boxOf(1);
        const QRgb placeholder = shot.pixel(QPointF(p.left() + p.width() * 0.15, p.center().y()).toPoint());
        QVERIFY2(qRed(middle) > 200 && qGreen(middle) < 60, qPrintable(QString::number(middle, 16)));
        QVERIFY2(qRed(corner) > 230 && qGreen(corner) > 230 && qBlue(corner) > 230, qPrintable(QString::number(corner, 16)));
        QVERIFY2(qAbs(qRed(placeholder) - 0xB8) < 24 && qAbs(qBlue(placeholder) - 0xDC) < 24,
                 qPrintable(QString::number(placeholder, 16)));
    }

    // The page in a window on a run of the sample bank: tap, read, move on.
    void sceneOnSampleBank()
    {
        SqliteDatabase bank(QDir(qEnvironmentVariable("QUORVEL_BUILD_DIR")).filePath("samples/questions_101.db"),
                            SqliteDatabase::Mode::ReadOnly);
        QList<QuestionListData> questions = QuestionQueries::getByCategoryId(bank, 1011);
        QList<QuestionListData> singles;
        for (const QuestionListData &q : questions)
            if (q.type == QuestionType::Single && singles.size() < 3)
                singles.append(q);
        QCOMPARE(singles.size(), 3);
        auto *run = home->makeRun(header(2), QuestionDatabase::groupByType(singles, true)).release();
        PageScene scene;
        scene.run = run;
        QVERIFY(run->enterQuestionPage(0));
        openPage(scene, run, context);
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = scene.window.get();
        QQuickItem *root = scene.root();
        auto click = [&](const QString &name) {
            QQuickItem *item = findItem(root, name);
            QVERIFY2(item && item->isVisible(), qPrintable(name));
            SCENE_TAP(window, item, name);
        };

        QTRY_VERIFY(findItem(root, "option0"));
        // On the first question "上一题" is shown disabled and takes no tap.
        QQuickItem *previous = findItem(root, "previousButton");
        QVERIFY(!previous->isEnabled());
        QVERIFY(previous->opacity() < 0.5);
        QVERIFY(findItem(root, "nextButton")->isEnabled());
        auto *stem = findItem(root, "stemText");
        QCOMPARE(stem->property("text").toString(),
                 QuestionHtml::prepare(run->questionList().at(0).content.value_or(QString())));
        QVERIFY(!stem->property("text").toString().isEmpty());
        // Tap a wrong option: the result is stored, the row turns red, the right one green.
        const QStringList right = run->resultList().at(0).rightList;
        int wrongRow = 0, rightRow = 0;
        for (int i = 0; i < run->questionList().at(0).optionList.size(); ++i) {
            const QString letter = run->questionList().at(0).optionList.at(i).seq.value_or(QString());
            (right.contains(letter) ? rightRow : wrongRow) = i;
        }
        click(QStringLiteral("option%1").arg(wrongRow));
        QTRY_COMPARE(run->resultList().at(0).result, std::optional<bool>(false));
        auto badgeOf = [&](int row) {
            return findItem(findItem(root, QStringLiteral("option%1").arg(row)), "badge")->property("color").value<QColor>();
        };
        QTRY_COMPARE(badgeOf(wrongRow), QColor(0xFFFF3741));
        QCOMPARE(badgeOf(rightRow), QColor(0xFF36D19D));
        QTRY_COMPARE(findItem(root, "wrongCounter")->property("text").toString(), QStringLiteral("答错：1"));
        QVERIFY(findItem(root, "analysisPanel")->isVisible());
        QCOMPARE(home->sink.types(), QStringList({"add_result"}));

        click(QStringLiteral("nextButton"));
        QTRY_COMPARE(run->currentIndex(), 1);
        QTRY_COMPARE(badgeOf(0), QColor(0xFFF7F7F7)); // the next question is fresh
        window->requestActivate();
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(run->currentIndex(), 2);
        click(QStringLiteral("cardItem0"));
        QTRY_COMPARE(run->currentIndex(), 0);
        click(QStringLiteral("reciteSegment"));
        QTRY_VERIFY(run->isRecite());
    }
};

QTEST_MAIN(TstQuestionPage)
#include "tst_question_page.moc"
