/*
 * Computes sizes, positions and labels for QML from the arguments alone; the one stored value is
 * the canvas scale, from which the hairline follows. Several functions replace a zero, negative or
 * non-finite input with a usable value instead of failing.
 */
#include "app/kit/kit_shapes.h"

#include "app/kit/tint_image_provider.h"

#include <QQmlEngine>
#include <algorithm>
#include <cmath>

KitShapes *KitShapes::instance()
{
    static KitShapes *s = new KitShapes;
    return s;
}

KitShapes *KitShapes::create(QQmlEngine *engine, QJSEngine *)
{
    // Installed along with the singleton, so that the addresses tint() returns can be resolved by
    // this engine.
    TintImageProvider::installOn(engine);
    KitShapes *s = instance();
    // Otherwise the engine could delete the object that instance() goes on handing out.
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

void KitShapes::setCanvasScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 0 || scale == m_canvasScale)
        return;
    m_canvasScale = scale;
    emit canvasScaleChanged();
}

double KitShapes::snapLine(double units, double scale)
{
    if (!std::isfinite(scale) || scale <= 0 || !std::isfinite(units))
        return units;
    // At scale 0.4 one unit would be 0.4 pixels; it is raised to 1 and returned as 2.5 units. At
    // 1.5 it rounds to 2 pixels, about 1.33 units.
    const double pixels = std::max(1.0, std::round(units * scale));
    return pixels / scale;
}

QString KitShapes::thumbLabel(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0%");
    return QString::number(static_cast<long long>(std::trunc(value))) + QLatin1Char('%');
}

QRectF KitShapes::trackRect(double x, double y, double width, double height, double trackHeight)
{
    const double t = trackHeight > 0 ? trackHeight : 1.0;
    return QRectF(x + 22, y + (height - t) / 2, std::max(0.0, width - 44), t);
}

double KitShapes::dialogBodyMaxHeight(double availableHeight)
{
    return std::max(0.0, availableHeight - 66 - 56.5 - 48);
}

QSize KitShapes::blurCopySize(double width, double height, double scale, int divisor)
{
    const double s = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    const double d = divisor > 0 ? divisor : 1;
    const auto side = [&](double units) {
        // Rounded up to device pixels before dividing: 101 units at scale 1.5 are 152 pixels, and
        // a divisor of 4 gives 38.
        const double pixels = std::isfinite(units) && units > 0 ? std::ceil(units * s) : 0;
        return std::max(1, static_cast<int>(std::lround(pixels / d)));
    };
    return QSize(side(width), side(height));
}

QPointF KitShapes::attachPosition(const QRectF &anchor, const QSizeF &body, const QSizeF &host, int alignment)
{
    const Qt::Alignment a = Qt::Alignment::fromInt(alignment);
    double x = anchor.left();
    if (a & Qt::AlignRight)
        x = anchor.right() - body.width();
    else if (a & Qt::AlignHCenter)
        x = anchor.center().x() - body.width() / 2;
    // Without AlignTop the pop-up goes below. It flips only if the other side has room for all of
    // it; otherwise it stays and is pushed into the host by the clamps.
    double y = (a & Qt::AlignTop) ? anchor.top() - body.height() : anchor.bottom();
    // Flip to the other side when it does not fit below (or above), then keep it on screen.
    if (!(a & Qt::AlignTop) && y + body.height() > host.height() && anchor.top() - body.height() >= 0)
        y = anchor.top() - body.height();
    else if ((a & Qt::AlignTop) && y < 0 && anchor.bottom() + body.height() <= host.height())
        y = anchor.bottom();
    // The inner max keeps the upper bound from falling under 0, as std::clamp needs ordered
    // bounds. A body wider than the host therefore starts at the left edge.
    x = std::clamp(x, 0.0, std::max(0.0, host.width() - body.width()));
    y = std::clamp(y, 0.0, std::max(0.0, host.height() - body.height()));
    return {x, y};
}

QString KitShapes::tint(const QString &asset, const QColor &color)
{
    return TintImageProvider::url(asset, color);
}
