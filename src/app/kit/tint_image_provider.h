#pragma once
// image://tint/<rrggbb or aarrggbb>/<resource path>: an asset picture recoloured in one colour
// (its shape kept from its alpha), for icons that follow a label or hover colour.
#include <QColor>
#include <QQuickImageProvider>

class QQmlEngine;

class TintImageProvider : public QQuickImageProvider
{
public:
    TintImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Registers the provider on the engine once.
    static void installOn(QQmlEngine *engine);
    // The image:// address of an asset ("assets/..." or "qrc:/..." or ":/...") in a colour.
    static QString url(const QString &asset, const QColor &color);
    // The recoloured picture itself; a null image when the asset cannot be read.
    static QImage tinted(const QString &resourcePath, const QColor &color, const QSize &requestedSize);
};
