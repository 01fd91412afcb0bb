/*
 * Learns the pixel sizes of pictures in question HTML so that they can be fitted to a width. fit
 * looks sizes up and has learn obtain the missing ones, from the resources at once or over the
 * network later. store keeps the result and announces a new revision, after which fit can be
 * called again with the size known.
 */
#include "app/question/picture_sizes.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QTimer>

namespace {
// Sizes kept at most (a picture is a few bytes here); older ones are forgotten all at once.
constexpr int kMaxSizes = 4096;
}

PictureSizes *PictureSizes::instance()
{
    static PictureSizes *s = new PictureSizes;
    return s;
}

PictureSizes *PictureSizes::create(QQmlEngine *, QJSEngine *)
{
    PictureSizes *s = instance();
    // Keeps the QML engine from deleting an object that C++ also uses.
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

QString PictureSizes::fit(const QString &html, qreal width, int)
{
    if (width <= 0 || !QuestionHtml::hasPicture(html))
        return html;
    return QuestionHtml::fitPictures(html, width, [this](const QString &src) -> std::optional<QSize> {
        const std::optional<QSize> size = known(src);
        if (!size)
            learn(src);
        // Even a size that learn stored at once is not used in this pass; the revision signal
        // calls for another.
        return size && size->isValid() ? size : std::nullopt;
    });
}

std::optional<QSize> PictureSizes::known(const QString &src) const
{
    const auto it = m_sizes.constFind(src);
    if (it == m_sizes.cend())
        return std::nullopt;
    return *it;
}

void PictureSizes::learn(const QString &src)
{
    if (src.isEmpty() || m_sizes.contains(src) || m_pending.contains(src))
        return;
    if (src.startsWith(QLatin1String("qrc:/"))) {
        // Dropping "qrc" turns "qrc:/a.png" into ":/a.png", the path form the reader opens.
        QImageReader reader(src.mid(3));
        store(src, reader.size());
        return;
    }
    if (!QuestionHtml::isAllowedImage(QUrl(src))) {
        // The invalid size records the refusal, so the source is not examined again while it is
        // remembered.
        store(src, QSize());
        return;
    }
    // Further calls for the same source start no second download.
    m_pending.insert(src);
    auto done = [this, src](const QByteArray &bytes) {
        if (!m_pending.remove(src))
            return; // forgotten meanwhile
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // A failed download arrives as empty bytes and is stored as an invalid size, so it is not
        // retried on every pass.
        store(src, reader.size());
    };
    if (!m_network)
        m_network = QuestionHtml::newGuardedManager(this);
    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(src)));
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        done(reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray());
    });
}

void PictureSizes::store(const QString &src, QSize size)
{
    if (m_sizes.size() >= kMaxSizes)
        m_sizes.clear();
    m_sizes.insert(src, size);
    // An invalid size gives fit nothing new to use, so no signal is due.
    if (!size.isValid() || m_bumpQueued)
        return;
    m_bumpQueued = true;
    // Sizes stored before the event loop runs again share one signal, and it is not emitted in the
    // middle of fit.
    QTimer::singleShot(0, this, [this] {
        m_bumpQueued = false;
        ++m_revision;
        emit revisionChanged();
    });
}
