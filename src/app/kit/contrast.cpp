/*
 * Flattens translucent colours onto their backdrop with over() and then compares them by
 * luminance. ratio() does this once, readableOn() repeats it while it shifts the lightness, and
 * darkestIn() applies it to each pixel of an area.
 */
#include "app/kit/contrast.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace {

QColor over(const QColor &fg, const QColor &bg)
{
    const double a = fg.alphaF();
    return QColor::fromRgbF(float(fg.redF() * a + bg.redF() * (1 - a)), float(fg.greenF() * a + bg.greenF() * (1 - a)),
                            float(fg.blueF() * a + bg.blueF() * (1 - a)));
}

double luminance(const QColor &c)
{
    // Undoes the sRGB gamma, so that the weighted sum runs from 0 for black to 1 for white.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double opaqueRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The larger luminance goes on top, so the order of the colours does not matter. White and
    // black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

namespace Contrast {

double ratio(const QColor &foreground, const QColor &background)
{
    const QColor bg = background.toRgb();
    return opaqueRatio(over(foreground.toRgb(), bg), bg);
}

QColor readableOn(const QColor &foreground, const QColor &background, double minRatio)
{
    const QColor bg = background.toRgb();
    const QColor start = over(foreground.toRgb(), bg);
    if (opaqueRatio(start, bg) >= minRatio)
        return start;
    // Black and white contrast equally with a background of luminance about 0.179, where (L +
    // 0.05) / 0.05 equals 1.05 / (L + 0.05). Above that, going darker leaves more room.
    const bool darken = luminance(bg) > 0.18;
    float h = 0, s = 0, l = 0;
    start.getHslF(&h, &s, &l);
    // Lightness moves by whole steps of 1/255 until the ratio is reached (black or white at
    // most). The colour is judged as it will be drawn, in whole 8-bit channels: rounding can
    // take a shade that just reaches the ratio back under it.
    for (int step = 1; step <= 255; ++step) {
        const float nl = std::clamp(l + (darken ? -1.0f : 1.0f) * float(step) / 255.0f, 0.0f, 1.0f);
        // getHslF() reports a grey's hue as -1. Hue 0 can stand in for it, since at saturation 0
        // the hue has no effect.
        const QColor c(QColor::fromHslF(h < 0 ? 0 : h, s, nl).toRgb().rgb());
        if (opaqueRatio(c, bg) >= minRatio || nl <= 0.0f || nl >= 1.0f)
            return c;
    }
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

QColor darkestIn(const QString &picture, const QSize &size, const QRect &area)
{
    QImage image;
    if (picture.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer svg(picture);
        if (svg.isValid()) {
            image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            svg.render(&p, QRectF(QPointF(0, 0), size));
        }
    } else if (image.load(picture)) {
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull())
        return QColor(Qt::white);
    QColor darkest(Qt::white);
    // Above any luminance, so the first pixel looked at is taken.
    double lowest = 2;
    // An area wholly outside the picture leaves nothing to loop over, and the result stays white.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = over(QColor::fromRgba(image.pixel(x, y)), Qt::white);
            const double l = luminance(c);
            if (l < lowest) {
                lowest = l;
                darkest = c;
            }
        }
    }
    return darkest;
}

} // namespace Contrast
