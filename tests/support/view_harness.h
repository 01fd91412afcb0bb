#pragma once
// Loads one page of the Quorvel QML module into a window scaled like the application's
// (design width 1200), for view tests and screenshots. The pages get the harness's own
// context: the standard one, with whatever fakes the test puts in before load().
#include "app/startup/app_context.h"
#include "scene_items.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

class ViewHarness
{
public:
    QQmlEngine engine;
    std::shared_ptr<AppContext> context = AppContext::standard();
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *page = nullptr;

    ViewHarness()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        AppContext::attach(&engine, context);
    }

    // pageUrl: "qrc:/Quorvel/pages/LoginPage.qml"
    bool load(const QString &pageUrl, int width, int height)
    {
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Window
Window {
    width: %1; height: %2; visible: true; color: "white"
    Item {
        id: canvas
        objectName: "canvas"
        width: 1200
        height: parent.height * 1200 / parent.width
        scale: parent.width / 1200
        transformOrigin: Item.TopLeft
        Loader { objectName: "pageLoader"; anchors.fill: parent; source: "%3" }
    }
})").arg(width).arg(height).arg(pageUrl).toUtf8();
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/harness.qml")));
        QObject *obj = component.create();
        if (!obj) {
            qWarning() << component.errors();
            return false;
        }
        window.reset(qobject_cast<QQuickWindow *>(obj));
        if (!window)
            return false;
        auto *loader = window->findChild<QQuickItem *>(QStringLiteral("pageLoader"));
        if (!loader)
            return false;
        page = loader->property("item").value<QQuickItem *>();
        if (!page)
            qWarning() << "page did not load";
        return page != nullptr && QTest::qWaitForWindowExposed(window.get());
    }

    // The item of that objectName, also among the items that repeaters made (which have no
    // QObject parent, only a visual one).
    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        if (T *t = window->findChild<T *>(name))
            return t;
        return qobject_cast<T *>(findItem(window->contentItem(), name));
    }
    static QQuickItem *findItem(QQuickItem *root, const QString &name) { return SceneItems::findItem(root, name); }

    // Taps the item of that objectName as a user would (once a press at its centre reaches it),
    // or fails the running test saying why it could not.
    void tap(const QString &name) const { tap(find(name), name); }
    void tap(QQuickItem *item, const QString &name = QString()) const
    {
        SCENE_TAP(window.get(), item, name.isEmpty() && item ? item->objectName() : name);
    }

    // The item's rectangle in window pixels.
    QRectF windowRect(QQuickItem *item) const
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Saves a grab to $QUORVEL_SCREENSHOT_DIR/name.png when that variable is set.
    void screenshot(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};
