// A mock-paper reply far longer than the page shows: the local service answers `papers` papers
// (47,094 by default, 40 % of them current); timed from the page's creation to the first frame
// that shows its cards, with the resident memory and the number of cards made then; several runs,
// judged by the median run (and the highest memory), with a verdict on the RESULT line and in the
// exit status (1 on a miss).
//
//   bench_secret [papers] [runs]
#include "store_fixture.h"

#include "app/controllers/app_controller.h"
#include "app/kit/kit_theme.h"
#include "bench_page.h"
#include "catalogue/papers/secret_papers.h"
#include "core/models/app_state.h"
#include "devservice_process.h"
#include "fake_seams.h"
#include "scene_items.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

int cardsIn(QQuickItem *root)
{
    int n = root->objectName().startsWith(QLatin1String("currentCard")) || root->objectName().startsWith(QLatin1String("pastCard"));
    for (QQuickItem *child : root->childItems())
        n += cardsIn(child);
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    benchsupport::useOffscreenPage(QUORVEL_DEV);
    QGuiApplication app(argc, argv);
    BasicThemeQml::installApplicationFont();
    const int papers = argc > 1 ? QByteArray(argv[1]).toInt() : 47094;
    const int runs = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;

    DevServiceProcess dev;
    if (!dev.start()) {
        std::fprintf(stderr, "bench_secret: the local service did not start\n");
        return 1;
    }
    qputenv("QUORVEL_SERVICE_URL", dev.baseUrl().toUtf8());
    const int current = papers * 2 / 5;
    dev.control(QStringLiteral("POST"), QStringLiteral("/__dev/secret/many"), Json{{"current", current}, {"past", papers - current}});

    // The service's part alone: the same reply asked for once before the timed run.
    QByteArray body;
    {
        QElapsedTimer alone;
        alone.start();
        QNetworkAccessManager net;
        QNetworkReply *reply = net.get(QNetworkRequest(QUrl(dev.baseUrl() + QStringLiteral("/api/qmr_secret_paper?categoryId=1011"))));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 60000)) {
            std::fprintf(stderr, "bench_secret: the local service did not answer within 60 s\n");
            return 1;
        }
        body = reply->readAll();
        std::printf("the local service alone: %lld bytes in %lld ms (built, sent and received, not decoded)\n",
                    static_cast<long long>(body.size()), static_cast<long long>(alone.elapsed()));
        delete reply;
    }

    AppController::install(AccountWiring::standard());
    testsupport::StoreWorld world;
    world.category = 1011;
    CategoryListData category;
    category.id = 1011;
    category.name = QStringLiteral("实务");
    category.enableSecret = true;
    ExamListData exam;
    exam.id = 101;
    exam.title = QStringLiteral("一级建造师（建筑工程）");
    exam.cats = {category};
    AppState::instance().setCurrExam(exam);
    AppState::instance().setCurrCategoryList(exam.cats);
    AppState::instance().setCurrCategoryId(1011);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto context = AppContext::standard();
    auto examDate = std::make_shared<fakes::FixedExamDate>();
    examDate->date = QDateTime(QDate::currentDate().addDays(30), QTime(0, 0));
    context->examDates = examDate;
    AppContext::attach(&engine, context);

    // Several runs, each a new page on a new window; judged by the median run's time and by the
    // highest memory any run reached.
    const double before = benchsupport::residentMb();
    QList<double> runMs;
    double peak = 0, after = 0;
    int cards = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Window\nimport Quorvel\n"
                  "Window { width: 1024; height: 768; visible: true\n"
                  "  ScaledCanvas { SecretIndex { anchors.fill: parent }\n OverlayHost {} } }",
                  QUrl(QStringLiteral("qrc:/Quorvel/bench_secret.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(c.create()));
        if (!window) {
            std::fprintf(stderr, "bench_secret: the page did not load: %s\n", qPrintable(c.errorString()));
            return 1;
        }
        const bool shown = QTest::qWaitFor(
            [&] {
                peak = std::max(peak, benchsupport::residentMb());
                return SceneItems::findVisible(window->contentItem(), QStringLiteral("currentCard0")) != nullptr;
            },
            120000);
        if (!shown) {
            std::fprintf(stderr, "bench_secret: no card showed within 120 s\n");
            return 1;
        }
        window->grabWindow(); // the frame that shows them
        const qint64 ms = clock.elapsed();
        after = benchsupport::residentMb();
        peak = std::max(peak, after);
        cards = cardsIn(window->contentItem());
        runMs << double(ms);
        std::printf("run %d: %d mock papers, the first cards shown after %lld ms, %d cards made, resident memory %.1f MB\n",
                    run + 1, papers, static_cast<long long>(ms), cards, after);
    }
    std::sort(runMs.begin(), runMs.end());
    const double medianMs = runMs.size() % 2 ? runMs[runMs.size() / 2]
                                             : (runMs[runMs.size() / 2 - 1] + runMs[runMs.size() / 2]) / 2;
    const bool fastEnough = medianMs < 1000;
    const bool smallEnough = peak < 300;
    std::printf("%d mock papers: the first cards shown after %.0f ms, the median of %d runs (%.0f to %.0f; goal < 1000 ms: "
                "%s), %d cards made\n",
                papers, medianMs, runs, runMs.first(), runMs.last(), fastEnough ? "met" : "MISSED", cards);
    std::printf("resident memory %.1f MB, at most %.1f MB while loading (before the page %.1f MB; goal < 300 MB: %s)\n",
                after, peak, before, smallEnough ? "met" : "MISSED");
    // The decoding's part alone, on this thread, after the page's figures.
    QElapsedTimer parts;
    parts.start();
    const Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    const qint64 parseMs = parts.restart();
    const SecretPaperLists lists = SecretPapers::split(parsed.value("data", Json::array()));
    std::printf("  decoding it here: parsed in %lld ms, read into %lld papers in %lld ms\n", static_cast<long long>(parseMs),
                static_cast<long long>(lists.current.size() + lists.past.size()), static_cast<long long>(parts.elapsed()));
    std::printf("RESULT first_cards_median_ms=%.0f runs=%d peak_mb=%.1f %s\n", medianMs, runs, peak,
                fastEnough && smallEnough ? "OK" : "MISS");
    return fastEnough && smallEnough ? 0 : 1;
}
