// The kit's rounded shapes as the software renderer draws them inside the scaled canvas (a
// window narrower than the design): corners rounded, outlines without gaps, pills without
// notches, and nothing drawn outside a scrolling view.
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {
int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}
} // namespace

class TestKitRendering : public QObject
{
    Q_OBJECT
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    QImage m_shot;

    // The item's box in the grabbed picture.
    QRect boxOf(const char *name)
    {
        auto *item = m_window->findChild<QQuickItem *>(QString::fromLatin1(name));
        if (!item)
            return {};
        const qreal dpr = m_shot.devicePixelRatio();
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect();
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
    width: 1024; height: 400; visible: true
    color: "white"
    ScaledCanvas {
        PrimaryButton { objectName: "primary"; x: 40; y: 40; fixedWidth: 160; text: "立即更新"; onTapped: {} }
        GuestButton { objectName: "outlined"; x: 240; y: 40; fixedWidth: 160; text: "取消" }
        ToastPill { objectName: "pill"; x: 40; y: 120; message: "已自动跳转至第一道未做题" }
    }
})", QUrl("qrc:/Quorvel/test_rendering.qml"));
        m_window = qobject_cast<QQuickWindow *>(c.create());
        QVERIFY2(m_window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(!(m_shot = m_window->grabWindow()).isNull());
        if (qEnvironmentVariableIsSet("QUORVEL_SHOT"))
            m_shot.save(qEnvironmentVariable("QUORVEL_SHOT"));
    }
    void cleanupTestCase() { delete m_window; }

    void primaryButtonCornersAreRounded()
    {
        const QRect b = boxOf("primary");
        QVERIFY(b.width() > 100);
        const QRgb fill = m_shot.pixel(b.center());
        QVERIFY(distance(fill, qRgb(255, 255, 255)) > 200);
        // The very corner pixel is the background, one radius in it is the fill.
        for (const QPoint corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()})
            QVERIFY2(distance(m_shot.pixel(corner), qRgb(255, 255, 255)) < 60,
                     qPrintable(QStringLiteral("square corner at %1,%2").arg(corner.x()).arg(corner.y())));
        QVERIFY(distance(m_shot.pixel(b.left() + 4, b.top() + 4), fill) < 60);
    }

    void outlinesHaveNoGaps()
    {
        const QRect b = boxOf("outlined");
        QVERIFY(b.width() > 100);
        // Every column between the corners has some outline in the top and the bottom rows.
        for (int x = b.left() + 6; x <= b.right() - 6; ++x) {
            for (const int edge : {b.top(), b.bottom()}) {
                int best = 0;
                for (int y = edge - 1; y <= edge + 1; ++y)
                    best = std::max(best, distance(m_shot.pixel(x, y), qRgb(255, 255, 255)));
                QVERIFY2(best > 40, qPrintable(QStringLiteral("gap in the outline at %1,%2").arg(x).arg(edge)));
            }
        }
        for (int y = b.top() + 6; y <= b.bottom() - 6; ++y) {
            for (const int edge : {b.left(), b.right()}) {
                int best = 0;
                for (int x = edge - 1; x <= edge + 1; ++x)
                    best = std::max(best, distance(m_shot.pixel(x, y), qRgb(255, 255, 255)));
                QVERIFY2(best > 40, qPrintable(QStringLiteral("gap in the outline at %1,%2").arg(edge).arg(y)));
            }
        }
    }

    void thePillIsEvenAlongItsLength()
    {
        const QRect b = boxOf("pill");
        QVERIFY(b.width() > 100);
        // A row above the text, from one rounded end to the other: one even tone, no notch.
        const double unit = b.height() / 30.0;
        const int y = b.top() + int(5 * unit);
        const QRgb tone = m_shot.pixel(b.center().x(), y);
        QVERIFY(distance(tone, qRgb(255, 255, 255)) > 200);
        for (int x = b.left() + int(15 * unit); x <= b.right() - int(15 * unit); ++x)
            QVERIFY2(distance(m_shot.pixel(x, y), tone) < 30, qPrintable(QStringLiteral("notch at %1,%2").arg(x).arg(y)));
        QVERIFY(distance(m_shot.pixel(b.topLeft()), qRgb(255, 255, 255)) < 60);
    }

    // Boxes in a scrolling view, one beyond its lower edge, then one scrolled out above it:
    // neither shows outside the view, the one scrolled in shows inside it.
    void boxesOutsideAScrolledViewAreNotDrawn()
    {
        QQmlComponent c(m_engine);
        c.setData(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: 1024; height: 700; visible: true
    color: "white"
    ScaledCanvas {
        Item {
            x: 40; y: 240; width: 500; height: 160
            clip: true
            Flickable {
                objectName: "view"
                width: 500; height: 160
                clip: true
                contentHeight: 1000
                RoundBox { y: 0; width: 400; height: 60; radius: 10; color: "red" }
                RoundBox { y: 300; width: 400; height: 60; radius: 10; color: "red" }
            }
        }
    }
})", QUrl("qrc:/Quorvel/test_scrolled.qml"));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(c.create()));
        QVERIFY2(window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *view = window->findChild<QQuickItem *>(QStringLiteral("view"));
        QVERIFY(view);

        // Red pixels inside and outside the view's box.
        const auto count = [&](const QImage &shot) {
            const qreal dpr = shot.devicePixelRatio();
            const QRectF r = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
            const QRect box = QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr)
                                  .toAlignedRect()
                                  .adjusted(-1, -1, 1, 1);
            QPair<int, int> inOut;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (distance(shot.pixel(x, y), qRgb(255, 0, 0)) < 60)
                        ++(box.contains(x, y) ? inOut.first : inOut.second);
            return inOut;
        };

        QImage shot = window->grabWindow();
        QVERIFY(count(shot).first > 1000);
        QCOMPARE(count(shot).second, 0);

        view->setProperty("contentY", 200);
        QTRY_VERIFY(count(shot = window->grabWindow()).first > 0);
        if (qEnvironmentVariableIsSet("QUORVEL_SHOT"))
            shot.save(qEnvironmentVariable("QUORVEL_SHOT") + QStringLiteral(".scrolled.png"));
        QCOMPARE(count(shot).second, 0);
    }
};

QTEST_MAIN(TestKitRendering)
#include "tst_kit_rendering.moc"
