// The top-error page on the sample bank with a fixed service list: the figures, the update
// dialog drawn by the overlay host, and the feedback link.
#include "../special/special_world.h"
#include "scene_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace testsupport;

// Drives the top-error page as a user sees it: the page is drawn in a real window, tapped, and
// read back through the text of its named items. Each row gets a new world and route from init(),
// then load() builds the engine and window on that world's context. The page and the overlay host
// share one scaled item, so dialogs are drawn over the page at the same scale. Loading and
// updating finish later, so their results are awaited before the next step reads or taps.
class TestTopErrorView : public QObject
{
    Q_OBJECT
    std::unique_ptr<SpecialWorld> world;
    QQmlEngine *engine = nullptr;
    std::unique_ptr<QQuickWindow> window;

    // The content is laid out 1200 units wide and scaled to the window. At 1024x768 the item is
    // 900 high and scaled by about 0.85; at 1600x1000 it is 750 high and scaled by about 1.33. A
    // component that yields no window gives false before the wait could use a null pointer.
    bool load(int width, int height)
    {
        engine = new QQmlEngine(this);
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppContext::attach(engine, world->context());
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: %1; height: %2; visible: true; color: "white"
    Item {
        width: 1200
        height: parent.height * 1200 / parent.width
        scale: parent.width / 1200
        transformOrigin: Item.TopLeft
        Loader { anchors.fill: parent; source: "qrc:/Quorvel/pages/TopErrorIndex.qml" }
        OverlayHost { anchors.fill: parent }
    }
})").arg(width).arg(height).toUtf8();
        QQmlComponent component(engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/toperror_harness.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            qWarning() << component.errors();
        return window && QTest::qWaitForWindowExposed(window.get());
    }
    QQuickItem *find(const QString &name, QQuickItem *root = nullptr)
    {
        return SceneItems::findItem(root ? root : window->contentItem(), name);
    }
    QString textOf(const QString &name)
    {
        QQuickItem *i = find(name);
        // An absent item yields a text with its name, so a failed comparison says which one was
        // not found.
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    void click(const QString &name) { SCENE_TAP(window.get(), find(name), name); }
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            window->grabWindow().save(dir + "/" + name + ".png");
        }
    }

private slots:
    void init()
    {
        world = std::make_unique<SpecialWorld>();
        Navigator::instance()->removeAllAndShow(QStringLiteral("/top_error_page"));
    }
    void cleanup()
    {
        // The order matters: the window's items live in the engine, and the engine holds the
        // world's context, so each goes before what it uses.
        window.reset();
        delete engine;
        engine = nullptr;
        world.reset();
    }

    void figuresUpdateDialogAndFeedback_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1024x768") << 1024 << 768;
        QTest::newRow("1600x1000") << 1600 << 1000;
    }
    void figuresUpdateDialogAndFeedback()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QList<qint64> ids = world->answerableQuestionIds(10);
        world->topErrorReply = ids.mid(0, 6);
        QVERIFY(load(width, height));
        QTRY_COMPARE(textOf("topErrorCount"), QString("6"));
        QCOMPARE(textOf("topErrorTitle"), QString("科目1011高频错题-题集"));
        QCOMPARE(textOf("topErrorAnswered"), QString("已答数量：0道"));
        QCOMPARE(textOf("topErrorButton"), QString("开始练习"));
        shot(QStringLiteral("toperror-%1x%2").arg(width).arg(height));

        world->topErrorReply = ids.mid(2, 8); // two dropped, four added
        // The input catcher of the load's overlay lives out its delay first.
        QTRY_VERIFY_WITH_TIMEOUT(!OverlayManager::instance()->isOpen(LoadingManager::maskTag()), 3000);
        click("topErrorUpdate");
        QTRY_VERIFY(OverlayManager::instance()->isOpen("custom_confirm_dialog"));
        QTRY_VERIFY(find("topErrorUpdateBody"));
        // The html in the dialog's properties names only classes such as 'error', so a colour here
        // shows that the drawn body has its styles applied.
        QVERIFY(textOf("topErrorUpdateBody").contains("#E6827E"));
        shot(QStringLiteral("toperror-update-%1x%2").arg(width).arg(height));
        OverlayManager::instance()->closeDialog("custom_confirm_dialog", true);
        // Six questions less two dropped plus four added.
        QTRY_COMPARE(textOf("topErrorCount"), QString("8"));

        QTRY_VERIFY_WITH_TIMEOUT(!OverlayManager::instance()->isOpen(LoadingManager::maskTag()), 3000);
        click("topErrorFeedback");
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QString("/feed_back_page"));
        QCOMPARE(Navigator::instance()->currentArguments().value("id").toInt(), 11);
        QCOMPARE(Navigator::instance()->currentArguments().value("from").toString(), QString("高频错题"));
    }
};

QTEST_MAIN(TestTopErrorView)
#include "tst_toperror_view.moc"
