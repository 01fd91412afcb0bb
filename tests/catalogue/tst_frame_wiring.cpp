// The application's page frame over its real wiring (FrameWiring: the navigator, the run in
// progress in the user state) and a run shown through the application's port: the header's
// back and the side bar's home on the question page hand the run in instead of navigating.
#include "../question/run_fixture.h"

#include "app/frame/page_frame_state.h"
#include "app/startup/app_run_context.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/settings/setting_provider.h"
#include "core/ui/overlay_manager.h"

#include <QScopeGuard>
#include <QtTest>

class TstFrameWiring : public QObject
{
    Q_OBJECT

    static void homeOnly()
    {
        Navigator *nav = Navigator::instance();
        while (nav->canGoBack())
            nav->back();
        nav->replace(QString::fromLatin1(PageFrameState::homeRoute));
    }

private slots:
    void init() { homeOnly(); }
    void cleanup()
    {
        AppState::instance().setCurrentHandler(nullptr);
        homeOnly();
    }

    // Something answered and questions left: the run asks whether to hand in (the dialog opens,
    // the question page stays). Nothing answered in the run and nothing left: the run is left as
    // a plain back or home would leave it.
    void backAndHomeHandTheRunIn_data()
    {
        QTest::addColumn<bool>("home");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("route");
        QTest::newRow("back, one answered") << false << true << true << "/question_page";
        QTest::newRow("home, one answered") << true << true << true << "/question_page";
        QTest::newRow("back, nothing answered") << false << false << false << "/chapter_page";
        QTest::newRow("home, nothing answered") << true << false << false << "/";
    }
    void backAndHomeHandTheRunIn()
    {
        QFETCH(bool, home);
        QFETCH(bool, answered);
        QFETCH(bool, dialog);
        QFETCH(QString, route);
        Navigator *nav = Navigator::instance();
        QVERIFY(nav->push(QStringLiteral("/chapter_page")));

        QuestionTestHome world;
        AppRunWiring wiring;
        wiring.appState = &AppState::instance();
        wiring.navigator = nav;
        wiring.overlays = OverlayManager::instance();
        wiring.settings = &SettingProvider::instance();
        world.context.port = appRunContext(wiring)->port;
        // Nothing answered in the run: both questions were answered in an earlier one.
        EarlierAnswers earlier;
        if (!answered)
            for (qint64 id : {1, 2}) {
                QuestionResultData r(id, QuestionType::Single);
                r.checked = QStringList{"A"};
                r.result = id == 1;
                r.isHistory = true;
                earlier.insert(id, r);
            }
        std::unique_ptr<QuestionHandler> run = world.makeRun(
            header(2), {QuestionGroupData(QuestionType::Single, {question(1, "A"), question(2, "B")})}, earlier);
        // The dialog is answered "continue" before the run goes, whatever the test found.
        auto closeDialog = qScopeGuard([] { OverlayManager::instance()->closeDialog(QuestionHandler::submitDialogTag, false); });
        QCOMPARE(AppState::instance().currentHandler(), run.get());
        QVERIFY(run->enterQuestionPage(0));
        QCOMPARE(nav->currentRoute(), QStringLiteral("/question_page"));
        if (answered)
            QVERIFY(run->answer(0, std::nullopt, {QStringList{"A"}, std::nullopt}).taken);

        PageFrameState *frame = PageFrameState::instance();
        if (home)
            frame->home();
        else
            frame->back();
        // The hand-in starts at once (the run's handleSubmit completes before any dialog answers).
        QVERIFY2(OverlayManager::instance()->isOpen(QuestionHandler::submitDialogTag) == dialog,
                 dialog ? "back or home on the question page left a run with answers without asking to hand it in"
                        : "a run with nothing answered in it asked to be handed in");
        QTRY_COMPARE(nav->currentRoute(), route);
        if (dialog)
            QCOMPARE(run->isScored(), false);
    }
};

QTEST_MAIN(TstFrameWiring)
#include "tst_frame_wiring.moc"
