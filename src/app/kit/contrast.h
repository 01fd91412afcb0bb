#pragma once
// Contrast of a text colour on its background, as the relative-luminance ratio of the usual
// accessibility rule (1:1 to 21:1), and the nearest colour of the same hue that is readable.
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

namespace Contrast {

// A translucent foreground is taken as drawn over the background.
double ratio(const QColor &foreground, const QColor &background);

// foreground itself (made opaque over the background) when it reaches minRatio on the
// background; otherwise the same hue and saturation made darker, or lighter on a dark
// background, just far enough to reach it.
QColor readableOn(const QColor &foreground, const QColor &background, double minRatio = 3.0);

// The darkest colour of a picture within area (in the picture's own pixels at size), as it is
// drawn stretched to size: what text drawn there must stand out against. White when the
// picture cannot be read.
QColor darkestIn(const QString &picture, const QSize &size, const QRect &area);

} // namespace Contrast
