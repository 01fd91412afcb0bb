#include "app/kit/tint_image_provider.h"

#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>

TintImageProvider::TintImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

void TintImageProvider::installOn(QQmlEngine *engine)
{
    // The engine owns the provider it is given.
    if (engine && !engine->imageProvider(QStringLiteral("tint")))
        engine->addImageProvider(QStringLiteral("tint"), new TintImageProvider);
}

QString TintImageProvider::url(const QString &asset, const QColor &color)
{
    QString path = asset;
    if (path.startsWith(QLatin1String("qrc:/")))
        path = path.mid(5);
    else if (path.startsWith(QLatin1String(":/")))
        path = path.mid(2);
    else if (path.startsWith(QLatin1String("assets/")))
        path = QStringLiteral("Quorvel/") + path;
    // The '#' is cut off because it would start a URL fragment; requestImage() puts it back. Red
    // at alpha 128 is written 80ff0000, opaque red ff0000.
    const QString hex = color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).mid(1);
    return QStringLiteral("image://tint/") + hex + QLatin1Char('/') + path;
}

QImage TintImageProvider::tinted(const QString &resourcePath, const QColor &color, const QSize &requestedSize)
{
    QImageReader reader(resourcePath);
    // Scaling in the reader lets a vector picture be drawn at the wanted size. If either side is 0
    // or less, the picture keeps its own size.
    if (requestedSize.isValid() && requestedSize.width() > 0 && requestedSize.height() > 0)
        reader.setScaledSize(requestedSize);
    QImage img = reader.read();
    if (img.isNull())
        return {};
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    // SourceIn multiplies the colour's alpha by the picture's: 128 over 128 gives about 64. A
    // picture without transparency becomes a plain rectangle.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), color);
    p.end();
    return img;
}

QImage TintImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const int slash = id.indexOf(QLatin1Char('/'));
    QImage img;
    // Refuses an id with no slash (-1) or no colour before it (0).
    if (slash > 0) {
        const QColor color(QLatin1Char('#') + id.left(slash));
        // Only the application's own resources are read, never files or network addresses.
        const QString path = QStringLiteral(":/") + id.mid(slash + 1);
        if (color.isValid() && !path.contains(QLatin1String("..")))
            img = tinted(path, color, requestedSize);
    }
    if (img.isNull()) {
        img = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
    }
    if (size)
        *size = img.size();
    return img;
}
