// Writes screenshots of the question page in its main states, from runs of the sample bank,
// at the sizes given: single choice before and after a wrong answer, multiple choice, fill-in,
// a case question with three children, recite mode, an exam with its clock, the answer card
// and the pause dialog.
#include "app/kit/kit_theme.h"
#include "app/question/question_index_state.h"
#include "app/question/question_item_state.h"
#include "bank/query/question_queries.h"
#include "core/nav/navigator.h"
#include "core/sqlite.h"
#include "practice/assembly/question_database.h"
#include "run_fixture.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *hit = findItem(child, name))
            return hit;
    return nullptr;
}

QList<QuestionListData> ofType(const QList<QuestionListData> &all, int type, int n)
{
    QList<QuestionListData> out;
    for (const QuestionListData &q : all)
        if (q.type == type && out.size() < n)
            out.append(q);
    return out;
}

struct Shot
{
    QString name;
    QuestionDetailData detail;
    QList<QuestionListData> questions;
    std::function<void(QuestionHandler *, QuestionItemState *, QuestionIndexState *)> act;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    BasicThemeQml::installApplicationFont();
    QFont::insertSubstitutions(QStringLiteral("PuHuiTi"), {QStringLiteral("Noto Sans CJK SC")});
    QGuiApplication::setFont(QFont(QStringLiteral("PuHuiTi")));
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: question_shots OUT_DIR [WxH ...]\n");
        return 2;
    }
    const QString out = args.at(1);
    QDir().mkpath(out);
    QList<QSize> sizes;
    for (int i = 2; i < args.size(); ++i) {
        const QStringList p = args.at(i).split('x');
        sizes.append(QSize(p.value(0).toInt(), p.value(1).toInt()));
    }
    if (sizes.isEmpty())
        sizes = {QSize(1024, 768), QSize(1600, 1000)};

    QuestionTestHome home;
    SqliteDatabase bank(QStringLiteral(QUORVEL_SAMPLES "/questions_101.db"), SqliteDatabase::Mode::ReadOnly);
    const QList<QuestionListData> all = QuestionQueries::getByCategoryId(bank, 1011);
    QList<QuestionListData> cases = ofType(all, QuestionType::Case, 10);
    QuestionListData case3;
    for (const QuestionListData &c : cases)
        if (c.subList.size() >= 3) {
            case3 = c;
            break;
        }
    while (case3.subList.size() > 3)
        case3.subList.removeLast();

    auto tapWrong = [](QuestionHandler *run, QuestionItemState *item, QuestionIndexState *) {
        const QStringList right = run->resultList().at(run->currentIndex()).rightList;
        const auto &options = run->questionList().at(run->currentIndex()).optionList;
        for (int i = 0; i < options.size(); ++i)
            if (!right.contains(options.at(i).seq.value_or(QString()))) {
                item->tapOption(i);
                return;
            }
    };
    QuestionDetailData practice = header(2);
    practice.name = QStringLiteral("章节练习");
    QuestionDetailData exam = header(4, true);
    exam.answerTime = 150;
    exam.score = 100;

    QList<QuestionListData> mixed = ofType(all, QuestionType::Single, 12) + ofType(all, QuestionType::Multiple, 6) +
                                    ofType(all, QuestionType::TrueFalse, 6) + ofType(all, QuestionType::FillIn, 3);
    QList<Shot> shots = {
        {"single_before", practice, ofType(all, QuestionType::Single, 10), {}},
        {"single_wrong", practice, ofType(all, QuestionType::Single, 10), tapWrong},
        {"multiple", practice, ofType(all, QuestionType::Multiple, 5),
         [](QuestionHandler *, QuestionItemState *item, QuestionIndexState *) {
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
             run->setCurrentIndex(9);
         }},
        {"pause_dialog", exam, mixed,
         [](QuestionHandler *, QuestionItemState *, QuestionIndexState *page) { page->pause(); }},
    };

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    for (const QSize &size : sizes) {
        for (const Shot &shot : shots) {
            Navigator::instance()->removeAllAndShow(QStringLiteral("/login_page"));
            OverlayManager::instance()->reset();
            QuestionDetailData d = shot.detail;
            auto *run = makeRun(d, QuestionDatabase::groupByType(shot.questions, true)).release();
            run->enterQuestionPage(0);
            QQmlComponent c(&engine);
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
            QTest::qWaitForWindowExposed(window.get());
            QQuickItem *root = window->contentItem();
            auto *itemView = findItem(root, "questionItem");
            auto *item = itemView ? itemView->property("itemState").value<QuestionItemState *>() : nullptr;
            auto *pageItem = findItem(root, "QuestionIndex");
            QuestionIndexState *page = pageItem ? pageItem->findChild<QuestionIndexState *>() : nullptr;
            if (!item || !page) {
                std::fprintf(stderr, "page did not load\n");
                return 1;
            }
            item->setDelayScale(100); // no advance while the picture is taken
            if (shot.act)
                shot.act(run, item, page);
            QTest::qWait(400);
            const QString file = QStringLiteral("%1/%2_%3x%4.png").arg(out, shot.name).arg(size.width()).arg(size.height());
            window->grabWindow().save(file);
            std::printf("%s\n", qPrintable(file));
            window.reset();
            run->handleback();
        }
    }
    return 0;
}
