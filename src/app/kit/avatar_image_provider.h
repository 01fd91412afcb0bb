#pragma once
// image://avatar/<percent-encoded address>: a user's picture from the network, cut to a circle
// with clear corners, so that a view shows it round without drawing anything over it (a mask
// painted over a picture is drawn outside its place by the software renderer once the picture
// scrolls out of a clipping view).
//
// Only pictures on the service's own hosts are loaded: https, or plain http to the local
// stand-in while the service itself is overridden to it. A comment list names whatever address
// its authors chose; any other address gives no source at all, and the view shows its
// placeholder instead, without a request.
#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QObject;
class QQmlEngine;
class AvatarFetcher;

class AvatarImageProvider : public QQuickAsyncImageProvider
{
public:
    // makeManager gives the network access manager that the pictures are read through (made once,
    // in the thread the provider is made in); by default one that sends only the request's own
    // headers.
    using ManagerFactory = std::function<QNetworkAccessManager *(QObject *parent)>;
    explicit AvatarImageProvider(ManagerFactory makeManager = {});
    ~AvatarImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // Registers the provider on the engine once.
    static void installOn(QQmlEngine *engine);

    // Whether the picture at url may be loaded as an avatar.
    static bool mayLoad(const QUrl &url);
    // The image source of the avatar at address; empty when it may not be loaded.
    static QString source(const QString &address);

    // picture scaled to cover a square of size (cropped in the middle) and cut to the circle
    // inside it; outside the circle the picture is clear. A null picture gives a null image.
    static QImage rounded(const QImage &picture, const QSize &size);

private:
    std::unique_ptr<AvatarFetcher> m_fetcher;
};
