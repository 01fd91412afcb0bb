#include "core/net/webapi.h"

#include "core/net/app_config.h"
#include "core/net/bare_http.h"
#include "core/net/reply_stream.h"
#include "core/preferences.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Statuses worth another attempt; every other status (401, 404, ...) is final.
constexpr int kRetryStatuses[] = {408, 429, 440, 460, 499, 500, 502, 503, 504, 520,
                                  521, 522, 523, 524, 525, 527, 598, 599};

enum class Verb { Get, Post };

using ReplyDecoding::Decoded;
using DecodedFuture = QFuture<std::shared_ptr<Decoded>>;

// One attempt's outcome.
struct Outcome
{
    bool ok = false; // no transport error and a 2xx status
    int status = 0;  // 0 when the reply carries no status
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool timedOut = false;
    QByteArray body;
    // A large body as it arrived, piece by piece, until a worker joins it into body (joinBody).
    QList<QByteArray> parts;
    QByteArray contentType;
    QByteArray appToken;
    // How many times the request went out on the wire (the transport's own resends included).
    int sent = 0;
    // A streamed body: its decoding, fed as the body arrived (it ends soon after a failed
    // exchange, at the end of what came); the body and its parts are then empty.
    std::optional<DecodedFuture> decoding;

    qsizetype bodySize() const
    {
        qsizetype n = body.size();
        for (const QByteArray &p : parts)
            n += p.size();
        return n;
    }
};

// The pieces of the body joined into one, freed as they are copied.
void joinBody(Outcome &o)
{
    if (o.parts.isEmpty())
        return;
    if (o.body.isEmpty() && o.parts.size() == 1) {
        o.body = std::move(o.parts.front());
    } else {
        o.body.reserve(o.bodySize());
        for (QByteArray &p : o.parts) {
            o.body.append(p);
            p = QByteArray();
        }
    }
    o.parts.clear();
}

// A reply's body taken in slices as it arrives, the event loop running between two slices: one
// copy of a body of tens of megabytes would hold the interface thread for as long as that copy
// takes (far longer on a busy machine). Lives as long as the reply.
class BodyDrain : public QObject
{
public:
    static constexpr qint64 kSliceBytes = 512 * 1024;

    explicit BodyDrain(QNetworkReply *reply) : QObject(reply), m_reply(reply)
    {
        connect(reply, &QIODevice::readyRead, this, &BodyDrain::takeSlice);
    }
    // One slice of what has arrived; the next one after the event loop ran, while more waits.
    void takeSlice()
    {
        takeOne();
        if (m_reply->bytesAvailable() > 0 && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                takeSlice();
            });
        }
    }
    void takeOne()
    {
        if (m_reply->bytesAvailable() > 0)
            parts.append(m_reply->read(kSliceBytes));
    }
    bool drained() const { return m_reply->bytesAvailable() <= 0; }

    QList<QByteArray> parts;

private:
    QNetworkReply *m_reply;
    bool m_pending = false;
};

// A failure of the reply itself (-3), as opposed to a transport failure (-2).
struct ReplyError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One access manager per thread: connections are reused, cookies and caches are never used.
QNetworkAccessManager *accessManager()
{
    static thread_local QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager;
        nam->setCookieJar(nullptr);
        if (QThread::currentThread() != nullptr)
            QObject::connect(QThread::currentThread(), &QThread::finished, nam.data(), &QObject::deleteLater);
    }
    return nam;
}

// For the partner service: its requests carry none of the service client's headers, and none the
// network layer would add (its default user agent among them).
QNetworkAccessManager *bareAccessManager()
{
    static thread_local QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new BareAccessManager;
        if (QThread::currentThread() != nullptr)
            QObject::connect(QThread::currentThread(), &QThread::finished, nam.data(), &QObject::deleteLater);
    }
    return nam;
}

bool retryable(const Outcome &o)
{
    if (o.timedOut)
        return true;
    if (o.status != 0) {
        for (int s : kRetryStatuses)
            if (s == o.status)
                return true;
        return false;
    }
    return o.error != QNetworkReply::NoError && o.error != QNetworkReply::OperationCanceledError;
}

// What went wrong, for the log: never the URL (it holds the query string) nor a header.
QString failureKind(const Outcome &o, int timeoutMs)
{
    if (o.timedOut)
        return QStringLiteral("timed out after %1 ms").arg(timeoutMs);
    if (o.status != 0 && (o.status < 200 || o.status > 299))
        return QStringLiteral("HTTP status %1").arg(o.status);
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(o.error);
    return QString::fromLatin1(key ? key : "network error");
}

// The message a caller may show for a transport failure.
QString failureText(const Outcome &o)
{
    if (o.timedOut)
        return QStringLiteral("网络请求超时，请检查您的网络连接");
    if (o.status != 0 && (o.status < 200 || o.status > 299))
        return QStringLiteral("服务器暂时无法响应（HTTP %1）").arg(o.status);
    return WebApi::connectionFailedText;
}

QNetworkRequest makeRequest(const QUrl &url, bool ownService, const QString &token)
{
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // No cache is installed, so every request goes to the network; AlwaysNetwork would add
    // cache-control and pragma headers the service never asked for.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (ownService) {
        // Sent even when empty: a null value would drop the header.
        QByteArray value = token.toUtf8();
        if (value.isNull())
            value = QByteArray("");
        req.setRawHeader("app-token", value);
        req.setRawHeader("user-agent", WebApi::getUserAgent().toUtf8());
    }
    return req;
}

QByteArray encodeQuery(const Json &map)
{
    QByteArray out;
    if (!map.is_object())
        return out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(QString::fromStdString(it.key()));
        out += '=';
        out += QUrl::toPercentEncoding(json::text(it.value()));
    }
    return out;
}

QUrl makeUrl(const QString &base, const QString &path, const QByteArray &query = {})
{
    QByteArray encoded = QUrl(base + path).toEncoded();
    if (!query.isEmpty())
        encoded += '?' + query;
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid() || !AppConfig::isAllowedUrl(url))
        throw ReplyError("refused to send to an address that is not https");
    return url;
}

QByteArray quoted(const QString &s)
{
    QByteArray b = s.toUtf8();
    b.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', "").replace('\n', "");
    return '"' + b + '"';
}

// Multipart form data of the map's keys (texts) and the files; owned by the caller until sent.
QHttpMultiPart *makeMultipart(const Json &map, const QList<WebFilePart> &files)
{
    auto *mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto it = map.begin(); it != map.end(); ++it) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=") + quoted(QString::fromStdString(it.key())));
        part.setBody(json::text(it.value()).toUtf8());
        mp->append(part);
    }
    for (const WebFilePart &f : files) {
        QHttpPart part;
        QString name = f.fileName.isEmpty() ? QFileInfo(f.filePath).fileName() : f.fileName;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=") + quoted(f.field) + "; filename=" + quoted(name));
        part.setHeader(QNetworkRequest::ContentTypeHeader,
                       f.contentType.isEmpty() ? QStringLiteral("application/octet-stream") : f.contentType);
        if (!f.bytes.isEmpty() || f.filePath.isEmpty()) {
            part.setBody(f.bytes);
        } else {
            auto *file = new QFile(f.filePath, mp);
            if (!file->open(QIODevice::ReadOnly)) {
                delete mp;
                throw ReplyError("cannot read the file to send: " + QFileInfo(f.filePath).fileName().toStdString());
            }
            part.setBodyDevice(file);
        }
        mp->append(part);
    }
    return mp;
}

// A request body the transport can send once only. Qt's HTTP layer sends a request again by
// itself when its connection closes before any answer (on top of the client's own retries, and
// for a POST a second copy of a record, a comment or a report): a body it cannot rewind makes
// that attempt fail instead, so every copy on the wire is one the client chose to send.
class OneShotBody : public QIODevice
{
public:
    OneShotBody(QByteArray bytes, QObject *parent) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

// A POST of body that the transport does not send again by itself (OneShotBody).
QNetworkReply *postOnce(QNetworkAccessManager *nam, QNetworkRequest req, const QByteArray &body)
{
    req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *device = new OneShotBody(body, nullptr);
    QNetworkReply *reply = nam->post(req, device);
    device->setParent(reply);
    return reply;
}

// Counts into sent each time the reply's request goes out on the wire.
void countSends(QNetworkReply *reply, int *sent)
{
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent] { ++*sent; });
}

// The attempts a request has left: every copy on the wire counts, the transport's own included.
// An attempt that failed before anything went out counts as one.
int spentAttempts(const Outcome &o) { return std::max(1, o.sent); }

// The finished reply's transport outcome (o.timedOut already set).
void takeStatus(Outcome &o, QNetworkReply *reply)
{
    o.error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    o.status = status.isValid() ? status.toInt() : 0;
    o.ok = !o.timedOut && o.error == QNetworkReply::NoError && o.status >= 200 && o.status <= 299;
}

// What a successful exchange's headers tell.
void takeHeaders(Outcome &o, QNetworkReply *reply)
{
    o.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    o.appToken = reply->rawHeader("app-token");
}

// One attempt. timeoutMs is a deadline for the whole attempt, or with idle set a limit on the
// time without any data.
QCoro::Task<Outcome> sendOnce(Verb verb, QNetworkRequest req, QByteArray body, QHttpMultiPart *multipart,
                              int timeoutMs, bool idle, bool bare = false)
{
    QNetworkAccessManager *nam = bare ? bareAccessManager() : accessManager();
    QNetworkReply *reply = verb == Verb::Get ? nam->get(req)
                           : multipart       ? nam->post(req, multipart)
                                             : postOnce(nam, req, body);
    if (multipart)
        multipart->setParent(reply);

    Outcome o;
    countSends(reply, &o.sent);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&o, reply] {
        o.timedOut = true;
        reply->abort();
    });
    if (idle) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, &timer, [&timer, timeoutMs] { timer.start(timeoutMs); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, &timer, [&timer, timeoutMs] { timer.start(timeoutMs); });
    }
    timer.start(timeoutMs);
    auto *drain = new BodyDrain(reply);
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    timer.stop();
    QObject::disconnect(reply, &QNetworkReply::requestSent, nullptr, nullptr); // o is not counted into after this

    takeStatus(o, reply);
    if (o.ok) {
        // What is still unread, slice by slice as well.
        while (!drain->drained()) {
            drain->takeOne();
            if (!drain->drained())
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        o.parts = std::move(drain->parts);
        // A small body is whole at once; a large one is joined by whoever decodes it, on a worker.
        if (o.bodySize() <= WebApi::timing().inlineDecodeBytes)
            joinBody(o);
        takeHeaders(o, reply);
    }
    reply->deleteLater();
    co_return o;
}

QCoro::Task<void> pauseBeforeRetry(int ms)
{
    // A precise timer: a coarse one fires up to 5 % early.
    QTimer spacing;
    spacing.setTimerType(Qt::PreciseTimer);
    spacing.setSingleShot(true);
    spacing.start(ms);
    co_await spacing;
}

QCoro::Task<Outcome> sendWithRetries(Verb verb, QNetworkRequest req, QByteArray body, QHttpMultiPart *multipart)
{
    const WebApiTiming timing = WebApi::timing();
    // Multipart bodies with files cannot be sent again.
    const int attempts = 1 + (multipart ? 0 : timing.retries);
    for (int spent = 0;;) {
        Outcome o = co_await sendOnce(verb, req, body, multipart, timing.requestTimeoutMs, false);
        spent += spentAttempts(o);
        if (o.ok || spent >= attempts || !retryable(o))
            co_return o;
        co_await pauseBeforeRetry(timing.retryDelayMs);
    }
}

// The thread the exchanges of streamed requests run on, with an access manager of its own: a
// pull's body of tens of megabytes is read there and handed to its decoder as it arrives, and the
// interface thread sees no more of it than each attempt's outcome. Started on first use, stopped
// as the application object goes away.
QThread *s_streamThread = nullptr;
QObject *s_streamHome = nullptr;

void stopStreamThread()
{
    if (!s_streamThread)
        return;
    s_streamThread->quit();
    s_streamThread->wait();
    delete s_streamThread;
    s_streamThread = nullptr;
    s_streamHome = nullptr; // deleted by the thread as it finished
}

QObject *streamHome()
{
    static std::once_flag started;
    std::call_once(started, [] {
        s_streamThread = new QThread;
        s_streamThread->setObjectName(QStringLiteral("reply stream"));
        s_streamHome = new QObject;
        s_streamHome->moveToThread(s_streamThread);
        QObject::connect(s_streamThread, &QThread::finished, s_streamHome, &QObject::deleteLater);
        s_streamThread->start();
        qAddPostRoutine(stopStreamThread);
    });
    return s_streamHome;
}

// One attempt of a streamed request, on the stream thread. Once the status says 2xx and the
// content type JSON, every piece of the body goes to a decoder on a worker as it arrives; any
// other body is kept whole, as sendOnce keeps it. Lives as long as the reply. A decoder that falls
// behind (its receiver writing slower than the body comes) holds the reading back: once heldBytes
// wait for it, the reply is read no further, and the transport keeps at most as much again before
// it stops taking from the socket. The attempt's time does not run meanwhile: it is waiting for
// this side, not for the service.
class StreamedAttempt : public QObject
{
public:
    StreamedAttempt(QNetworkReply *reply, int timeoutMs, qsizetype inlineBytes, qsizetype heldBytes,
                    std::shared_ptr<const ReplyStream> stream, std::shared_ptr<QPromise<Outcome>> promise)
        : QObject(reply), m_reply(reply), m_inlineBytes(inlineBytes), m_heldBytes(heldBytes),
          m_stream(std::move(stream)), m_promise(std::move(promise))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
        connect(reply, &QIODevice::readyRead, this, [this] { take(); });
        connect(reply, &QNetworkReply::finished, this, &StreamedAttempt::end);
        countSends(reply, &m_sent);
        // The bound reaches the transport only once the reply has started its exchange, which
        // it does from this thread's event loop after post() returned: told before, it is lost on
        // the way, and the transport would read the whole body ahead of the decoder.
        reply->setReadBufferSize(heldBytes);
        QMetaObject::invokeMethod(
            this, [this] { m_reply->setReadBufferSize(m_heldBytes); }, Qt::QueuedConnection);
        m_timer.start(timeoutMs);
    }
    ~StreamedAttempt() override
    {
        if (m_feed)
            m_feed->setWake({});
    }

private:
    // Reads on once the decoder caught up.
    void resume()
    {
        if (!m_holding)
            return;
        m_holding = false;
        if (!m_ended)
            m_timer.start(std::max(1, m_remainingMs));
        take();
    }

    void take(bool all = false)
    {
        if (!m_decided) {
            m_decided = true;
            const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const int code = status.isValid() ? status.toInt() : 0;
            const QByteArray type = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            if (code >= 200 && code <= 299 && type.toLower().contains("json")) {
                m_feed = std::make_shared<ReplyFeed>(m_heldBytes);
                m_feed->setWake([this] { QMetaObject::invokeMethod(this, [this] { resume(); }, Qt::QueuedConnection); });
                m_decoding = QtConcurrent::run([feed = m_feed, stream = m_stream] {
                    return std::make_shared<Decoded>(ReplyDecoding::decode(*feed, true, stream.get()));
                });
            }
        }
        if (m_feed && !all && !m_feed->wantsMore()) {
            if (!m_holding) {
                m_holding = true;
                m_remainingMs = m_timer.remainingTime();
                m_timer.stop();
            }
            return;
        }
        QByteArray piece = m_reply->readAll();
        if (piece.isEmpty())
            return;
        if (m_feed)
            m_feed->push(std::move(piece));
        else
            m_parts.append(std::move(piece));
    }

    void end()
    {
        m_ended = true;
        m_timer.stop();
        Outcome o;
        o.timedOut = m_timedOut;
        o.sent = m_sent;
        takeStatus(o, m_reply);
        if (o.ok)
            take(true);
        if (m_feed) {
            m_feed->setWake({});
            if (o.ok)
                m_feed->close();
            else
                m_feed->abort();
            o.decoding = m_decoding;
        } else if (o.ok) {
            o.parts = std::move(m_parts);
            if (o.bodySize() <= m_inlineBytes)
                joinBody(o);
        }
        if (o.ok)
            takeHeaders(o, m_reply);
        m_promise->addResult(std::move(o));
        m_promise->finish();
        m_reply->deleteLater();
    }

    QNetworkReply *m_reply;
    qsizetype m_inlineBytes;
    qsizetype m_heldBytes;
    std::shared_ptr<const ReplyStream> m_stream;
    std::shared_ptr<QPromise<Outcome>> m_promise;
    QTimer m_timer;
    bool m_timedOut = false;
    bool m_decided = false;
    bool m_holding = false; // the decoder is behind: nothing is read until it wakes us
    bool m_ended = false;
    int m_remainingMs = 0;  // of the attempt's time, while holding
    int m_sent = 0;         // times the request went out on the wire
    std::shared_ptr<ReplyFeed> m_feed;
    DecodedFuture m_decoding;
    QList<QByteArray> m_parts;
};

QCoro::Task<Outcome> sendStreamedOnce(QNetworkRequest req, QByteArray body, WebApiTiming timing,
                                      std::shared_ptr<const ReplyStream> stream)
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    QFuture<Outcome> future = promise->future();
    QMetaObject::invokeMethod(
        streamHome(),
        [req = std::move(req), body = std::move(body), timing, stream = std::move(stream), promise]() mutable {
            QNetworkReply *reply = postOnce(accessManager(), req, body);
            new StreamedAttempt(reply, timing.requestTimeoutMs, timing.inlineDecodeBytes, timing.streamHeldBytes,
                                std::move(stream), std::move(promise));
        },
        Qt::QueuedConnection);
    co_return co_await future;
}

// sendWithRetries for a streamed POST: each attempt on the stream thread, the retries, their
// spacing and what follows the last attempt here. The decoder of a failed attempt has ended
// before the next attempt starts or the request ends, and a receiver that took elements of it
// drops them before they come again.
QCoro::Task<Outcome> sendStreamedWithRetries(QNetworkRequest req, QByteArray body,
                                             std::shared_ptr<const ReplyStream> stream)
{
    const WebApiTiming timing = WebApi::timing();
    for (int spent = 0;;) {
        Outcome o = co_await sendStreamedOnce(req, body, timing, stream);
        if (o.ok)
            co_return o;
        spent += spentAttempts(o);
        const bool decoded = o.decoding.has_value();
        if (decoded) {
            co_await *o.decoding;
            o.decoding.reset();
        }
        if (spent >= 1 + timing.retries || !retryable(o))
            co_return o;
        if (decoded && stream->restart)
            stream->restart();
        co_await pauseBeforeRetry(timing.retryDelayMs);
    }
}

// Decodes a body larger than the inline limit on a worker thread, so a reply of tens of
// megabytes never holds up the interface thread. The worker owns the body and its result; the
// awaiting coroutine frame outlives a caller that dropped its task, so nothing is left dangling.
QCoro::Task<Decoded> decodeOffThread(Outcome o, bool ownService, std::shared_ptr<const ReplyStream> stream)
{
    if (o.bodySize() <= WebApi::timing().inlineDecodeBytes) {
        joinBody(o);
        co_return ReplyDecoding::decode(o.contentType, o.body, ownService, stream.get());
    }
    auto work = [o = std::move(o), ownService, stream = std::move(stream)]() mutable {
        joinBody(o);
        return std::make_shared<Decoded>(ReplyDecoding::decode(o.contentType, o.body, ownService, stream.get()));
    };
    QFuture<std::shared_ptr<Decoded>> future = QtConcurrent::run(std::move(work));
    std::shared_ptr<Decoded> done = co_await future;
    co_return std::move(*done);
}

bool s_signingOut = false;

std::shared_ptr<WebApiSession> &installedDefaultSession()
{
    static std::shared_ptr<WebApiSession> session = std::make_shared<WebApiSession>();
    return session;
}

std::shared_ptr<WebApiSession> orSignedOut(std::shared_ptr<WebApiSession> session)
{
    return session ? std::move(session) : std::make_shared<WebApiSession>();
}

QString bundleIdOf(const WebApiSession &session)
{
    QString b = session.bundleId();
    return b.isEmpty() ? AppConfig::defaultBundleId() : b;
}

// The sign-out after a 401 body: once, however many replies say 401 together, and only when the
// token the request went out with is still the stored one. The session is the request's, kept
// for the whole sign-out.
QCoro::Task<void> signOutOnce(QString sentToken, QString tokenNow, std::shared_ptr<WebApiSession> session)
{
    if (s_signingOut || sentToken != tokenNow)
        co_return;
    s_signingOut = true;
    struct Release
    {
        ~Release() { s_signingOut = false; }
    } release;
    session->toast(WebApi::unauthorizedText);
    try {
        co_await session->signOut();
    } catch (const std::exception &e) {
        qDebug().noquote() << "sign-out after 401 failed:" << e.what();
    }
}

// The shared end of GET and POST: token renewal, skipResponse, body decoding, 401 handling,
// and the reply map of every failure.
QCoro::Task<Reply> finish(Outcome o, QString path, bool ownService, bool skipResponse, QString sentToken,
                          std::shared_ptr<WebApiSession> session, const char *logPrefix,
                          std::shared_ptr<const ReplyStream> stream = nullptr)
{
    if (!o.ok) {
        qDebug().noquote() << logPrefix + path + QStringLiteral(" - 2!!");
        qDebug().noquote() << failureKind(o, WebApi::timing().requestTimeoutMs);
        co_return Reply::failure(-2, failureText(o));
    }
    const QString tokenBefore = WebApi::storedToken();
    try {
        if (ownService && !o.appToken.isEmpty())
            Preferences::shared().setString(WebApi::tokenKey, QString::fromUtf8(o.appToken));
        if (skipResponse) {
            Reply r;
            r.msg = QStringLiteral("success");
            co_return r;
        }
    } catch (const std::exception &e) {
        // Something here failed, not the exchange: nothing may count it as answered.
        qDebug().noquote() << logPrefix + path + QStringLiteral(" - 4!!");
        qDebug().noquote() << e.what();
        co_return Reply::failure(WebApi::clientFailureCode, QString::fromUtf8(e.what()));
    }
    Decoded decoded;
    if (o.decoding) {
        const std::shared_ptr<Decoded> done = co_await *o.decoding;
        decoded = std::move(*done);
    } else {
        auto decoding = decodeOffThread(std::move(o), ownService, std::move(stream));
        decoded = co_await std::move(decoding);
    }
    if (decoded.failure == Decoded::Client) {
        qDebug().noquote() << logPrefix + path + QStringLiteral(" - 4!!");
        qDebug().noquote() << decoded.error;
        co_return Reply::failure(WebApi::clientFailureCode, decoded.error);
    }
    if (!decoded.reply) {
        const bool decodeFailed = decoded.failure == Decoded::Decode;
        qDebug().noquote() << logPrefix + path + (decodeFailed ? QStringLiteral(" - 2!!") : QStringLiteral(" - 3!!"));
        qDebug().noquote() << decoded.error;
        co_return Reply::failure(decodeFailed ? -2 : -3, decoded.error);
    }
    if (ownService && decoded.reply->code == 401)
        co_await signOutOnce(sentToken, tokenBefore, std::move(session));
    co_return std::move(*decoded.reply);
}

} // namespace

WebApi::WebApi(std::shared_ptr<WebApiSession> session) : m_session(orSignedOut(std::move(session))) {}

std::shared_ptr<WebApiSession> WebApi::session() const { return m_session ? m_session : defaultSession(); }

QString WebApi::bundleId() const { return bundleIdOf(*session()); }

std::shared_ptr<WebApiSession> WebApi::defaultSession() { return installedDefaultSession(); }

void WebApi::setDefaultSession(std::shared_ptr<WebApiSession> session)
{
    installedDefaultSession() = orSignedOut(std::move(session));
}

WebApiTiming &WebApi::timing()
{
    static WebApiTiming t;
    return t;
}

QString WebApi::storedToken()
{
    return Preferences::shared().getString(WebApi::tokenKey).value_or(QString());
}

QString WebApi::currentBundleId() { return bundleIdOf(*defaultSession()); }

QString WebApi::getUserAgent()
{
    return QStringLiteral("ComPlimb/") + AppConfig::appVersion() + QStringLiteral(" (com.plimb.tiku.vorlanex.pc) ")
           + QStringLiteral("Qt/%1.%2(QtNetwork)").arg(QT_VERSION_MAJOR).arg(QT_VERSION_MINOR)
           + QStringLiteral(" null/null(null)");
}

namespace {

QCoro::Task<Reply> postRequest(std::shared_ptr<WebApiSession> session, QString pathCopy, Json map, bool skipResponse,
                               QList<WebFilePart> files, std::shared_ptr<const ReplyStream> stream)
{
    const QString token = WebApi::storedToken();
    QNetworkRequest req;
    QByteArray body;
    QHttpMultiPart *multipart = nullptr;
    try {
        if (!map.is_object())
            map = Json::object();
        const std::string bundle = json::s(bundleIdOf(*session));
        map["bundleId"] = bundle;
        map["bundle_id"] = bundle;
        req = makeRequest(makeUrl(AppConfig::serviceBaseUrl(), pathCopy), true, token);
        if (files.isEmpty()) {
            req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
            body = json::dump(map);
        } else {
            multipart = makeMultipart(map, files);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("post Data error url was ") + pathCopy + QStringLiteral(" - 4!!");
        qDebug().noquote() << e.what();
        co_return Reply::failure(WebApi::clientFailureCode, QString::fromUtf8(e.what()));
    }
    Outcome o;
    if (stream)
        o = co_await sendStreamedWithRetries(req, body, stream);
    else
        o = co_await sendWithRetries(Verb::Post, req, body, multipart);
    auto finishing = finish(std::move(o), pathCopy, true, skipResponse, token, std::move(session),
                            "post Data error url was ", std::move(stream));
    co_return co_await std::move(finishing);
}

QCoro::Task<Reply> getRequest(std::shared_ptr<WebApiSession> session, QString pathCopy, Json formData, QString type)
{
    const bool own = type == WebApi::ownService;
    if (!own && type != WebApi::partnerService)
        co_return Reply::failure(-1, WebApi::connectionFailedText);
    const QString token = own ? WebApi::storedToken() : QString();
    QNetworkRequest req;
    try {
        if (!formData.is_object())
            formData = Json::object();
        if (own) {
            const std::string bundle = json::s(bundleIdOf(*session));
            formData["bundleId"] = bundle;
            formData["bundle_id"] = bundle;
            req = makeRequest(makeUrl(AppConfig::serviceBaseUrl(), pathCopy, encodeQuery(formData)), true, token);
        } else {
            if (!formData.contains("_appid") || formData["_appid"].is_null())
                formData["_appid"] = json::s(AppConfig::partnerAppId());
            formData["_os"] = 2;
            formData["_v"] = json::s(AppConfig::appVersion());
            formData["schId"] = 2;
            auto user = session->userId();
            formData["_userId"] = user ? Json(*user) : Json(nullptr);
            formData["pschId"] = 14;
            req = makeRequest(makeUrl(AppConfig::partnerBaseUrl(), pathCopy, encodeQuery(formData)), false, token);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("get Data error url was ") + pathCopy + QStringLiteral(" - 4!!");
        qDebug().noquote() << e.what();
        co_return Reply::failure(WebApi::clientFailureCode, QString::fromUtf8(e.what()));
    }
    Outcome o;
    if (own) {
        o = co_await sendWithRetries(Verb::Get, req, {}, nullptr);
    } else {
        // The partner service: one attempt, no token, no retries.
        o = co_await sendOnce(Verb::Get, req, {}, nullptr, WebApi::timing().requestTimeoutMs, false, true);
    }
    co_return co_await finish(std::move(o), pathCopy, own, false, token, std::move(session), "get Data error url was ");
}

} // namespace

QCoro::Task<Reply> WebApi::postData(const QString &path, Json map, bool skipResponse, QList<WebFilePart> files)
{
    return postRequest(session(), path, std::move(map), skipResponse, std::move(files), nullptr);
}

QCoro::Task<Reply> WebApi::postStreamed(const QString &path, Json map, ReplyStream stream)
{
    return postRequest(session(), path, std::move(map), false, {},
                       std::make_shared<const ReplyStream>(std::move(stream)));
}

QCoro::Task<Reply> WebApi::getData(const QString &path, Json formData, const QString &type)
{
    return getRequest(session(), path, std::move(formData), type);
}

QCoro::Task<QByteArray> WebApi::downloadData()
{
    const QString token = storedToken();
    const std::string bundle = json::s(bundleId());
    Json query = Json::object();
    query["bundleId"] = bundle;
    query["bundle_id"] = bundle;
    QUrl url;
    try {
        url = makeUrl(AppConfig::serviceBaseUrl(), QStringLiteral("qmr_user_snapshot/download"), encodeQuery(query));
    } catch (const std::exception &e) {
        throw WebApiError(WebApiError::Refused, 0, QString::fromUtf8(e.what()));
    }
    QNetworkRequest req = makeRequest(url, true, token);
    const int idleMs = timing().downloadIdleTimeoutMs;
    Outcome o = co_await sendOnce(Verb::Get, req, {}, nullptr, idleMs, true);
    if (!o.ok) {
        WebApiError::Kind kind = o.timedOut ? WebApiError::Timeout
                                 : (o.status != 0 ? WebApiError::HttpStatus : WebApiError::Transport);
        throw WebApiError(kind, o.status, failureText(o) + QStringLiteral(" (") + failureKind(o, idleMs) + ')');
    }
    if (o.parts.isEmpty())
        co_return std::move(o.body);
    // A large download is joined on a worker, and its pieces freed there.
    QFuture<QByteArray> joined = QtConcurrent::run([o = std::move(o)]() mutable {
        joinBody(o);
        return std::move(o.body);
    });
    co_return co_await joined;
}

Reply WebApi::readReply(const QByteArray &body, const QByteArray &contentType)
{
    Decoded d = ReplyDecoding::decode(contentType, body, true);
    if (d.reply)
        return std::move(*d.reply);
    switch (d.failure) {
    case Decoded::Decode:
        return Reply::failure(-2, d.error);
    case Decoded::Malformed:
        return Reply::failure(-3, d.error);
    default:
        return Reply::failure(WebApi::clientFailureCode, d.error);
    }
}
