// Writes screenshots of the question page in its main states, from runs of the sample bank,
// at the sizes given: single choice before and after a wrong answer, multiple choice, fill-in,
// a case question with three children, recite mode, an exam with its clock, the answer card
// and the pause dialog.
#include "app/kit/kit_theme.h"
#include "app/question/question_index_state.h"
#include "app/question/question_item_state.h"
#include "app/report/error_report_state.h"
#include "core/models/app_state.h"
#include "bank/query/question_queries.h"
#include "core/nav/navigator.h"
#include "core/sqlite.h"
#include "practice/assembly/question_database.h"
#include "fake_seams.h"
#include "page_home.h"
#include "scene_items.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QRegularExpression>
#include <QtTest>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

// Builds a list of shots, then for each window size starts a new run for each shot, loads the
// question page in a new window, applies the shot's action and saves the window as a PNG. The runs
// come from PageTestHome, while the pages take their services from one AppContext attached to the
// QML engine. The discussion service in that context is a fake, and the flag holdReplies decides
// whether its detail reply arrives. The context and the shot list are complete before the loop
// starts, and each pass clears the dialog layer so that nothing of the last picture is left.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

using SceneItems::findItem;

// Keeps the order of the list and stops adding at n, so fewer than n come back when the bank has
// fewer of that type, and an empty list when it has none.
QList<QuestionListData> ofType(const QList<QuestionListData> &all, int type, int n)
{
    QList<QuestionListData> out;
    for (const QuestionListData &q : all)
        if (q.type == type && out.size() < n)
            out.append(q);
    return out;
}

// A shot is only read in the loop, never used up, so the same entry gives one picture per window
// size.
struct Shot
{
    // Becomes the first part of the file name and also steers the loop: "error_report" gets its
    // dialog filled in, and names that begin with "analysis" are scrolled to the panel.
    QString name;
    QuestionDetailData detail;
    QList<QuestionListData> questions;
    // Called once the page is loaded and its states are found. It may be empty, for a picture of
    // the page as it opens, so it is tested before the call.
    std::function<void(QuestionHandler *, QuestionItemState *, QuestionIndexState *)> act;
};

} // namespace

// Returns 2 without an output folder, 1 as soon as a window or page fails to come up, and 0 when
// the loop has run through. Files written before a failure stay.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    BasicThemeQml::installApplicationFont();
    // Qt takes out the options it handles itself, such as -platform offscreen, so the first
    // argument left is the output folder.
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: question_shots OUT_DIR [WxH ...]\n");
        return 2;
    }
    const QString out = args.at(1);
    // Missing parent folders are created too, and an existing folder is fine: pictures of the same
    // name are written over.
    QDir().mkpath(out);
    QList<QSize> sizes;
    for (int i = 2; i < args.size(); ++i) {
        // "1600x1000" gives 1600 and 1000. value() yields an empty string for a missing part,
        // where at() would be out of range.
        const QStringList p = args.at(i).split('x');
        sizes.append(QSize(p.value(0).toInt(), p.value(1).toInt()));
    }
    if (sizes.isEmpty())
        sizes = {QSize(1024, 768), QSize(1600, 1000)};

    // Needs the application object, and comes before the context and the runs because its
    // constructor moves the data folder to a temporary one and resets the shared settings.
    PageTestHome home;
    SqliteDatabase bank(QStringLiteral(QUORVEL_SAMPLES "/questions_101.db"), SqliteDatabase::Mode::ReadOnly);
    const QList<QuestionListData> all = QuestionQueries::getByCategoryId(bank, 1011);
    QList<QuestionListData> cases = ofType(all, QuestionType::Case, 10);
    // The first case with at least three children is taken. A case with five loses its fourth and
    // fifth below, so the picture shows three.
    QuestionListData case3;
    for (const QuestionListData &c : cases)
        if (c.subList.size() >= 3) {
            case3 = c;
            break;
        }
    while (case3.subList.size() > 3)
        case3.subList.removeLast();

    // Taps the first option whose letter is not among the right ones: with A right it taps B, with
    // C right it taps A. It goes by the run's current index, so the question must be selected
    // first. If no option is wrong nothing is tapped. The page argument is unused and only there
    // to fit Shot::act.
    auto tapWrong = [](QuestionHandler *run, QuestionItemState *item, QuestionIndexState *) {
        const QStringList right = run->resultList().at(run->currentIndex()).rightList;
        const auto &options = run->questionList().at(run->currentIndex()).optionList;
        for (int i = 0; i < options.size(); ++i)
            if (!right.contains(options.at(i).seq.value_or(QString()))) {
                item->tapOption(i);
                return;
            }
    };
    // Both headers start from the same fixture values; the practice type, the exam flag and the
    // fields set here tell them apart.
    QuestionDetailData practice = header(2);
    practice.name = QStringLiteral("章节练习");
    QuestionDetailData exam = header(4, true);
    exam.answerTime = 150;
    exam.score = 100;

    // Up to 27 questions with the single choice ones in front, so the first ten, which
    // "answer_card" uses, are single choice if the bank has that many.
    QList<QuestionListData> mixed = ofType(all, QuestionType::Single, 12) + ofType(all, QuestionType::Multiple, 6) +
                                    ofType(all, QuestionType::TrueFalse, 6) + ofType(all, QuestionType::FillIn, 3);
    QList<Shot> shots = {
        {"single_before", practice, ofType(all, QuestionType::Single, 10), {}},
        {"single_wrong", practice, ofType(all, QuestionType::Single, 10), tapWrong},
        {"multiple", practice, ofType(all, QuestionType::Multiple, 5),
         [](QuestionHandler *, QuestionItemState *item, QuestionIndexState *) {
             // Two options are ticked and nothing is submitted, so the picture shows a choice
             // still open.
             item->tapOption(0);
             item->tapOption(2);
         }},
        {"fill_in", practice, ofType(all, QuestionType::FillIn, 3), {}},
        {"case_three_children", practice, {case3},
         [](QuestionHandler *, QuestionItemState *item, QuestionIndexState *) { item->tapOption(1); }},
        {"recite", practice, ofType(all, QuestionType::Multiple, 5),
         [](QuestionHandler *, QuestionItemState *, QuestionIndexState *page) { page->setRecite(true); }},
        {"exam_clock", exam, mixed,
         [](QuestionHandler *run, QuestionItemState *item, QuestionIndexState *page) {
             item->tapOption(1);
             page->toggleDetails();
         }},
        {"answer_card", practice, mixed,
         [&](QuestionHandler *run, QuestionItemState *item, QuestionIndexState *) {
             // Questions 1, 4 and 7 are answered wrong and 0, 2, 3, 5, 6 and 8 right, so the card
             // shows both marks. The tap follows the index change directly, so the item state has
             // to follow the run without a turn of the event loop.
             for (int i = 0; i < 9; ++i) {
                 run->setCurrentIndex(i);
                 if (i % 3 == 1) {
                     tapWrong(run, item, nullptr);
                     continue;
                 }
                 // Tick the right letters and submit (single choice commits on the tap).
                 const QStringList right = run->resultList().at(i).rightList;
                 const auto &options = run->questionList().at(i).optionList;
                 for (int k = 0; k < options.size(); ++k)
                     if (right.contains(options.at(k).seq.value_or(QString())))
                         item->tapOption(k);
                 item->submitChoice();
             }
             // Ends on a question that has not been answered, which needs at least ten in the run.
             run->setCurrentIndex(9);
         }},
        {"pause_dialog", exam, mixed,
         [](QuestionHandler *, QuestionItemState *, QuestionIndexState *page) { page->pause(); }},
    };

    // Statistics and comments as the service would answer them; "loading" never answers.
    static QObject *never = new QObject; // never destroyed: the held reply never comes
    // Shared by reference between the fake's fetch and the "analysis_loading" action, so it must
    // live as long as the loop.
    bool holdReplies = false;
    auto fakeDetail = std::make_shared<fakes::Discussion>();
    // The flag is read once, when the fetch starts: a reply held then stays held even if the flag
    // is lowered later. Otherwise the coroutine finishes without suspending.
    fakeDetail->onFetchDetail = [&holdReplies](qint64) -> QCoro::Task<Reply> {
        if (holdReplies)
            co_await qCoro(never, &QObject::destroyed);
        // The first two times are relative to now, an hour and a day ago. The second comment has
        // markup in its name and text to show how the page treats it, and the third has no
        // nickname or province, so the defaults appear.
        Json comments = Json::array(
            {Json{{"id", 11}, {"nickname", "我"}, {"message", "流水步距取最大差值，记住这个口诀就不会错。"},
                  {"created_at", QDateTime::currentDateTime().addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss").toStdString()},
                  {"province", "北京"}, {"userId", 10001}},
             Json{{"id", 12}, {"nickname", "<b>李工</b>"}, {"message", "<b>注意</b>表格里的<img src=\"https://example.invalid/x.png\">数据要对齐"},
                  {"created_at", QDateTime::currentDateTime().addDays(-1).toString("yyyy-MM-dd HH:mm:ss").toStdString()},
                  {"province", "广东"}, {"userId", 20002}},
             Json{{"id", 13}, {"message", "去年考过类似的题。"}, {"created_at", "2025-03-02 10:00:00"}, {"userId", 20003}}});
        // The question id is ignored, so each question shows the same figures and comments.
        Reply r = Reply::success(Json{{"statistic", {{"com", "10"}, {"success", "7"}}}, {"commentList", comments}});
        co_return r;
    };
    fakeDetail->onOwnCounts = [](qint64) -> QCoro::Task<std::optional<AnswerCount>> {
        std::optional<AnswerCount> c = AnswerCount{2, 1};
        co_return c;
    };
    // No shot posts or deletes a comment, so these three just answer no.
    fakeDetail->onSubmit = [](QString, qint64) -> QCoro::Task<std::optional<CommentListData>> { co_return std::nullopt; };
    fakeDetail->onRemove = [](qint64) -> QCoro::Task<bool> { co_return false; };
    fakeDetail->onConfirmDelete = []() -> QCoro::Task<bool> { co_return false; };
    // The same id as the author of the first comment, which makes that one the user's own.
    fakeDetail->onUserId = [] { return std::optional<qint64>(10001); };
    auto context = AppContext::standard();
    context->discussion = fakeDetail;

    QList<QuestionListData> analysed = ofType(all, QuestionType::Single, 3);
    // Only the first question gets this text; the others keep the bank's. It puts a table, a
    // picture and escaped angle brackets into one panel: the last cell should read <3>, not vanish
    // as a tag.
    analysed[0].analysisText = QStringLiteral(
        "<p>流水步距按“累加数列错位相减取大差”计算：</p>"
        "<table><tr><td><b>施工过程</b></td><td>第1段</td><td>第2段</td><td>第3段</td></tr>"
        "<tr><td>支模</td><td>2</td><td>3</td><td>2</td></tr><tr><td>浇筑</td><td>1</td><td>2</td><td>&lt;3&gt;</td></tr></table>"
        "<p>示意图：</p><p><img src=\"assets/image/home_icon_1.png\" width=\"120\"></p>");
    analysed[0].topicName = QStringLiteral("流水施工");
    analysed[0].level = 2;
    shots.append({"analysis_panel", practice, analysed, tapWrong});
    shots.append({"analysis_loading", practice, analysed, [&holdReplies](QuestionHandler *run, QuestionItemState *item, QuestionIndexState *) {
                      // The flag has to go up before the move and the tap, because the fetch reads
                      // it when it starts. Question 1 is used, so the rewritten analysis of
                      // question 0 is not in this picture.
                      holdReplies = true;
                      run->setCurrentIndex(1);
                      item->tapOption(0);
                  }});
    // Questions of the bank with a picture, the picture read from the resources at the bank's sizes.
    QList<QuestionListData> pictured;
    for (const QuestionListData &q : all)
        if (q.type == QuestionType::Single && q.content.value_or(QString()).contains("<img") && pictured.size() < 3) {
            pictured.append(q);
            static const QRegularExpression src(QStringLiteral("src=\"[^\"]*\""));
            // Only the src value changes: <img src="a.png" width="80"> keeps its width, so the
            // layout follows the bank's sizes. The pattern replaces each src in the stem, not just
            // the first.
            pictured.last().content = QString(*q.content).replace(src, QStringLiteral("src=\"assets/image/update_bg.png\""));
        }
    // A bank without such questions gives no "stem_picture" file rather than an error.
    if (!pictured.isEmpty())
        shots.append({"stem_picture", practice, pictured, tapWrong});
    shots.append({"shuffle_table", practice, ofType(all, QuestionType::Single, 3),
                  [](QuestionHandler *run, QuestionItemState *, QuestionIndexState *page) {
                      // Each of the four letters moves to another one, so no option can look right
                      // by staying in place. The table is set before recite mode is switched on.
                      run->resultList()[0].randMap = QMap<QString, QString>{{"A", "C"}, {"B", "A"}, {"C", "D"}, {"D", "B"}};
                      page->setRecite(true);
                  }});
    // The folder and its files are deleted with this object, so it is declared outside the loop
    // that attaches them.
    QTemporaryDir pictureDir;
    QStringList pictureFiles;
    for (int i = 0; i < 2; ++i) {
        QImage img(240, 240, QImage::Format_RGB32);
        img.fill(i ? QColor(0x36, 0xD1, 0x9D) : QColor(0x13, 0x78, 0xFF));
        const QString f = pictureDir.filePath(QStringLiteral("p%1.jpg").arg(i));
        img.save(f, "JPG");
        pictureFiles << f;
    }
    // The action only opens the dialog. Its fields are filled in the loop, after the wait that
    // lets the overlay build it.
    shots.append({"error_report", practice, ofType(all, QuestionType::Single, 3),
                  [](QuestionHandler *, QuestionItemState *, QuestionIndexState *page) { page->reportError(); }});

    // Declared after the home and the context, so it is destroyed before them.
    QQmlEngine engine;
    // Lets "import Quorvel" in the scene below find the module in the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppContext::attach(&engine, context);
    for (const QSize &size : sizes) {
        for (const Shot &shot : shots) {
            // Without this the pause or report dialog of one shot would still be open in the next.
            Navigator::instance()->removeAllAndShow(QStringLiteral("/login_page"));
            OverlayManager::instance()->reset();
            QuestionDetailData d = shot.detail;
            auto *run = home.makeRun(d, QuestionDatabase::groupByType(shot.questions, true)).release();
            // The scene below names no run, so the run must be entered before the page loads.
            run->enterQuestionPage(0);
            QQmlComponent c(&engine);
            // The page is laid out 1200 units wide and scaled to the window: at 1600x1000 it is
            // 750 units high and scaled by 1.33, at 1024x768 it is 900 high and scaled by 0.85.
            // The two arg() calls fill %1 and %2 in turn, so any other percent number in this text
            // would be taken for a place marker.
            c.setData(QStringLiteral(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: %1; height: %2; visible: true; color: "white"
    Item {
        width: 1200; height: parent.height * 1200 / parent.width
        scale: parent.width / 1200; transformOrigin: Item.TopLeft
        Loader { objectName: "pageLoader"; anchors.fill: parent; source: "qrc:/Quorvel/pages/QuestionIndex.qml" }
        OverlayHost { anchors.fill: parent }
    }
})").arg(size.width()).arg(size.height()).toUtf8(), QUrl(QStringLiteral("qrc:/shots.qml")));
            std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(c.create()));
            if (!window) {
                std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
                return 1;
            }
            if (!QTest::qWaitForWindowExposed(window.get())) {
                std::fprintf(stderr, "%s: the window was not shown\n", qPrintable(shot.name));
                return 1;
            }
            QQuickItem *root = window->contentItem();
            // The view is found by name among the visual items and hands out its state as a
            // property; the page's state is a plain child object, so it is looked up with
            // findChild().
            auto *itemView = findItem(root, "questionItem");
            auto *item = itemView ? itemView->property("itemState").value<QuestionItemState *>() : nullptr;
            auto *pageItem = findItem(root, "QuestionIndex");
            QuestionIndexState *page = pageItem ? pageItem->findChild<QuestionIndexState *>() : nullptr;
            if (!item || !page) {
                std::fprintf(stderr, "page did not load\n");
                return 1;
            }
            item->setDelayScale(100); // no advance while the picture is taken
            // The flag is still up after "analysis_loading", so it is lowered before the next
            // action can start a fetch.
            holdReplies = false;
            if (shot.act)
                shot.act(run, item, page);
            // Runs the event loop, so that bindings, loaders and animations started by the action
            // can settle.
            QTest::qWait(400);
            if (shot.name == QLatin1String("error_report")) {
                ErrorReportState *report = nullptr;
                // Walks the visual tree for the first item whose "report" property holds the
                // state. Items without that property give null, and once one is found the others
                // no longer replace it.
                std::function<void(QQuickItem *)> seek = [&](QQuickItem *it) {
                    if (!report)
                        report = it->property("report").value<ErrorReportState *>();
                    for (QQuickItem *c : it->childItems())
                        seek(c);
                };
                seek(root);
                if (report) {
                    report->choose(2);
                    report->setDescription(QStringLiteral("参考答案应为B，解析中的表格数据与题干不一致。"));
                    for (const QString &f : pictureFiles)
                        report->appendPicture(f);
                }
                QTest::qWait(300);
            }
            if (shot.name.startsWith(QLatin1String("analysis"))) {
                // Scroll the view down to the panel.
                if (auto *flick = findItem(root, "questionFlick")) {
                    auto *panel = findItem(root, "discussionPanel");
                    auto *content = flick->property("contentItem").value<QQuickItem *>();
                    if (panel && content) {
                        // Measured against the content item, so the result does not depend on the
                        // present scroll position; 120 units stay visible above the panel.
                        const double y = panel->mapToItem(content, QPointF(0, 0)).y() - 120;
                        // Clamped to the scroll range: with y 780, content 1500 and a view of 800
                        // it becomes 700. Content shorter than the view gives a negative limit,
                        // which the outer max turns into 0.
                        flick->setProperty("contentY", std::max(0.0, std::min(y, flick->property("contentHeight").toDouble() - flick->height())));
                    }
                }
                QTest::qWait(200);
            }
            // For example OUT_DIR/single_wrong_1024x768.png.
            const QString file = QStringLiteral("%1/%2_%3x%4.png").arg(out, shot.name).arg(size.width()).arg(size.height());
            // The overlay host is in the same window, so dialogs are in the picture too.
            window->grabWindow().save(file);
            std::printf("%s\n", qPrintable(file));
            // The window goes first, because its items still refer to the run that handleback()
            // ends.
            window.reset();
            run->handleback();
        }
    }
    return 0;
}
