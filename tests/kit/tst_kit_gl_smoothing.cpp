// The kit's rounded shapes as the GL renderer draws them inside the scaled canvas: pill caps,
// card corners and the corners a mask cuts off a picture smoothed (pixels between the fill and
// the background along the curve), the score gauge's ring smoothed and of one tone all round,
// the diagonal of a chosen chip's check badge smoothed. The test runs on a virtual X display
// of its own (xvfb-run), under the GL renderer whatever the environment says.
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtMath>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include "scene_items.h"
#include <cstdio>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

// Pixels of the box that are neither the background nor the fill: the smoothed edge.
int blended(const QImage &shot, const QRect &box, QRgb background, QRgb fill)
{
    int n = 0;
    const int tolerance = SceneItems::colourDistance(background, fill) / 8;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            n += SceneItems::colourDistance(p, background) > tolerance && SceneItems::colourDistance(p, fill) > tolerance;
        }
    return n;
}
} // namespace

class TestKitGlSmoothing : public QObject
{
    Q_OBJECT
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    QImage m_shot;

    QRect boxOf(const char *name) { return SceneItems::boxInShot(m_window, name, m_shot); }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlApplicationEngine(this);
        m_engine->addImportPath("qrc:/");
        QQmlComponent c(m_engine);
        // The canvas at 1024 wide, as the smallest window has it: 0.85 device pixels a unit.
        c.setData(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: 1024; height: 400; visible: true
    color: Qt.rgba(242 / 255, 243 / 255, 245 / 255, 1)
    ScaledCanvas {
        PrimaryButton { objectName: "pill"; x: 40; y: 40; fixedWidth: 160; height: 40; borderRadius: 20; text: "开始练习"; onTapped: {} }
        RoundBox { objectName: "card"; x: 40; y: 120; width: 300; height: 160; radius: 12; color: "white" }
        ResultScoreGauge { objectName: "gauge"; x: 420; y: 100; value: 0; centreText: ""; caption: "" }
        Item {
            objectName: "masked"; x: 660; y: 120; width: 300; height: 160
            Rectangle { anchors.fill: parent; color: Qt.rgba(0x13 / 255, 0x78 / 255, 1, 1) }
            CornerMask { anchors.fill: parent; radius: 12; color: Qt.rgba(242 / 255, 243 / 255, 245 / 255, 1) }
        }
        OptionChip { objectName: "chip"; x: 40; y: 320; width: 160; text: "全部"; chosen: true }
    }
})", QUrl("qrc:/Quorvel/test_gl_smoothing.qml"));
        m_window = qobject_cast<QQuickWindow *>(c.create());
        QVERIFY2(m_window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE_NE(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        QTRY_VERIFY(!(m_shot = m_window->grabWindow()).isNull());
        if (qEnvironmentVariableIsSet("QUORVEL_SHOT"))
            m_shot.save(qEnvironmentVariable("QUORVEL_SHOT"));
    }
    void cleanupTestCase() { delete m_window; }

    // Each rounded end of a pill, and each corner of a card, has a band of blended pixels along
    // its curve (under the software renderer 30 and more on a cap this size); a stepped edge
    // has none.
    void roundedEdgesAreSmoothed_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("radius"); // device pixels
        QTest::addColumn<QRgb>("fill");
        QTest::newRow("filled pill") << QByteArray("pill") << 17 << qRgb(0x13, 0x78, 0xFF);
        QTest::newRow("white card") << QByteArray("card") << 10 << qRgb(255, 255, 255);
        QTest::newRow("masked picture") << QByteArray("masked") << 10 << qRgb(0x13, 0x78, 0xFF);
    }
    void roundedEdgesAreSmoothed()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, radius);
        QFETCH(QRgb, fill);
        const QRect b = boxOf(name.constData());
        QVERIFY(b.width() > 100);
        QVERIFY2(SceneItems::colourDistance(m_shot.pixel(b.center().x(), b.top() + radius), fill) < 40, "not the fill inside the box");
        const QRgb background = qRgb(0xF2, 0xF3, 0xF5);
        const QRect corners[] = {QRect(b.left() - 1, b.top() - 1, radius + 1, radius + 1),
                                 QRect(b.right() - radius, b.top() - 1, radius + 2, radius + 1),
                                 QRect(b.left() - 1, b.bottom() - radius, radius + 1, radius + 2),
                                 QRect(b.right() - radius, b.bottom() - radius, radius + 2, radius + 2)};
        for (const QRect &corner : corners) {
            const int n = blended(m_shot, corner, background, fill);
            QVERIFY2(n >= radius / 2,
                     qPrintable(QStringLiteral("%1 smoothed pixels in the corner at %2,%3").arg(n).arg(corner.x()).arg(corner.y())));
        }
    }

    // The check badge's diagonal, in its lower half (clear of the tick): in each row a pixel
    // between the badge's colour and the chip's next to where the edge crosses. Its outer
    // corner is rounded off as the chip's own, so the corner pixel is the background.
    void chipBadgeDiagonalIsSmoothed()
    {
        const QRect b = boxOf("chipBadge");
        QVERIFY(b.width() >= 12);
        const QRgb badge = qRgb(0x13, 0x78, 0xFF);
        const QRgb chip = qRgb(0xE5, 0xF0, 0xFF);
        QVERIFY2(SceneItems::colourDistance(m_shot.pixel(b.right() - 1, b.top() + b.height() / 3), badge) < 40, "no badge");
        int smoothedRows = 0;
        const int rows = b.height() * 3 / 8;
        for (int row = b.height() - rows; row < b.height() - 1; ++row) {
            const int crossing = b.left() + row * b.width() / b.height();
            smoothedRows += blended(m_shot, QRect(crossing - 2, b.top() + row, 5, 1), chip, badge) > 0;
        }
        QVERIFY2(smoothedRows >= rows - 2, qPrintable(QStringLiteral("%1 of %2 rows smoothed").arg(smoothedRows).arg(rows - 1)));
        const QRgb corner = m_shot.pixel(b.right(), b.top());
        QVERIFY2(SceneItems::colourDistance(corner, qRgb(0xF2, 0xF3, 0xF5)) < 60,
                 qPrintable(QStringLiteral("corner %1").arg(QColor(corner).name())));
    }

    // Along the middle of the ring, from 7 o'clock over 12 to 5 o'clock, the track is of one
    // tone: no darker seam where pieces of its path meet. Its edges are smoothed.
    void gaugeTrackIsEvenAndSmoothed()
    {
        const QRect b = boxOf("gauge");
        QVERIFY(b.width() > 100);
        const QPointF centre = QRectF(b).center();
        const double thickness = 14 * b.width() / 180.0;
        const double middle = b.width() / 2.0 - thickness / 2;
        const QPoint top = (centre + QPointF(0, -middle)).toPoint();
        const QRgb tone = m_shot.pixel(top);
        QVERIFY2(SceneItems::colourDistance(tone, qRgb(255, 255, 255)) > 30, "no track at 12 o'clock");
        for (double angle = 140; angle <= 400; angle += 0.5) {
            const QPointF at = centre + middle * QPointF(qCos(qDegreesToRadians(angle)), qSin(qDegreesToRadians(angle)));
            const QRgb p = m_shot.pixel(at.toPoint());
            QVERIFY2(SceneItems::colourDistance(p, tone) <= 6, qPrintable(QStringLiteral("seam at %1 degrees: %2 against %3")
                                                             .arg(angle).arg(QColor(p).name(), QColor(tone).name())));
        }
        // Across the ring's outer edge at 10:30 (where it runs diagonally) pixels between the
        // track's tone and the background.
        const QRgb background = m_shot.pixel((centre + QPointF(0, -middle - thickness)).toPoint());
        int n = 0;
        for (int i = 0; i < 12; ++i) {
            const double angle = qDegreesToRadians(220.0 + i * 2);
            const QPointF edge = centre + (middle + thickness / 2) * QPointF(qCos(angle), qSin(angle));
            n += blended(m_shot, QRect(edge.toPoint() - QPoint(1, 1), QSize(3, 3)), background, tone) > 0;
        }
        QVERIFY2(n >= 8, qPrintable(QString::number(n)));
    }
};

int main(int argc, char *argv[])
{
    // Onto a virtual X display first (once), under the GL renderer.
    if (!qEnvironmentVariableIsSet("QUORVEL_ON_XVFB")) {
        qputenv("QUORVEL_ON_XVFB", "1");
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                 const_cast<char *>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_BACKEND", "rhi");
    QGuiApplication app(argc, argv);
    TestKitGlSmoothing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kit_gl_smoothing.moc"
