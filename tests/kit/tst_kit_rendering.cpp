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
#include "scene_items.h"
#include <memory>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

class TestKitRendering : public QObject
{
    Q_OBJECT
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    QImage m_shot;

    QRect boxOf(const char *name) { return SceneItems::boxInShot(m_window, name, m_shot); }

    static QQuickItem *itemNamed(QQuickItem *under, const QString &name) { return SceneItems::findItem(under, name); }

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
        Hairline { objectName: "line0"; x: 40; y: 200.3; width: 300; color: "black" }
        Hairline { objectName: "line1"; x: 40; y: 210.6; width: 300; color: "black" }
        Hairline { objectName: "line2"; x: 40; y: 221.9; width: 300; color: "black" }
        Hairline { objectName: "column0"; vertical: true; x: 400.4; y: 200; height: 60; color: "black" }
        ExpandMark { objectName: "plus"; x: 500.3; y: 200.6; color: Qt.rgba(19 / 255, 120 / 255, 1, 1) }
        ExpandMark { objectName: "minus"; x: 540.7; y: 200.2; color: Qt.rgba(19 / 255, 120 / 255, 1, 1); minus: true }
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
        QVERIFY(SceneItems::colourDistance(fill, qRgb(255, 255, 255)) > 200);
        // The very corner pixel is the background, one radius in it is the fill.
        for (const QPoint corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()})
            QVERIFY2(SceneItems::colourDistance(m_shot.pixel(corner), qRgb(255, 255, 255)) < 60,
                     qPrintable(QStringLiteral("square corner at %1,%2").arg(corner.x()).arg(corner.y())));
        QVERIFY(SceneItems::colourDistance(m_shot.pixel(b.left() + 4, b.top() + 4), fill) < 60);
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
                    best = std::max(best, SceneItems::colourDistance(m_shot.pixel(x, y), qRgb(255, 255, 255)));
                QVERIFY2(best > 40, qPrintable(QStringLiteral("gap in the outline at %1,%2").arg(x).arg(edge)));
            }
        }
        for (int y = b.top() + 6; y <= b.bottom() - 6; ++y) {
            for (const int edge : {b.left(), b.right()}) {
                int best = 0;
                for (int x = edge - 1; x <= edge + 1; ++x)
                    best = std::max(best, SceneItems::colourDistance(m_shot.pixel(x, y), qRgb(255, 255, 255)));
                QVERIFY2(best > 40, qPrintable(QStringLiteral("gap in the outline at %1,%2").arg(edge).arg(y)));
            }
        }
    }

    // A thin line at 0.85 device pixels per unit: exactly one row (or column) of whole device
    // pixels in full colour along its length, wherever it starts.
    void hairlinesAreOneWholePixel()
    {
        for (const char *name : {"line0", "line1", "line2"}) {
            const QRect b = boxOf(name);
            int rows = 0;
            for (int y = b.top() - 2; y <= b.bottom() + 2; ++y) {
                int dark = 0;
                for (int x = b.left() + 2; x <= b.right() - 2; ++x)
                    dark += qGray(m_shot.pixel(x, y)) < 40;
                if (dark == 0)
                    continue;
                QCOMPARE(dark, b.width() - 4); // unbroken
                ++rows;
            }
            QVERIFY2(rows == 1, qPrintable(QStringLiteral("%1: %2 rows").arg(name).arg(rows)));
        }
        const QRect v = boxOf("column0");
        int columns = 0;
        for (int x = v.left() - 2; x <= v.right() + 2; ++x)
            columns += qGray(m_shot.pixel(x, v.center().y())) < 40;
        QCOMPARE(columns, 1);
    }

    // Lines as the result page has them: on a card drawn as a path, in a scrolling list, in a
    // window like the application's (transparent, its canvas scaled by a binding on its width),
    // resized after the lines were made, so that their own geometry never changes, and the cards
    // then drawn again without the lines changing (the software renderer paints a path over
    // whatever it did not repaint above it). At every size each line is drawn, as one unbroken
    // row of whole device pixels.
    void hairlinesOnPathCardsAtEverySize()
    {
        QQmlComponent c(m_engine);
        c.setData(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    id: window
    width: 1200; height: 600; visible: true
    color: "transparent"
    Rectangle { anchors.fill: parent; color: "white" }
    Item {
        id: canvas
        width: 1200
        height: window.height * 1200 / window.width
        scale: window.width / 1200
        transformOrigin: Item.TopLeft
        Binding { target: KitShapes; property: "canvasScale"; value: canvas.scale }
        ListView {
            x: 40; y: 100.4; width: 900; height: 400
            clip: true
            model: 2
            spacing: 16
            delegate: Item {
                required property int index
                width: 900
                height: 100
                RoundBox { objectName: "card" + index; anchors.fill: parent; radius: 12; color: "white" }
                Column {
                    width: 900
                    spacing: 12
                    Item { width: 10; height: 20.3 }
                    Hairline { objectName: "cardLine" + index; width: parent.width; color: "black" }
                }
            }
        }
    }
})", QUrl("qrc:/Quorvel/test_card_lines.qml"));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(c.create()));
        QVERIFY2(window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        int tone = 0xff;
        for (const QSize size : {QSize(1024, 768), QSize(1600, 1000), QSize(1024, 768)}) {
            window->resize(size);
            QTRY_COMPARE(window->contentItem()->width(), size.width());
            window->grabWindow(); // drawn once as laid out
            // The cards drawn again, the lines not touched.
            --tone;
            for (const char *card : {"card0", "card1"})
                itemNamed(window->contentItem(), QString::fromLatin1(card))->setProperty("color", QColor(tone, tone, tone));
            const QImage shot = window->grabWindow();
            for (const QString name : {QStringLiteral("cardLine0"), QStringLiteral("cardLine1")}) {
                QQuickItem *line = itemNamed(window->contentItem(), name);
                QVERIFY(line);
                const QRect b = line->mapRectToScene(QRectF(0, 0, line->width(), line->height())).toAlignedRect();
                int rows = 0;
                for (int y = b.top() - 2; y <= b.bottom() + 2; ++y) {
                    int dark = 0;
                    for (int x = b.left() + 2; x <= b.right() - 2; ++x)
                        dark += qGray(shot.pixel(x, y)) < 40;
                    if (dark == 0)
                        continue;
                    QCOMPARE(dark, b.width() - 4); // unbroken
                    ++rows;
                }
                QVERIFY2(rows == 1, qPrintable(QStringLiteral("%1 at %2x%3: %4 rows").arg(name).arg(size.width()).arg(size.height()).arg(rows)));
            }
        }
    }

    // The expand marks' signs hold at this scale: the "+" has both strokes, the "−" only the
    // horizontal one, each as long as the other.
    void expandMarksHoldTheirSigns()
    {
        auto whiteRun = [&](const QRect &b, bool horizontal) {
            int run = 0;
            const QPoint c = b.center();
            for (int i = -b.width() / 2; i <= b.width() / 2; ++i) {
                const QRgb px = horizontal ? m_shot.pixel(c.x() + i, c.y()) : m_shot.pixel(c.x(), c.y() + i);
                run += qGray(px) > 200;
            }
            return run;
        };
        const QRect plus = boxOf("plus"), minus = boxOf("minus");
        const int across = whiteRun(plus, true), down = whiteRun(plus, false);
        QVERIFY2(across >= plus.width() / 3, qPrintable(QString::number(across)));
        QVERIFY2(qAbs(across - down) <= 1, qPrintable(QStringLiteral("%1 across, %2 down").arg(across).arg(down)));
        QVERIFY(whiteRun(minus, true) >= minus.width() / 3);
        QVERIFY2(whiteRun(minus, false) <= 3, qPrintable(QString::number(whiteRun(minus, false))));
    }

    void thePillIsEvenAlongItsLength()
    {
        const QRect b = boxOf("pill");
        QVERIFY(b.width() > 100);
        // A row above the text, from one rounded end to the other: one even tone, no notch.
        const double unit = b.height() / 30.0;
        const int y = b.top() + int(5 * unit);
        const QRgb tone = m_shot.pixel(b.center().x(), y);
        QVERIFY(SceneItems::colourDistance(tone, qRgb(255, 255, 255)) > 200);
        for (int x = b.left() + int(15 * unit); x <= b.right() - int(15 * unit); ++x)
            QVERIFY2(SceneItems::colourDistance(m_shot.pixel(x, y), tone) < 30, qPrintable(QStringLiteral("notch at %1,%2").arg(x).arg(y)));
        QVERIFY(SceneItems::colourDistance(m_shot.pixel(b.topLeft()), qRgb(255, 255, 255)) < 60);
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
                    if (SceneItems::colourDistance(shot.pixel(x, y), qRgb(255, 0, 0)) < 60)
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
