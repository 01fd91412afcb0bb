/*
 * Follows one item and turns its place and size on screen into values that line up with device
 * pixels. Signals from the target, its window and the KitShapes canvas scale all end in update(),
 * which works everything out afresh and emits only for the groups of values that changed.
 * setTarget() connects the item, and watchWindow() keeps the per-frame connection on whichever
 * window the item is in.
 */
#include "app/kit/pixel_snap.h"

#include "app/kit/kit_shapes.h"

#include <QQuickWindow>
#include <cmath>

PixelSnap::PixelSnap(QObject *parent)
    : QObject(parent)
{
    // The canvas scale changes without the target's own geometry changing.
    connect(KitShapes::instance(), &KitShapes::canvasScaleChanged, this, &PixelSnap::update);
}

void PixelSnap::setTarget(QQuickItem *item)
{
    if (m_target == item)
        return;
    // A target destroyed in the meantime reads as null here, and Qt has already dropped its
    // connections.
    if (m_target) {
        disconnect(m_windowChange);
        m_target->disconnect(this);
    }
    m_target = item;
    if (m_target) {
        m_windowChange = connect(m_target, &QQuickItem::windowChanged, this, &PixelSnap::watchWindow);
        connect(m_target, &QQuickItem::xChanged, this, &PixelSnap::update);
        connect(m_target, &QQuickItem::yChanged, this, &PixelSnap::update);
        connect(m_target, &QQuickItem::widthChanged, this, &PixelSnap::update);
        connect(m_target, &QQuickItem::heightChanged, this, &PixelSnap::update);
    }
    // windowChanged does not fire for a window the item is already in, so the first look is taken
    // by hand. A null target ends the frame connection and puts the values back to their defaults.
    watchWindow(m_target ? m_target->window() : nullptr);
    emit targetChanged();
}

void PixelSnap::setLineUnits(double units)
{
    if (units == m_lineUnits)
        return;
    m_lineUnits = units;
    emit lineUnitsChanged();
    update();
}

double PixelSnap::offsetToPixel(double coordinate, double pixelsPerUnit, double sliver)
{
    if (!std::isfinite(pixelsPerUnit) || pixelsPerUnit <= 0 || !std::isfinite(coordinate))
        return 0;
    // For example 10.3 units at 1.5 pixels each are 15.45 pixels, which round to 15; without a
    // sliver the result is -0.3, and 10.0 units are exactly 15 pixels.
    const double pixels = coordinate * pixelsPerUnit;
    return (std::round(pixels) + sliver - pixels) / pixelsPerUnit;
}

double PixelSnap::roundToPixels(double length, double pixelsPerUnit)
{
    if (!std::isfinite(pixelsPerUnit) || pixelsPerUnit <= 0 || !std::isfinite(length))
        return length;
    // A length under half a pixel becomes 0: 0.5 units at 0.85 are 0.425 pixels.
    return std::round(length * pixelsPerUnit) / pixelsPerUnit;
}

QPointF PixelSnap::pixelsPerUnit(const QQuickItem *item)
{
    const QQuickItem *parent = item ? item->parentItem() : nullptr;
    // An item without a parent also gets 1, even inside a window with a higher pixel ratio.
    if (!parent || !item->window())
        return {1, 1};
    const double ratio = item->window()->effectiveDevicePixelRatio();
    // Subtracting the mapped origin removes the translation, and the length of each mapped unit
    // vector is the scale whatever the rotation. A parent scaled by 0.5 in a window of ratio 2
    // gives 1.
    const QPointF origin = parent->mapToScene(QPointF(0, 0));
    const QPointF alongX = parent->mapToScene(QPointF(1, 0)) - origin;
    const QPointF alongY = parent->mapToScene(QPointF(0, 1)) - origin;
    return {std::hypot(alongX.x(), alongX.y()) * ratio, std::hypot(alongY.x(), alongY.y()) * ratio};
}

void PixelSnap::watchWindow(QQuickWindow *window)
{
    // A new target in the same window keeps the frame connection, but update() still has to run
    // for it.
    if (m_window != window) {
        disconnect(m_frame);
        m_window = window;
        // Ancestors move without telling their children: look again before every frame.
        if (m_window)
            m_frame = connect(m_window, &QQuickWindow::afterAnimating, this, &PixelSnap::update);
    }
    update();
}

void PixelSnap::update()
{
    double dx = 0, dy = 0, lineWidth = m_lineUnits;
    double boxWidth = m_target ? m_target->width() : 0, boxHeight = m_target ? m_target->height() : 0;
    double unit = 1;
    int pixelWidth = int(std::lround(boxWidth)), pixelHeight = int(std::lround(boxHeight));
    // Zero, not the fallback of 1 from pixelsPerUnit(), marks a target without a window as not
    // drawable.
    const QPointF scale = m_target && m_target->window() ? pixelsPerUnit(m_target) : QPointF(0, 0);
    // A scale that cannot be drawn at (an ancestor scaled to nothing, as the canvas is before
    // the window has its size) leaves the plain line in the target's own units until it can.
    const bool drawable = std::isfinite(scale.x()) && std::isfinite(scale.y()) && scale.x() > 0 && scale.y() > 0;
    if (drawable) {
        // Where the parent puts the target, before the target's own transforms (the Translate
        // this snap drives among them).
        const QQuickItem *parent = m_target->parentItem();
        const QPointF scene = parent ? parent->mapToScene(m_target->position()) : m_target->position();
        const double ratio = m_target->window()->effectiveDevicePixelRatio();
        constexpr double sliver = 1.0 / 64;
        // The offset is found in scene units, then turned into device pixels by the ratio and into
        // the parent's units by the scale. With ratio 2, scale 1 and scene x 10.2, that is 20.4
        // pixels, aimed at 20 + 1/64: -0.192 scene units, so dx is about -0.384.
        dx = offsetToPixel(scene.x(), ratio, sliver) * ratio / scale.x();
        dy = offsetToPixel(scene.y(), ratio, sliver) * ratio / scale.y();
        unit = 1 / scale.x();
        pixelWidth = int(std::lround(boxWidth * scale.x()));
        pixelHeight = int(std::lround(boxHeight * scale.y()));
        lineWidth = KitShapes::snapLine(m_lineUnits, std::min(scale.x(), scale.y()));
        boxWidth = roundToPixels(boxWidth, scale.x());
        boxHeight = roundToPixels(boxHeight, scale.y());
    }
    // Rounding noise alone must not ask for another frame.
    auto same = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    if (!same(lineWidth, m_lineWidth)) {
        m_lineWidth = lineWidth;
        emit lineWidthChanged();
    }
    // All five values are stored before the one signal, so a handler reads a matching set.
    if (!same(boxWidth, m_boxWidth) || !same(boxHeight, m_boxHeight) || !same(unit, m_unit)
        || pixelWidth != m_pixelWidth || pixelHeight != m_pixelHeight) {
        m_boxWidth = boxWidth;
        m_boxHeight = boxHeight;
        m_unit = unit;
        m_pixelWidth = pixelWidth;
        m_pixelHeight = pixelHeight;
        emit boxChanged();
    }
    if (!same(dx, m_dx) || !same(dy, m_dy)) {
        m_dx = dx;
        m_dy = dy;
        emit offsetChanged();
    }
}
