#include "app/kit/avatar_image_provider.h"

#include "core/net/app_config.h"
#include "core/net/bare_http.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickTextureFactory>

namespace {

constexpr int kDefaultSide = 80;
constexpr int kMaxSide = 512;
constexpr int kMaxRedirects = 3;
constexpr int kTimeoutMs = 15000;
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

class AvatarResponse : public QQuickImageResponse
{
public:
    // Called once, from any thread, when the picture is read or has failed; the engine reads the
    // result after finished().
    void complete(QImage image, QString error)
    {
        // Both fields are written before finished() goes out, because the engine may read them as
        // soon as the signal arrives.
        m_image = std::move(image);
        m_error = std::move(error);
        emit finished();
    }
    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    QImage m_image;
    QString m_error;
};

// A missing side takes the value of the other, so 48 x 0 becomes 48 x 48, and a request without
// any size gives 80 x 80. The cap works on each side separately: 600 x 300 becomes 512 x 300. The
// result is never empty, so rounded() does not return a null image because of it.
QSize sideOf(const QSize &requested)
{
    const int w = requested.width() > 0 ? requested.width() : requested.height();
    const int h = requested.height() > 0 ? requested.height() : requested.width();
    if (w <= 0 || h <= 0)
        return {kDefaultSide, kDefaultSide};
    return {std::min(w, kMaxSide), std::min(h, kMaxSide)};
}

} // namespace

// Lives in the thread the provider is made in (the engine's); every request and reply is
// handled there.
class AvatarFetcher : public QObject
{
public:
    explicit AvatarFetcher(const AvatarImageProvider::ManagerFactory &makeManager)
        : m_manager(makeManager ? makeManager(this) : new BareAccessManager(this))
    {
    }

    // Must run in the fetcher's thread, where the network manager lives. redirectsLeft drops by
    // one per hop: starting from 3, a fourth redirect is answered with an error.
    void fetch(const QUrl &url, QSize size, AvatarResponse *response, int redirectsLeft)
    {
        QNetworkRequest request(url);
        // Redirects are followed here, so that every step is held to the host rule.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(kTimeoutMs);
        QNetworkReply *reply = m_manager->get(request);
        // Counts the bytes as they arrive, so the limit holds whatever length the server declares.
        // abort() makes the reply finish with an error, so the handler below still answers the
        // response.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kMaxBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, url, size, response, redirectsLeft] {
            // Deleted later, since the reply is still emitting the signal that runs this handler.
            reply->deleteLater();
            const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (target.isValid()) {
                // A redirect may name a relative target, which only makes sense against the
                // address just requested.
                const QUrl next = url.resolved(target);
                if (redirectsLeft > 0 && AvatarImageProvider::mayLoad(next))
                    fetch(next, size, response, redirectsLeft - 1);
                else
                    response->complete({}, QStringLiteral("the avatar is moved to an address that is not loaded"));
                return;
            }
            if (reply->error() != QNetworkReply::NoError) {
                response->complete({}, reply->errorString());
                return;
            }
            QByteArray bytes = reply->readAll();
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            // The limit is in megabytes of decoded pixels. The byte limit above cannot replace it,
            // as a small compressed file may unfold into a huge bitmap: 5000 x 5000 pixels at 4
            // bytes take about 95 MB and are refused, which shows as a null picture below.
            reader.setAllocationLimit(64);
            const QImage picture = reader.read();
            if (picture.isNull()) {
                response->complete({}, QStringLiteral("the avatar is no picture"));
                return;
            }
            response->complete(AvatarImageProvider::rounded(picture, size), {});
        });
    }

private:
    QNetworkAccessManager *m_manager;
};

AvatarImageProvider::AvatarImageProvider(ManagerFactory makeManager)
    : m_fetcher(std::make_unique<AvatarFetcher>(makeManager))
{
}

AvatarImageProvider::~AvatarImageProvider() = default;

void AvatarImageProvider::installOn(QQmlEngine *engine)
{
    // The engine owns the provider from here on. Looking for a registered one first keeps a
    // repeated call from replacing the provider in use.
    if (engine && !engine->imageProvider(QStringLiteral("avatar")))
        engine->addImageProvider(QStringLiteral("avatar"), new AvatarImageProvider);
}

// A comment names whatever address its author chose: only the service's own hosts.
bool AvatarImageProvider::mayLoad(const QUrl &url) { return AppConfig::isOwnHost(url) && AppConfig::mayFetchFile(url); }

// The whole address is percent-encoded once more so that its slashes and question marks stay part
// of the id. A %20 inside it travels as %2520, and requestImageResponse() takes off that one
// layer.
QString AvatarImageProvider::source(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!mayLoad(url))
        return {};
    return QStringLiteral("image://avatar/") +
           QString::fromLatin1(QUrl::toPercentEncoding(url.toString(QUrl::FullyEncoded)));
}

QImage AvatarImageProvider::rounded(const QImage &picture, const QSize &size)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; the corners that the clip keeps free show what is filled
    // in here.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(QPointF(0, 0), QSizeF(size)));
    p.setClipPath(circle);
    // Expanding makes the picture cover the box, and the surplus is split evenly. A 200 x 100
    // picture in an 80 x 80 box is scaled to 160 x 80 and placed at x = -40, losing 40 pixels at
    // either end.
    const QSize covered = picture.size().scaled(size, Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((size.width() - covered.width()) / 2, (size.height() - covered.height()) / 2), covered);
    p.drawImage(target, picture);
    p.end();
    return out;
}

QQuickImageResponse *AvatarImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new AvatarResponse;
    const QUrl url = QUrl::fromEncoded(QUrl::fromPercentEncoding(id.toUtf8()).toUtf8(), QUrl::StrictMode);
    if (!mayLoad(url)) {
        // Answered after the engine has connected to the response.
        QMetaObject::invokeMethod(
            response, [response] { response->complete({}, QStringLiteral("the avatar's address is not loaded")); },
            Qt::QueuedConnection);
        return response;
    }
    AvatarFetcher *fetcher = m_fetcher.get();
    const QSize size = sideOf(requestedSize);
    // Queued because the engine may call this method from another thread than the fetcher's.
    QMetaObject::invokeMethod(
        fetcher, [fetcher, url, size, response] { fetcher->fetch(url, size, response, kMaxRedirects); },
        Qt::QueuedConnection);
    return response;
}
