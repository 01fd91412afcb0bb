#pragma once
// Puts a thin line or an outlined box on whole device pixels wherever it sits. The target's
// own position (as its parent places it, before its own transforms) is followed every frame;
// `dx`/`dy` are what a Translate on the target adds so that its top-left corner falls on a
// pixel boundary, `boxWidth`/`boxHeight` are the target's size rounded to whole device pixels,
// and `lineWidth` is `lineUnits` rounded to whole device pixels (one at least) at the target's
// own scale. For a fill drawn in device pixels (a child scaled by `unit`, the size of one device
// pixel in the target's units): `pixelWidth`/`pixelHeight`, the target's size in whole device
// pixels. The software renderer rounds a rectangle's size up to whole units of its own, so a
// line drawn in design units at 0.85 pixels each covers two rows; in whole pixels it covers
// what it should under every renderer. Positions land a sliver (1/64) past the pixel boundary,
// so that no renderer takes the pixel before. All values in the target's units. Exposed to QML
// as PixelSnap.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

class PixelSnap : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double lineUnits READ lineUnits WRITE setLineUnits NOTIFY lineUnitsChanged)
    Q_PROPERTY(double dx READ dx NOTIFY offsetChanged)
    Q_PROPERTY(double dy READ dy NOTIFY offsetChanged)
    Q_PROPERTY(double lineWidth READ lineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(double unit READ unit NOTIFY boxChanged)
    Q_PROPERTY(int pixelWidth READ pixelWidth NOTIFY boxChanged)
    Q_PROPERTY(int pixelHeight READ pixelHeight NOTIFY boxChanged)
    Q_PROPERTY(double boxWidth READ boxWidth NOTIFY boxChanged)
    Q_PROPERTY(double boxHeight READ boxHeight NOTIFY boxChanged)
public:
    explicit PixelSnap(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *item);
    double lineUnits() const { return m_lineUnits; }
    void setLineUnits(double units);
    double dx() const { return m_dx; }
    double dy() const { return m_dy; }
    double lineWidth() const { return m_lineWidth; }
    double unit() const { return m_unit; }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }
    double boxWidth() const { return m_boxWidth; }
    double boxHeight() const { return m_boxHeight; }

    // What to add to a coordinate, in units of `pixelsPerUnit` device pixels each, so that it
    // lands on the nearest whole device pixel (plus `sliver` pixels). A scale that is not
    // positive adds nothing.
    static double offsetToPixel(double coordinate, double pixelsPerUnit, double sliver = 0);
    // A length rounded to whole device pixels (0 stays 0); as it is for a scale that is not positive.
    static double roundToPixels(double length, double pixelsPerUnit);
    // Device pixels per unit of the item's parent along x and y (its scene scale times the
    // window's pixel ratio); 1 when the item is in no window.
    static QPointF pixelsPerUnit(const QQuickItem *item);

signals:
    void targetChanged();
    void lineUnitsChanged();
    void offsetChanged();
    void lineWidthChanged();
    void boxChanged();

private:
    void watchWindow(QQuickWindow *window);
    void update();

    QPointer<QQuickItem> m_target;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChange;
    QMetaObject::Connection m_frame;
    double m_lineUnits = 1;
    double m_dx = 0;
    double m_dy = 0;
    double m_lineWidth = 1;
    double m_unit = 1;
    int m_pixelWidth = 0;
    int m_pixelHeight = 0;
    double m_boxWidth = 0;
    double m_boxHeight = 0;
};
