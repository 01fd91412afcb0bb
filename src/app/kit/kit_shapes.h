#pragma once
// The geometry and labels of the kit's pieces that are more than a binding: the slider's thumb
// label and track rectangle, the dialog frame's body limit, the placement of attached pop-ups,
// and the labels of the buttons. Exposed to QML as the singleton KitShapes.
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class KitShapes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Device pixels per design unit of the canvas on screen (window width / 1200 times the
    // screen's pixel ratio); set by the canvas.
    Q_PROPERTY(double canvasScale READ canvasScale WRITE setCanvasScale NOTIFY canvasScaleChanged)
    // The width in design units of a thin line (one design unit) drawn on whole device pixels:
    // one device pixel at least.
    Q_PROPERTY(double hairline READ hairline NOTIFY canvasScaleChanged)
public:
    static KitShapes *instance();
    static KitShapes *create(QQmlEngine *, QJSEngine *);

    // The slider thumb's label: the value cut toward zero, followed by "%".
    Q_INVOKABLE static QString thumbLabel(double value);
    // The track of a slider box (x, y, w, h): 22 in from each end, trackHeight high (1 when
    // trackHeight is not positive), vertically centred.
    Q_INVOKABLE static QRectF trackRect(double x, double y, double width, double height, double trackHeight);
    // The tallest body of the dialog frame in a space this high: footer 66, title bar 56.5
    // and the two outer margins of 24 are taken off.
    Q_INVOKABLE static double dialogBodyMaxHeight(double availableHeight);
    // The texture size of a blurred copy of an item width x height design units large, shrunk by
    // divisor from its size in device pixels at scale (rounded up): each side rounded to whole
    // pixels, one at least. A divisor or scale that is not positive gives the full size.
    Q_INVOKABLE static QSize blurCopySize(double width, double height, double scale, int divisor);
    // Where an attached pop-up of bodySize goes against anchorRect (both in host coordinates),
    // kept inside the host. alignment: Qt::Alignment flags (AlignBottom: below the anchor,
    // AlignTop: above; AlignLeft/AlignRight/AlignHCenter: which edges line up).
    // image://tint address of an asset picture drawn in one colour.
    Q_INVOKABLE static QString tint(const QString &asset, const QColor &color);

    Q_INVOKABLE static QPointF attachPosition(const QRectF &anchorRect, const QSizeF &bodySize,
                                              const QSizeF &hostSize, int alignment);

    double canvasScale() const { return m_canvasScale; }
    void setCanvasScale(double scale);
    double hairline() const { return snapLine(1, m_canvasScale); }
    // A line of `units` design units at `scale` device pixels per unit, rounded to whole device
    // pixels and never thinner than one, given back in design units. A scale that is not
    // positive leaves the width as it is.
    Q_INVOKABLE static double snapLine(double units, double scale);

signals:
    void canvasScaleChanged();

private:
    KitShapes() = default;
    double m_canvasScale = 1;
};
