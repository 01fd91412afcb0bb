// Geometry and labels of the kit: slider thumb and track, dialog body limit, attached pop-up
// placement, picture viewer zoom, tinted icons.
#include "app/kit/contrast.h"
#include "app/kit/image_viewer_state.h"
#include "app/kit/kit_shapes.h"
#include "app/kit/pixel_snap.h"
#include "app/kit/tint_image_provider.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <cmath>

// Checks the arithmetic behind the kit's shapes against fixed expected numbers, without showing a
// window. Qt Test runs the slots in declaration order, and a slot with a _data partner runs once
// per row, fetching the columns by name. The geometry slots call static functions, while the
// snapping and viewer slots drive an object through steps where later checks depend on earlier
// ones. KitShapes::instance() is shared between slots, so a canvas scale set in one is still there
// in the next. Scales are device pixels per design unit on a 1200-unit canvas: 1024.0 / 1200 is
// about 0.853.
class TestKitShapes : public QObject
{
    Q_OBJECT
private slots:
    // The label drops the fraction instead of rounding, so 45.9 reads 45% and a thumb shows 100%
    // only once the value really gets there.
    void thumbLabel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("cut, not rounded") << 45.9 << "45%";
        QTest::newRow("hundred") << 100.0 << "100%";
        QTest::newRow("zero") << 0.0 << "0%";
        QTest::newRow("toward zero below 0") << -3.7 << "-3%";
        // NaN has no defined conversion to an integer in C++, so it needs its own case; the label
        // falls back to 0%.
        QTest::newRow("not a number") << qQNaN() << "0%";
    }
    void thumbLabel()
    {
        QFETCH(double, value);
        QFETCH(QString, label);
        QCOMPARE(KitShapes::thumbLabel(value), label);
    }

    // The track is inset 22 at each end and centred vertically in the box. For 300x30 with a
    // height of 6 that gives x 22, width 300 - 44 = 256 and y (30 - 6) / 2 = 12.
    void trackRect_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<double>("trackHeight");
        QTest::addColumn<QRectF>("track");
        QTest::newRow("300x30, 6 high") << QRectF(0, 0, 300, 30) << 6.0 << QRectF(22, 12, 256, 6);
        // A height of 0 is replaced by 1 before centring, hence y = (30 - 1) / 2 = 14.5.
        QTest::newRow("no track height: 1") << QRectF(0, 0, 300, 30) << 0.0 << QRectF(22, 14.5, 256, 1);
        // The box's own origin is added after the insets: x = 10 + 22 = 32, y = 5 + (20 - 4) / 2 =
        // 13.
        QTest::newRow("offset box") << QRectF(10, 5, 100, 20) << 4.0 << QRectF(32, 13, 56, 4);
        // 30 - 44 would be negative, so the width stops at 0 while x keeps its inset.
        QTest::newRow("narrower than the insets") << QRectF(0, 0, 30, 30) << 6.0 << QRectF(22, 12, 0, 6);
    }
    void trackRect()
    {
        QFETCH(QRectF, box);
        QFETCH(double, trackHeight);
        QFETCH(QRectF, track);
        QCOMPARE(KitShapes::trackRect(box.x(), box.y(), box.width(), box.height(), trackHeight), track);
    }

    void dialogBodyLimit()
    {
        QCOMPARE(KitShapes::dialogBodyMaxHeight(600), 429.5);
        // When the height leaves no room for a body the limit is 0, never a negative height.
        QCOMPARE(KitShapes::dialogBodyMaxHeight(100), 0.0);
    }

    // The expected positions hold for the 1200x900 host that attachPosition() passes in. The body
    // hangs from the anchor's bottom edge, so y is 50 + 40 = 90 in the rows where it fits below.
    void attachPosition_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QSizeF>("body");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QPointF>("pos");
        const QSizeF host(1200, 900);
        Q_UNUSED(host);
        QTest::newRow("below, left edges") << QRectF(100, 50, 200, 40) << QSizeF(300, 200)
                                           << int(Qt::AlignBottom | Qt::AlignLeft) << QPointF(100, 90);
        // Right edges meet: 800 + 200 - 300 = 700.
        QTest::newRow("below, right edges") << QRectF(800, 50, 200, 40) << QSizeF(300, 200)
                                            << int(Qt::AlignBottom | Qt::AlignRight) << QPointF(700, 90);
        // The centres line up: 500 + (200 - 100) / 2 = 550.
        QTest::newRow("centred under") << QRectF(500, 50, 200, 40) << QSizeF(100, 50)
                                       << int(Qt::AlignBottom | Qt::AlignHCenter) << QPointF(550, 90);
        // Left alignment would end at 1100 + 300 = 1400, past the host's 1200, so x is pulled back
        // to 1200 - 300 = 900.
        QTest::newRow("kept inside on the right") << QRectF(1100, 50, 80, 40) << QSizeF(300, 200)
                                                  << int(Qt::AlignBottom | Qt::AlignLeft) << QPointF(900, 90);
        // Below the anchor the body would end at 800 + 40 + 200 = 1040, past 900, so its bottom
        // edge goes to the anchor's top instead: 800 - 200 = 600.
        QTest::newRow("flips above when no room below") << QRectF(100, 800, 200, 40) << QSizeF(300, 200)
                                                        << int(Qt::AlignBottom | Qt::AlignLeft) << QPointF(100, 600);
    }
    void attachPosition()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QSizeF, body);
        QFETCH(int, alignment);
        QFETCH(QPointF, pos);
        QCOMPARE(KitShapes::attachPosition(anchor, body, QSizeF(1200, 900), alignment), pos);
    }

    // A thickness is rounded to the nearest whole device pixel but never to less than one. Two
    // units at 1600 wide are 2.67 pixels and become 3, while half a unit at 1024 wide is 0.43 and
    // would vanish without the minimum.
    void linesLandOnWholeDevicePixels_data()
    {
        QTest::addColumn<double>("units");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("pixels");
        QTest::newRow("1 unit at 1024 wide: one pixel, not 0.85") << 1.0 << 1024.0 / 1200 << 1.0;
        QTest::newRow("half a unit at 1024 wide: one pixel") << 0.5 << 1024.0 / 1200 << 1.0;
        QTest::newRow("1 unit at 1600 wide: one pixel, not 1.33") << 1.0 << 1600.0 / 1200 << 1.0;
        QTest::newRow("2 units at 1600 wide: three pixels") << 2.0 << 1600.0 / 1200 << 3.0;
        QTest::newRow("1 unit at 1600 wide, pixel ratio 2: three pixels") << 1.0 << 3200.0 / 1200 << 3.0;
        QTest::newRow("no line: still one pixel") << 0.0 << 1.0 << 1.0;
    }
    void linesLandOnWholeDevicePixels()
    {
        QFETCH(double, units);
        QFETCH(double, scale);
        QFETCH(double, pixels);
        // snapLine() answers in canvas units, so the result is multiplied by the scale again to
        // compare in pixels: 1 unit at 1024 wide comes back as 1.171875 units, which is one pixel.
        QCOMPARE(KitShapes::snapLine(units, scale) * scale, pixels);
    }

    // A position moved to the nearest device pixel, a length rounded to whole ones.
    void positionsLandOnWholeDevicePixels_data()
    {
        QTest::addColumn<double>("coordinate");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("pixel");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("lengthPixels");
        // 200.3 * 0.853 = 170.92, so the offset moves it forward to 171; the length is 300 * 0.853
        // = 256 already.
        QTest::newRow("200.3 at 1024 wide: pixel 171, not 170.9") << 200.3 << 1024.0 / 1200 << 171.0 << 300.0 << 256.0;
        QTest::newRow("221.9 at 1024 wide: back to 189") << 221.9 << 1024.0 / 1200 << 189.0 << 1.1 << 1.0;
        QTest::newRow("10.2 at 1600 wide, pixel ratio 2: 27") << 10.2 << 3200.0 / 1200 << 27.0 << 0.5 << 1.0;
        // Negative positions also go to the nearest pixel, -0.7 to -1. A length of 0 stays 0 here,
        // unlike a line in snapLine(), which keeps at least one pixel.
        QTest::newRow("above the origin: -1") << -0.7 << 1.0 << -1.0 << 0.0 << 0.0;
        QTest::newRow("already whole: stays") << 12.0 << 1.0 << 12.0 << 7.0 << 7.0;
    }
    void positionsLandOnWholeDevicePixels()
    {
        QFETCH(double, coordinate);
        QFETCH(double, scale);
        QFETCH(double, pixel);
        QFETCH(double, length);
        QFETCH(double, lengthPixels);
        // offsetToPixel() returns a shift in canvas units to add to the coordinate, not the
        // snapped coordinate itself, so it is added before scaling.
        QCOMPARE((coordinate + PixelSnap::offsetToPixel(coordinate, scale)) * scale, pixel);
        QCOMPARE(PixelSnap::roundToPixels(length, scale) * scale, lengthPixels);
        // Not a scale: nothing moves.
        QCOMPARE(PixelSnap::offsetToPixel(coordinate, 0), 0.0);
        // A negative scale hands the length back unrounded, so a caller without a usable scale
        // still gets a usable size.
        QCOMPARE(PixelSnap::roundToPixels(length, -1), length);
    }

    // The blur's copies: the body's device pixels (rounded up) shrunk by the divisor, whole
    // pixels, never empty.
    void blurCopiesShrinkFromDevicePixels_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<QSize>("size");
        // Two roundings in order: 255 * 0.853 = 217.6 goes up to 218 and halves to 109; 180 *
        // 0.853 = 153.6 goes up to 154 and halves to 77.
        QTest::newRow("card at 1024 wide, a half") << 255.0 << 180.0 << 1024.0 / 1200 << 2 << QSize(109, 77);
        QTest::newRow("card at 1600 wide, an eighth") << 255.0 << 180.0 << 1600.0 / 1200 << 8 << QSize(43, 30);
        // The division rounds to nearest, not up: 218 / 10 = 21.8 gives 22, but 154 / 10 = 15.4
        // gives 15.
        QTest::newRow("the software renderer's tenth") << 255.0 << 180.0 << 1024.0 / 1200 << 10 << QSize(22, 15);
        QTest::newRow("a sliver stays one pixel") << 3.0 << 0.0 << 1.0 << 8 << QSize(1, 1);
        // A scale or divisor of 0 counts as 1, leaving only the rounding up: 10.5 becomes 11.
        QTest::newRow("no divisor, no scale: full size") << 10.5 << 4.0 << 0.0 << 0 << QSize(11, 4);
    }
    void blurCopiesShrinkFromDevicePixels()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, scale);
        QFETCH(int, divisor);
        QFETCH(QSize, size);
        QCOMPARE(KitShapes::blurCopySize(width, height, scale, divisor), size);
    }

    // One hairline is one device pixel expressed in canvas units, the inverse of the scale. Zero
    // and NaN must be rejected because that inverse would be infinite or NaN in every line drawn
    // from it.
    void hairlineFollowsTheCanvas()
    {
        KitShapes *k = KitShapes::instance();
        QSignalSpy spy(k, &KitShapes::canvasScaleChanged);
        k->setCanvasScale(1024.0 / 1200);
        QCOMPARE(k->hairline(), 1200.0 / 1024);
        k->setCanvasScale(0); // not a scale: kept
        k->setCanvasScale(std::nan(""));
        QCOMPARE(k->canvasScale(), 1024.0 / 1200);
        // The single signal belongs to the first call; the two rejected values must not notify, or
        // bindings would be evaluated again for nothing.
        QCOMPARE(spy.count(), 1);
        // With a scale of 0 the static function returns the thickness it was given.
        QCOMPARE(KitShapes::snapLine(1, 0), 1.0);
    }

    // An ancestor scaled to nothing (the canvas before the window has its size) gives the plain
    // line, with no offset that cannot be drawn at; the canvas taking its scale snaps it.
    void snapWaitsForADrawableScale()
    {
        // Locals are destroyed in reverse order, so each item leaves its parent before the parent
        // goes. Declaring a child before its parent would have the parent delete an object on the
        // stack.
        QQuickWindow window;
        QQuickItem canvas(window.contentItem());
        canvas.setTransformOrigin(QQuickItem::TopLeft);
        canvas.setScale(0);
        QQuickItem line(&canvas);
        line.setPosition(QPointF(40, 200.3));
        line.setSize(QSizeF(300, 1));
        PixelSnap snap;
        snap.setTarget(&line);
        for (const double v : {snap.dx(), snap.dy(), snap.unit(), snap.lineWidth()})
            QVERIFY(std::isfinite(v));
        QCOMPARE(snap.dx(), 0.0);
        QCOMPARE(snap.dy(), 0.0);
        QCOMPARE(snap.unit(), 1.0);
        // Without a usable scale the width is counted as if one unit were one pixel, so 300 units
        // give 300.
        QCOMPARE(snap.pixelWidth(), 300);
        QCOMPARE(snap.lineWidth(), 1.0);

        canvas.setScale(1024.0 / 1200);
        // Whatever the scale was before, it changes.
        KitShapes::instance()->setCanvasScale(2);
        KitShapes::instance()->setCanvasScale(1024.0 / 1200);
        // 300 * 1024 / 1200 = 256, which shows that the snap measured its target again after the
        // scale changed, with no second setTarget().
        QCOMPARE(snap.pixelWidth(), 256);
        QCOMPARE(snap.unit(), 1200.0 / 1024);
        // Unsnapped, the line would lie at 200.3 * 0.853 = 170.92, a fraction of 0.92 that fails
        // the check below; with dy it lies on 171.
        const double y = (200.3 + snap.dy()) * 1024 / 1200;
        QVERIFY2(y - std::floor(y) < 0.05, qPrintable(QString::number(y)));
    }

    void readableColours()
    {
        // Ratios are compared in whole hundredths, so black on white, 21:1, is 2100.
        QCOMPARE(qRound(Contrast::ratio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(Contrast::ratio(QColor(0xF9, 0xF9, 0xF9), Qt::white) * 100), 105);
        // Translucent text is taken as drawn over its background.
        QVERIFY(Contrast::ratio(QColor::fromRgba(0xCC4780FF), Qt::white) < Contrast::ratio(QColor(0x47, 0x80, 0xFF), Qt::white));
        // Already readable: itself; otherwise darker, same hue, just past the ratio.
        QCOMPARE(Contrast::readableOn(QColor(0x73, 0x37, 0x06), QColor(0xFF, 0xDD, 0xB8)).rgb(), QColor(0x73, 0x37, 0x06).rgb());
        // The alpha of 0xCC is 0.8, so the blue starts out paler than its opaque form. The two
        // bounds that follow check that it is darkened until it reaches 3:1 and hardly further.
        const QColor blue = Contrast::readableOn(QColor::fromRgba(0xCC4780FF), QColor(0xC9, 0xDB, 0xFF));
        QVERIFY(Contrast::ratio(blue, QColor(0xC9, 0xDB, 0xFF)) >= 3.0);
        QVERIFY(Contrast::ratio(blue, QColor(0xC9, 0xDB, 0xFF)) < 3.2);
        QVERIFY(qAbs(blue.hslHue() - QColor(0x47, 0x80, 0xFF).hslHue()) <= 6);
        // On a dark background: lighter.
        QVERIFY(Contrast::readableOn(QColor(0x30, 0x30, 0x30), Qt::black).lightness() > 0x30);
    }

    // One viewer goes through the whole sequence, so each expected value builds on the last. Zooms
    // multiply the current scale, with the fitting scale as the floor.
    void viewerStartsFittedAndNeverShrinksBelow()
    {
        ImageViewerState v;
        v.setImageWidth(1500);
        v.setImageHeight(500);
        QCOMPARE(v.minScale(), 0.5);
        QCOMPARE(v.scale(), 0.5);
        v.zoomBy(0.5);
        QCOMPARE(v.scale(), 0.5); // not below the fitting scale
        // The scale goes from 0.5 to 0.5 * 4 = 2.0.
        v.zoomBy(4, QPointF(100, 0));
        QCOMPARE(v.scale(), 2.0);
        // The point under the pointer stays put: offset = around + (0 - around) * 4.
        QCOMPARE(v.offset(), QPointF(-300, 0));
        v.zoomBy(10); // around the centre: the offset grows with the picture
        QCOMPARE(v.scale(), 20.0); // no upper limit
        QCOMPARE(v.offset(), QPointF(-3000, 0));
        v.panBy(10, 5);
        QCOMPARE(v.offset(), QPointF(-2990, 5));
        v.reset();
        QCOMPARE(v.scale(), 0.5);
        QCOMPARE(v.offset(), QPointF());
        // reset() has put the picture back at its fitting scale, where a pan is ignored; the same
        // call moved it while it was zoomed in.
        v.panBy(10, 10); // fitted: stays centred
        QCOMPARE(v.offset(), QPointF());
        v.setImageHeight(2520); // a new picture refits
        QCOMPARE(v.scale(), 0.5);
    }

    // The viewer's gestures, each step as its handler reports it, on a 1500 x 500 picture
    // fitted at 0.5: "wheel <delta> <x> <y>", "pinch on|off", "pinch <scale>",
    // "drag on|off <x> <y>", "drag <x> <y>".
    void viewerGestures_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("offset");
        // One wheel step of 120 multiplies the scale by 1.1, and the offset becomes 100 + (0 -
        // 100) * 1.1 = -10.
        QTest::newRow("wheel forward zooms in a tenth around the pointer")
            << QStringList{"wheel 120 100 0"} << 0.55 << QPointF(-10, 0);
        QTest::newRow("wheel back at the fit stays fitted") << QStringList{"wheel -120 0 0"} << 0.5 << QPointF();
        QTest::newRow("a sideways wheel leaves the zoom")
            << QStringList{"wheel 120 0 0", "wheel 0 0 0"} << 0.55 << QPointF();
        // Pinch scales are totals since the pinch began, so only the growth since the last step
        // applies: 2 / 1, then 3 / 2, giving 0.5 * 2 * 1.5 = 1.5. Multiplying by each total would
        // give 3.0.
        QTest::newRow("a pinch applies each step's growth once")
            << QStringList{"pinch on", "pinch 2", "pinch 3", "pinch off"} << 1.5 << QPointF();
        // If the last total of 2 were kept, the second pinch would grow by 2 / 2 and stay at 1.0.
        QTest::newRow("the next pinch starts again at 1")
            << QStringList{"pinch on", "pinch 2", "pinch off", "pinch on", "pinch 2", "pinch off"} << 2.0 << QPointF();
        // The pinch comes first because a fitted picture does not pan. The moves add (20, 10) and
        // (5, 0), measured from the previous point and not from the start.
        QTest::newRow("a drag pans by each move")
            << QStringList{"pinch on", "pinch 2", "pinch off", "drag on 10 10", "drag 30 20", "drag 35 20", "drag off 35 20"}
            << 1.0 << QPointF(25, 10);
        // Pressing at 0 0 and releasing at 5 5 without a move between them leaves the offset
        // alone: the release position is not a move.
        QTest::newRow("moves outside a drag pan nothing")
            << QStringList{"pinch on", "pinch 2", "pinch off", "drag 30 20", "drag on 0 0", "drag off 5 5", "drag 40 40"}
            << 1.0 << QPointF();
    }
    void viewerGestures()
    {
        QFETCH(QStringList, steps);
        QFETCH(double, scale);
        QFETCH(QPointF, offset);
        ImageViewerState v;
        v.setImageWidth(1500);
        v.setImageHeight(500);
        for (const QString &step : steps) {
            const QStringList w = step.split(' ');
            const auto at = [&](int i) { return QPointF(w.at(i).toDouble(), w.at(i + 1).toDouble()); };
            if (w[0] == "wheel")
                v.wheel(w[1].toInt(), at(2));
            else if (w[0] == "pinch" && (w[1] == "on" || w[1] == "off"))
                v.setPinching(w[1] == "on");
            else if (w[0] == "pinch")
                v.pinchTo(w[1].toDouble());
            else if (w[1] == "on" || w[1] == "off")
                v.setDragging(w[1] == "on", at(2));
            else
                v.dragTo(at(1));
        }
        QCOMPARE(v.scale(), scale);
        QCOMPARE(v.offset(), offset);
    }

    // The url carries the colour as hex, then the resource path without its scheme; a relative
    // path is placed under Quorvel. An opaque colour takes six digits, and one with alpha takes
    // eight with the alpha first, 128 being 80.
    void tintRecoloursOwnResourcesOnly()
    {
        QCOMPARE(TintImageProvider::url("assets/icons/logout.svg", QColor(0x13, 0x78, 0xFF)),
                 QString("image://tint/1378ff/Quorvel/assets/icons/logout.svg"));
        QCOMPARE(TintImageProvider::url("qrc:/Quorvel/assets/x.png", QColor(255, 0, 0, 128)),
                 QString("image://tint/80ff0000/Quorvel/assets/x.png"));

        TintImageProvider provider;
        QSize size;
        const QImage img = provider.requestImage("ff0000/Quorvel/assets/icons/logout.svg", &size, QSize(24, 24));
        QCOMPARE(size, QSize(24, 24));
        bool sawRed = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Only fully opaque pixels are compared, as the partly covered ones along the
                // edges carry alpha.
                if (c.alpha() == 255) {
                    QCOMPARE(c.rgb(), QColor(Qt::red).rgb());
                    sawRed = true;
                }
            }
        // An entirely transparent picture would pass the loop without comparing anything, so at
        // least one opaque pixel is required.
        QVERIFY(sawRed);
        // Paths that leave the resources, and unknown files, give an empty picture.
        QCOMPARE(provider.requestImage("ff0000/../../etc/passwd", &size, {}).size(), QSize(1, 1));
        // The icon loaded above with a valid colour, so here it is the unreadable colour alone
        // that leads to the 1x1 picture.
        QCOMPARE(provider.requestImage("nothex/Quorvel/assets/icons/logout.svg", &size, {}).size(), QSize(1, 1));
    }
};

QTEST_MAIN(TestKitShapes)
#include "tst_kit_shapes.moc"
