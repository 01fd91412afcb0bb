// The kit's views as drawn in a window: the overlay host's mask, catch layer and toast with
// real clicks, the confirmation dialog's buttons, the dialog body limit, the disabled button,
// the hover region and the back action.
#include "app/kit/kit_theme.h"
#include "core/ui/basic_dialog.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "scene_items.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Registers the statically linked QML module; without it the "import Quorvel" lines in the QML
// below may not resolve.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

OverlayManager *om() { return OverlayManager::instance(); }

// Runs a dialog's task and stores its answer. Both parameters are taken by value, so the coroutine
// frame keeps them alive while it is suspended; out stays empty until the dialog has closed, which
// lets a test tell "still open" from "answered false".
QCoro::Task<void> awaitInto(QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> out)
{
    *out = co_await std::move(t);
}

// Every item of the scene (visual children, whoever owns them).
QList<QQuickItem *> sceneItems(QQuickWindow *w)
{
    QList<QQuickItem *> out;
    SceneItems::collect(w->contentItem(), out);
    return out;
}

QQuickItem *findVisible(QQuickWindow *w, const QString &name)
{
    return SceneItems::findItem(w->contentItem(), name, SceneItems::Among::Visible);
}

QQuickItem *findNamed(QQuickWindow *w, const QString &name) { return SceneItems::findItem(w->contentItem(), name); }

QPoint centreOf(QQuickItem *item)
{
    // QTest's mouse functions take window coordinates, so the item's centre is mapped through
    // every transform above it, including any scale the canvas applies.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// All tests share one engine and one window, so each test relies on cleanup() leaving no dialog,
// no loading layer and a click count of zero. Answers that depend on drawing or animation are
// polled with the QTRY macros; state that must change with the click itself is compared directly.
class TestKitViews : public QObject
{
    Q_OBJECT
    QQmlApplicationEngine *m_engine = nullptr;
    // Created from a component, not loaded by the engine, so this class owns it and deletes it in
    // cleanupTestCase.
    QQuickWindow *m_window = nullptr;
    // The mouse area that fills the canvas beneath the overlays; its click count shows whether a
    // click got past them.
    QObject *m_page = nullptr;

    int pageClicks() const { return m_page->property("clicks").toInt(); }
    // The newest dialog's body has come to rest (faded and scaled in).
    bool bodyAtRest() const
    {
        // The last visible match wins, which is the newest dialog as long as later layers come
        // later in the scene. With no body at all the result is false, so waiting on this also
        // waits for the dialog to be created.
        QQuickItem *body = nullptr;
        for (QQuickItem *i : sceneItems(m_window))
            if (i->objectName() == "dialogBody" && i->isVisible())
                body = i;
        return body && body->opacity() == 1.0 && body->scale() == 1.0;
    }
    void click(QPoint p) { QTest::mouseClick(m_window, Qt::LeftButton, {}, p); }
    // Layers the overlay host has made, one per open dialog once the scene has caught up.
    int layersInScene() const
    {
        int n = 0;
        for (QQuickItem *i : sceneItems(m_window))
            n += i->objectName() == "dialogBody";
        return n;
    }
    // The toast pill, when it is drawn at all.
    QQuickItem *shownToast() const
    {
        // Matched by prefix because the engine appends a generated suffix to the class names of
        // QML types.
        for (QQuickItem *i : sceneItems(m_window))
            if (QByteArray(i->metaObject()->className()).startsWith("ToastPill") && i->isVisible())
                return i;
        return nullptr;
    }

    // A component created inside the canvas, on top of the page and under the overlays.
    QQuickItem *createInCanvas(const QByteArray &qml)
    {
        QQmlComponent c(m_engine);
        // The URL places the snippet beside the module's own files, so relative names resolve as
        // they do there. Line numbers in its errors are shifted by the two import lines put in
        // front.
        c.setData("import QtQuick\nimport Quorvel\n" + qml, QUrl("qrc:/Quorvel/test_item.qml"));
        auto *item = qobject_cast<QQuickItem *>(c.create());
        if (!item) {
            qWarning() << c.errors();
            return nullptr;
        }
        // Only the visual parent is set, which is what makes the item drawn and clickable. It gets
        // no QObject parent, so the caller must delete it.
        item->setParentItem(m_window->contentItem()->childItems().first()->childItems().first());
        return item;
    }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlApplicationEngine(this);
        m_engine->addImportPath("qrc:/");
        QQmlComponent c(m_engine);
        c.setData(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: 1200; height: 900; visible: true
    ScaledCanvas {
        MouseArea {
            objectName: "page"
            property int clicks: 0
            anchors.fill: parent
            onClicked: clicks += 1
        }
        OverlayHost {}
    }
})", QUrl("qrc:/Quorvel/test_window.qml"));
        m_window = qobject_cast<QQuickWindow *>(c.create());
        QVERIFY2(m_window, qPrintable(c.errorString()));
        // Clicks and animations need a window that is really on screen, so no test may start
        // before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_page = m_window->findChild<QObject *>("page");
        QVERIFY(m_page);
    }
    void cleanup()
    {
        // Runs after failed tests too, so it closes whatever was left open.
        LoadingManager::hide();
        om()->reset();
        m_page->setProperty("clicks", 0);
        // The scene drops its layers later than the manager drops its entries. Without this wait
        // the next test could count an old layer as its own.
        QTRY_COMPARE(layersInScene(), 0);
        // A loading layer that is still fading out would catch the next test's first click.
        QTRY_VERIFY(!findNamed(m_window, "loadingLayer")->isVisible());
    }
    void cleanupTestCase()
    {
        delete m_window;
    }

    void maskClicks_data()
    {
        QTest::addColumn<bool>("clickMaskDismiss");
        QTest::newRow("dismissible") << true;
        QTest::newRow("kept") << false;
    }
    void maskClicks()
    {
        QFETCH(bool, clickMaskDismiss);
        DialogOptions o;
        o.clickMaskDismiss = clickMaskDismiss;
        auto out = std::make_shared<std::optional<bool>>();
        auto t = awaitInto(om()->showDialog("t", QString(), {}, o), out);
        QTRY_COMPARE(layersInScene(), 1);
        // A point near the window's corner, clear of the dialog, so the click lands on the mask.
        click({30, 30});
        QCOMPARE(om()->isOpen("t"), !clickMaskDismiss);
        // A dismissed dialog must also finish its task, while a kept one leaves it waiting;
        // cleanup() then closes the kept one.
        QCOMPARE(out->has_value(), clickMaskDismiss);
        QCOMPARE(pageClicks(), 0); // the click never reaches the page
    }

    void confirmDialogButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("result");
        QTest::newRow("confirm") << "dialogConfirm" << true;
        QTest::newRow("cancel") << "dialogCancel" << false;
        QTest::newRow("close icon") << "dialogClose" << false;
    }
    void confirmDialogButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, result);
        QStringList calls;
        ConfirmDialogArgs a;
        a.title = "更新提示";
        a.message = "<b>not markup</b>";
        a.cancel = QString("取消更新");
        a.confirm = "立即更新";
        a.onConfirm = [&] { calls << "confirm"; };
        a.onCancel = [&] { calls << "cancel"; };
        auto out = std::make_shared<std::optional<bool>>();
        auto t = awaitInto(BasicDialog::showConfirmDialog(a), out);
        // Waits for the body's fade and scale to end, whatever they take.
        QTRY_VERIFY(bodyAtRest());

        // The message is shown as it stands.
        bool plain = false;
        // The flag stays false when no item carries the text, so a missing message fails as well
        // as one drawn as markup.
        for (QQuickItem *o : sceneItems(m_window))
            if (o->property("text").toString() == "<b>not markup</b>")
                plain = o->property("textFormat").toInt() == 0; // Text.PlainText
        QVERIFY(plain);

        click({30, 30}); // the dimming does nothing
        QVERIFY(om()->isOpen("custom_confirm_dialog"));
        QQuickItem *b = findVisible(m_window, button);
        QVERIFY(b);
        click(centreOf(b));
        QCOMPARE(*out, std::optional<bool>(result));
        // Compares the whole list, so exactly one callback may have run, and only once. The close
        // icon counts as cancelling: it gives false and calls onCancel.
        QCOMPARE(calls, QStringList{result ? "confirm" : "cancel"});
        QCOMPARE(pageClicks(), 0);
    }

    void confirmWithoutCancelHasOnlyConfirm()
    {
        ConfirmDialogArgs a;
        a.title = "确认交卷";
        a.message = "考试时间已到";
        auto out = std::make_shared<std::optional<bool>>();
        auto t = awaitInto(BasicDialog::showConfirmDialog(a), out);
        QTRY_VERIFY(bodyAtRest());
        // The absence checks mean something only because the body has already come to rest; before
        // that, the buttons might merely not exist yet.
        QVERIFY(!findVisible(m_window, "dialogCancel"));
        QVERIFY(!findVisible(m_window, "dialogClose"));
        QVERIFY(findVisible(m_window, "dialogConfirm"));
        QTest::keyClick(m_window, Qt::Key_Escape); // the back action does not close it
        QVERIFY(om()->isOpen("custom_confirm_dialog"));
    }

    void backActionClosesThePictureViewer()
    {
        auto t = BasicDialog::imagePreviewDialog(QString());
        QTRY_VERIFY(bodyAtRest());
        QVERIFY(om()->isOpen("image_view_dialog"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!om()->isOpen("image_view_dialog"));
        // Opened again under the same tag, which also shows that closing by key left nothing
        // behind to stop a second viewer.
        auto t2 = BasicDialog::imagePreviewDialog(QString());
        QTRY_VERIFY(bodyAtRest());
        click({600, 450}); // a tap on the viewer closes it
        QVERIFY(!om()->isOpen("image_view_dialog"));
        QCOMPARE(pageClicks(), 0);
    }

    void loadingBlocksClicksUntilItsDelayEnds()
    {
        // Hiding before the 150 ms delay is over leaves the catch layer in place until the delay
        // ends. The click below has to come within that time.
        LoadingManager::show({}, 150);
        QTRY_COMPARE(layersInScene(), 1); // the catch layer is in the scene
        LoadingManager::hide();
        click({600, 450});
        QCOMPARE(pageClicks(), 0); // caught: the first click does not close the catch layer
        QVERIFY(om()->isOpen(LoadingManager::maskTag()));
        QTRY_VERIFY_WITH_TIMEOUT(!om()->isOpen(LoadingManager::maskTag()), 1000);
        click({600, 450});
        QCOMPARE(pageClicks(), 1);

        // With a 10 ms delay the indicator itself appears. The page's count goes from 1, unchanged
        // under the mask, to 2 once the layer has faded out.
        LoadingManager::show({}, 10);
        QTRY_VERIFY_WITH_TIMEOUT(om()->loadingVisible(), 1000);
        QTRY_COMPARE(findNamed(m_window, "loadingLayer")->opacity(), 1.0);
        click({30, 30}); // the indicator's mask is not closed by a click either
        QCOMPARE(pageClicks(), 1);
        QVERIFY(om()->loadingVisible());
        LoadingManager::hide();
        QTRY_VERIFY(!findNamed(m_window, "loadingLayer")->isVisible()); // the fade-out ended
        click({30, 30});
        QCOMPARE(pageClicks(), 2);
    }

    void toastCatchesNoInput()
    {
        ToastManager::show("已自动跳转至第一道未做题");
        // Waits until the pill is fully drawn; a click made before it appeared would reach the
        // page and prove nothing.
        QTRY_VERIFY(shownToast() && shownToast()->opacity() == 1.0);
        click({600, 450}); // the middle of the window, under the pill
        QCOMPARE(pageClicks(), 1);
    }

    void dialogBodyStopsAtItsShare()
    {
        QQuickItem *d = createInCanvas(R"(
LayoutDialog {
    availableHeight: 600
    title: "做题设置"
    cancelText: "取消"
    Column { Repeater { model: 40; Text { text: "第" + index + "行" } } }
})");
        QVERIFY(d);
        QQuickItem *body = d->findChild<QQuickItem *>("dialogBody");
        QVERIFY(body);
        // Forty rows need more room than there is, so the body is held at 429.5 of the 600
        // available and has to scroll.
        QCOMPARE(body->height(), 429.5);
        QVERIFY(body->property("interactive").toBool());
        // Must go before cleanup(), which counts every item named "dialogBody" and would wait in
        // vain for zero.
        delete d;

        QQuickItem *small = createInCanvas(R"(
LayoutDialog { availableHeight: 600; title: "t"; Text { text: "一行" } })");
        QQuickItem *smallBody = small->findChild<QQuickItem *>("dialogBody");
        // One line of text stays well under the limit, so the body takes the height of its content
        // and does not scroll.
        QVERIFY(smallBody->height() < 100);
        QVERIFY(!smallBody->property("interactive").toBool());
        delete small;
    }

    void disabledButtonIsFadedAndIgnoresTaps()
    {
        QQuickItem *b = createInCanvas(R"(
PrimaryButton { x: 300; y: 300; text: "开始练习"; enabled: false; property int taps: 0; onTapped: taps += 1 })");
        QVERIFY(b);
        QCOMPARE(b->opacity(), 0.3);
        click(centreOf(b));
        QCOMPARE(b->property("taps").toInt(), 0);
        b->setEnabled(true);
        // Compared without waiting, so the opacity has to change together with the enabled state,
        // not through an animation.
        QCOMPARE(b->opacity(), 1.0);
        click(centreOf(b));
        QCOMPARE(b->property("taps").toInt(), 1);
        QCOMPARE(b->height(), 32.0);
        // No icons: only the label, 16 in on each side.
        const auto labels = b->findChildren<QQuickItem *>();
        // The search covers only the button's descendants, so the button's own text property
        // cannot be mistaken for the label.
        double labelWidth = 0;
        for (QQuickItem *i : labels)
            if (i->property("text").toString() == "开始练习")
                labelWidth = i->implicitWidth();
        QVERIFY(labelWidth > 0);
        QCOMPARE(b->implicitWidth(), labelWidth + 32);
        // With no icon size given, the size is 14 at first and then follows the font size, 16
        // after the change below.
        QCOMPARE(b->property("effectiveIconSize").toReal(), 14.0);
        b->setProperty("fontSize", 16);
        QCOMPARE(b->property("effectiveIconSize").toReal(), 16.0);
        delete b;
    }

    void hoverRegionFollowsThePointer()
    {
        // The region covers x 100 to 180 and y 600 to 640, so (140, 620) is its centre and (50,
        // 500) lies outside. The first move puts the pointer at a known place outside.
        QQuickItem *h = createInCanvas(R"(
HoverBuilder { x: 100; y: 600; width: 80; height: 40 })");
        QVERIFY(h);
        QTest::mouseMove(m_window, {50, 500});
        QVERIFY(!h->property("hovered").toBool());
        QTest::mouseMove(m_window, {140, 620});
        QTRY_VERIFY(h->property("hovered").toBool());
        QTest::mouseMove(m_window, {50, 500});
        QTRY_VERIFY(!h->property("hovered").toBool());
        delete h;
    }
};

QTEST_MAIN(TestKitViews)
#include "tst_kit_views.moc"
