// The kit's rounded shapes as the software renderer draws them inside the scaled canvas (a
// window narrower than the design): corners rounded, outlines without gaps, pills without
// notches.
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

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
};

QTEST_MAIN(TestKitRendering)
#include "tst_kit_rendering.moc"
