// The special-practice page on the sample bank: the tabs, the cards and tiles with their counts,
// the test points under a filter, and a tap on a test point opening its run.
#include "view_harness.h"
#include "special_world.h"

#include "practice/run/practice_type.h"
#include "scene_items.h"

#include <QtTest>

using namespace testsupport;

// Loads the special-practice page in a view harness over a freshly seeded world and checks it
// through object names, visible texts and the current route. Qt Test calls init and cleanup around
// every data row, so each run starts from the same answers, favourite and paper score. The world's
// service goes into the harness context before the page loads, and taps are then judged by what
// the page shows or by where the shared Navigator ends up.
class TestSpecialView : public QObject
{
    Q_OBJECT
    std::unique_ptr<SpecialWorld> world;

    QString textOf(ViewHarness &h, const QString &name)
    {
        auto *item = h.find(name);
        // A missing item yields a marker with its name instead of a null dereference, so the
        // retrying compares can poll before the item exists and a failure says which one was
        // absent.
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    void click(ViewHarness &h, const QString &name) { h.tap(name); }

private slots:
    void init()
    {
        world = std::make_unique<SpecialWorld>();
        const QList<qint64> q = world->questionIds(4);
        const QString run = world->addRun(PracticeType::Chapter);
        world->answerQuestion(q[0], 0, run, PracticeType::Chapter);
        world->answerQuestion(q[1], 0, run, PracticeType::Chapter, true);
        world->collect(q[2]);
        world->addRun(PracticeType::MockPaper, {{"last_score", 81.5}});
        // The Navigator outlives each test, so the route is reset here; otherwise the second
        // window size would start on the "/question_page" left by the first, and the route check
        // could pass before the tap took effect.
        Navigator::instance()->removeAllAndShow(QStringLiteral("/test_topic_page"));
    }
    void cleanup() { world.reset(); }

    void hubTilesFiltersAndTopicRun_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1024x768") << 1024 << 768;
        QTest::newRow("1600x1000") << 1600 << 1000;
    }
    void hubTilesFiltersAndTopicRun()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        ViewHarness h;
        h.context->special = world->service();
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/TestTopicIndex.qml"), width, height));
        QTRY_COMPARE(textOf(h, "stateTile:done:count"), QString("2题"));
        QCOMPARE(textOf(h, "stateTile:error:count"), QString("1题"));
        QCOMPARE(textOf(h, "stateTile:collect:count"), QString("1题"));
        // The seeded last score of 81.5 is shown without its fraction; rounding would give 82.
        QTRY_COMPARE(textOf(h, "featureValue:17:1"), QString("81"));
        QVERIFY(h.find("typeTile:0"));
        QTRY_VERIFY(h.find("topicSection") && h.find("topicSection")->isVisible());
        h.screenshot(QStringLiteral("special-hub-%1x%2").arg(width).arg(height));

        // "全部": every test point, the largest first.
        click(h, "topicFilter:3");
        QTRY_VERIFY(h.find("topicRow:0"));
        QVERIFY(!h.find("topicEmpty")->isVisible());
        QVERIFY(textOf(h, "topicFigures:0").startsWith("答题 "));
        auto *flick = h.find("testTopicWidget");
        QVERIFY(flick);
        // Scrolls to the end for the screenshot: content 1500 high in a view of 600 gives 900,
        // while content shorter than the view gives 0, not a negative offset.
        flick->setProperty("contentY", qMax(0.0, flick->property("contentHeight").toDouble() - flick->height()));
        h.screenshot(QStringLiteral("special-topics-%1x%2").arg(width).arg(height));
        flick->setProperty("contentY", 0);

        // "已掌握": nothing yet (both answers wrong), the empty picture and text.
        click(h, "topicFilter:2");
        QTRY_VERIFY(h.find("topicEmpty")->isVisible());
        QStringList emptyTexts;
        for (QQuickItem *i : SceneItems::visibleItems(h.find("topicEmpty")))
            if (i->inherits("QQuickText"))
                emptyTexts << i->property("text").toString();
        QCOMPARE(emptyTexts, QStringList{"没有更多了～"});
        click(h, "topicFilter:3");
        QTRY_VERIFY(h.find("topicRow:0"));
        // Read before the tap, since the run that opens must carry this name followed by "-".
        const QString name = textOf(h, "topicName:0");
        click(h, "topicRow:0");
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QString("/question_page"));
        QuestionHandler *run = SpecialWorld::shownRun();
        QVERIFY(run);
        QCOMPARE(run->practiceType(), int(PracticeType::Special));
        QVERIFY(run->name().startsWith(name + "-"));
    }

    void featureCardOpensItsPage()
    {
        ViewHarness h;
        h.context->special = world->service();
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/TestTopicIndex.qml"), 1200, 800));
        QTRY_VERIFY(h.find("featureCard:11"));
        click(h, "featureCard:11");
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QString("/top_error_page"));
    }
};

QTEST_MAIN(TestSpecialView)
#include "tst_special_view.moc"
