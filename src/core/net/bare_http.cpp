/*
 * Performs http and https GET requests over a socket of its own, one connection per attempt. The
 * manager turns such requests into a reply object and leaves the rest to Qt. The reply starts from
 * the event loop, asks the router where to connect, writes the head and feeds arriving bytes
 * through a state machine that hands the body on as it comes. A redirect drops the socket and
 * starts again with the same object. Slots may abort or delete the reply while it emits, which is
 * why QPointer checks follow many of the signals.
 */
#include "core/net/bare_http.h"

#include <QNetworkReply>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

// More than any real reply's status line and headers.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Upper bound for the announced size of one chunk, 2^40 bytes; a larger announcement fails the
// reply.
constexpr qint64 kMaxChunk = qint64(1) << 40;

bool isWebScheme(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Ports are compared and printed through this default, so an https URL without a port and one with
// port 443 count as equal.
int defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

// QUrl returns an IPv6 host without brackets, so they are put back before a port is appended;
// otherwise the port would read as part of the address. A port equal to the scheme's default is
// left out.
QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port(defaultPort(url));
    if (port != defaultPort(url))
        host += ':' + QByteArray::number(port);
    return host;
}

// A CR or LF in a name or value would end the header line early and make the rest a line of its
// own, so requestHead() omits such a header.
bool safeHeaderText(const QByteArray &b)
{
    return !b.contains('\r') && !b.contains('\n');
}

// The error QNetworkAccessManager reports for an HTTP status.
QNetworkReply::NetworkError statusError(int status)
{
    switch (status) {
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    // Statuses below 400 do not get here: 429 becomes the general content error, 502 the general
    // server error.
    default: return status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError;
    }
}

QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// One GET, one connection per attempt; redirects start a new connection.
class BareReply : public QNetworkReply
{
public:
    BareReply(const QNetworkRequest &request, BareRouter router, QObject *parent)
        : QNetworkReply(parent), m_router(std::move(router))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        // Unbuffered keeps QIODevice from holding a second copy; unread bytes stay in m_body,
        // where readData() takes them.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_redirectsLeft = request.maximumRedirectsAllowed();
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] {
            fail(QNetworkReply::TimeoutError, QStringLiteral("no data for %1 ms").arg(m_idle.interval()));
        });
        // Signals go out once the caller has connected to them.
        QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
    }
    ~BareReply() override { dropSocket(); }

    void abort() override
    {
        if (!isFinished())
            fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    }
    qint64 bytesAvailable() const override { return (m_body.size() - m_bodyPos) + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        const qint64 available = m_body.size() - m_bodyPos;
        // Zero means that more may come, -1 that the stream has ended. Bytes left at the end are
        // still served first, so a caller can read the whole body in its finished() slot.
        if (available == 0)
            return isFinished() ? -1 : 0;
        const qint64 n = qMin(available, maxlen);
        memcpy(data, m_body.constData() + m_bodyPos, size_t(n));
        m_bodyPos += n;
        if (m_bodyPos == m_body.size()) {
            m_body.clear();
            m_bodyPos = 0;
        }
        return n;
    }

private:
    // The usual path is Status, Headers, then either Body or a loop of ChunkSize, ChunkData and
    // ChunkEnd until a zero size leads to Trailer. Done stops the parsing; it also holds between a
    // redirect and the next start().
    enum class State { Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    void start()
    {
        // The call is queued, so the reply may have been aborted before it runs.
        if (isFinished())
            return;
        const QUrl u = url();
        if (!isWebScheme(u)) {
            fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(u.scheme()));
            return;
        }
        if (u.host().isEmpty()) {
            fail(QNetworkReply::HostNotFoundError, QStringLiteral("Host not found"));
            return;
        }
        // The request's own timeout wins over the manager's. With neither set the interval stays 0
        // and touch() does not start the timer.
        int timeout = request().transferTimeout();
        if (timeout <= 0 && manager())
            timeout = manager()->transferTimeout();
        if (timeout > 0)
            m_idle.setInterval(timeout);

        // This also runs after a redirect, so input left from the earlier connection must not
        // reach the new parse.
        m_state = State::Status;
        m_in.clear();
        m_inPos = 0;
        m_socket = new QSslSocket(this);
        connect(m_socket, &QIODevice::readyRead, this, [this] { onData(); });
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { onClosed(); });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            // A close by the peer arrives as an error but may be the regular end of a body, so
            // onClosed() decides.
            if (e == QAbstractSocket::RemoteHostClosedError)
                onClosed();
            else if (m_socket)
                fail(socketError(e), m_socket->errorString());
        });
        // The router may name another host, port and encryption for the connection. The URL is not
        // changed by that, so the Host header still names the URL's host.
        const BareRoute route = m_router ? m_router(u)
                                         : BareRoute{u.host(), quint16(u.port(defaultPort(u))), u.scheme() == QLatin1String("https")};
        if (route.encrypted) {
            m_socket->setSslConfiguration(request().sslConfiguration());
            // Waiting for encrypted rather than connected keeps the head back until the handshake
            // is over.
            connect(m_socket, &QSslSocket::encrypted, this, [this] { sendHead(); });
            m_socket->connectToHostEncrypted(route.host, route.port);
        } else {
            connect(m_socket, &QAbstractSocket::connected, this, [this] { sendHead(); });
            m_socket->connectToHost(route.host, route.port);
        }
        touch();
    }

    void sendHead()
    {
        // request() keeps the first URL through redirects while url() moves on, so the head is
        // built from a copy that carries the current one.
        QNetworkRequest r = request();
        r.setUrl(url());
        m_socket->write(BareHttp::requestHead(r));
        touch();
    }

    // Restarts the countdown when a connection starts, the head is sent or data arrives, so the
    // timeout limits the silence between these and not the whole transfer.
    void touch()
    {
        if (m_idle.interval() > 0)
            m_idle.start();
    }

    // The member is cleared and the signals disconnected before abort(), which can emit
    // disconnected and would lead back into onClosed(). Deletion is deferred because the call may
    // come from one of the socket's own signals.
    void dropSocket()
    {
        if (!m_socket)
            return;
        QSslSocket *s = m_socket;
        m_socket = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }

    // Ends the reply with an error; a finished reply ignores the call. State Done makes a running
    // onData() loop stop once this returns.
    void fail(QNetworkReply::NetworkError code, const QString &text)
    {
        if (isFinished())
            return;
        m_state = State::Done;
        m_idle.stop();
        dropSocket();
        setError(code, text);
        QPointer<BareReply> self(this);
        emit errorOccurred(code);
        if (!self)
            return;
        setFinished(true);
        emit readChannelFinished();
        if (self)
            emit finished();
    }

    // Ends a reply whose message is whole. A status of 400 or more also arrives here after its
    // body was delivered, so the caller can read the error page along with the error.
    void complete()
    {
        m_state = State::Done;
        m_idle.stop();
        dropSocket();
        QPointer<BareReply> self(this);
        if (m_status >= 400) {
            const QNetworkReply::NetworkError code = statusError(m_status);
            // Query and user info are cut from the URL so that they do not appear in the error
            // text.
            setError(code, QStringLiteral("Error transferring %1 - server replied: %2")
                               .arg(url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo), QString::fromLatin1(m_reason)));
            emit errorOccurred(code);
            if (!self)
                return;
        }
        setFinished(true);
        emit readChannelFinished();
        if (self)
            emit finished();
    }

    // Both the disconnected signal and the closed error lead here; the later one finds state Done
    // and returns.
    void onClosed()
    {
        if (m_state == State::Done)
            return;
        // The socket may still hold bytes that came before the close, and they can complete the
        // reply.
        onData();
        if (m_state == State::Done)
            return;
        // With Content-Length 10 and 4 bytes received, m_remaining is 6 and the reply fails as cut
        // short; -1 means that no length was announced.
        if (m_state == State::Body && m_remaining < 0)
            complete(); // a body that ends with the connection
        else
            fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the reply was complete"));
    }

    // One line of the head or of the chunk framing, without its CR LF; false while incomplete.
    bool takeLine(QByteArray &line)
    {
        const qsizetype nl = m_in.indexOf('\n', m_inPos);
        if (nl < 0) {
            // Bounds a single line that does not end; the sum of the header lines is checked in
            // onData().
            if (m_in.size() - m_inPos > kMaxHeadBytes)
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("the reply's header is too long"));
            return false;
        }
        // The CR is optional, so a line ended by LF alone is accepted too.
        qsizetype end = nl;
        if (end > m_inPos && m_in.at(end - 1) == '\r')
            --end;
        line = m_in.mid(m_inPos, end - m_inPos);
        m_inPos = nl + 1;
        m_headBytes += line.size();
        return true;
    }

    // Moves n bytes from the input to the body buffer and announces them. Callers update
    // m_remaining and m_state first, because a slot on readyRead may abort or delete the reply,
    // and a later write would overwrite state Done or touch freed memory.
    void deliver(qsizetype n)
    {
        if (n <= 0)
            return;
        if (m_bodyPos == m_body.size()) {
            m_body.clear();
            m_bodyPos = 0;
        }
        m_body.append(m_in.constData() + m_inPos, n);
        m_inPos += n;
        m_received += n;
        QPointer<BareReply> self(this);
        emit readyRead();
        if (self)
            emit downloadProgress(m_received, m_total);
    }

    // Parses as far as the buffered input allows. A state that needs more jumps to out, and the
    // unparsed rest waits in m_in for the next call.
    void onData()
    {
        if (!m_socket || m_state == State::Done)
            return;
        m_in.append(m_socket->readAll());
        touch();
        QPointer<BareReply> self(this);
        QByteArray line;
        while (self && m_state != State::Done) {
            switch (m_state) {
            case State::Status:
                if (!takeLine(line))
                    goto out;
                if (!parseStatus(line))
                    return;
                break;
            case State::Headers:
                // Limits the header lines taken together: many short lines pass the test in
                // takeLine() and are stopped here.
                if (m_headBytes > kMaxHeadBytes) {
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("the reply's header is too long"));
                    return;
                }
                if (!takeLine(line))
                    goto out;
                if (line.isEmpty())
                    headersDone();
                else
                    addHeader(line);
                break;
            case State::Body: {
                const qsizetype available = m_in.size() - m_inPos;
                if (available == 0)
                    goto out;
                const qsizetype n = m_remaining < 0 ? available : qsizetype(qMin<qint64>(m_remaining, available));
                if (m_remaining >= 0)
                    m_remaining -= n;
                deliver(n);
                if (self && m_remaining == 0)
                    complete();
                break;
            }
            case State::ChunkSize: {
                if (!takeLine(line))
                    goto out;
                // Extensions after a semicolon are ignored and the size is hexadecimal, so "1a;x"
                // announces 26 bytes.
                const qsizetype semi = line.indexOf(';');
                bool ok = false;
                const qint64 size = (semi < 0 ? line : line.left(semi)).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0 || size > kMaxChunk) {
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("a bad chunk size in the reply"));
                    return;
                }
                m_remaining = size;
                m_state = size == 0 ? State::Trailer : State::ChunkData;
                break;
            }
            case State::ChunkData: {
                const qsizetype available = m_in.size() - m_inPos;
                if (available == 0)
                    goto out;
                const qsizetype n = qsizetype(qMin<qint64>(m_remaining, available));
                m_remaining -= n;
                if (m_remaining == 0)
                    m_state = State::ChunkEnd;
                deliver(n);
                break;
            }
            case State::ChunkEnd:
                if (!takeLine(line))
                    goto out;
                // Only a line break may follow the announced bytes. With size 3 and data "abcd",
                // the line read here is "d" and the reply fails.
                if (!line.isEmpty()) {
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("a chunk of the reply runs past its size"));
                    return;
                }
                m_state = State::ChunkSize;
                break;
            case State::Trailer:
                // Trailer fields are read and dropped; the empty line after them ends the reply.
                if (!takeLine(line))
                    goto out;
                if (line.isEmpty())
                    complete();
                break;
            case State::Done:
                break;
            }
        }
    out:
        // Parsed input is dropped when nothing follows it or when it exceeds 65536 bytes, so the
        // buffer is not shifted after each line.
        if (self && m_inPos > 0 && m_inPos == m_in.size()) {
            m_in.clear();
            m_inPos = 0;
        } else if (self && m_inPos > (1 << 16)) {
            m_in.remove(0, m_inPos);
            m_inPos = 0;
        }
    }

    bool parseStatus(const QByteArray &line)
    {
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = line.split(' ');
        bool ok = false;
        const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
        if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("the reply is not HTTP/1"));
            return false;
        }
        m_status = status;
        // In "HTTP/1.1 404 Not Found" the second space is at index 12, so the reason keeps its own
        // space. Without a second space the reason is empty.
        const qsizetype second = line.indexOf(' ', line.indexOf(' ') + 1);
        m_reason = second < 0 ? QByteArray() : line.mid(second + 1);
        // An interim reply may have filled these; the final one must not inherit its headers or
        // its byte count.
        m_headers.clear();
        m_headBytes = 0;
        m_state = State::Headers;
        return true;
    }

    void addHeader(const QByteArray &line)
    {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return; // a malformed line is skipped, as QNetworkAccessManager does
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        for (auto &h : m_headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                // Repeated headers are joined into one value. Set-Cookie takes a line feed instead
                // of a comma, since a cookie's expiry date can contain a comma.
                h.second += (name.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + value;
                return;
            }
        }
        m_headers.append({name, value});
    }

    QByteArray headerValue(const char *name) const
    {
        for (const auto &h : m_headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }

    void headersDone()
    {
        // 101 is excluded because no second head follows it.
        if (m_status < 200 && m_status != 101) {
            m_state = State::Status; // an interim reply (100 Continue, 103): the real one follows
            return;
        }
        const bool redirect = m_status == 301 || m_status == 302 || m_status == 303 || m_status == 307 || m_status == 308;
        const QByteArray location = headerValue("location");
        const auto policy = request().attribute(QNetworkRequest::RedirectPolicyAttribute,
                                                int(QNetworkRequest::NoLessSafeRedirectPolicy)).toInt();
        // Without a Location, or under the manual policy, the redirect reaches the caller as an
        // ordinary reply.
        if (redirect && !location.isEmpty() && policy != QNetworkRequest::ManualRedirectPolicy) {
            followRedirect(url().resolved(QUrl::fromEncoded(location)), QNetworkRequest::RedirectPolicy(policy));
            return;
        }

        // Set only for the reply that the caller gets to see; status and headers of a followed
        // redirect are not exposed.
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
        if (redirect && !location.isEmpty())
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
        for (const auto &h : m_headers)
            setRawHeader(h.first, h.second);
        m_total = -1;
        m_remaining = -1;
        // Chunked coding takes precedence and Content-Length is then not read, so m_total stays -1
        // and progress reports an unknown total.
        if (headerValue("transfer-encoding").toLower().contains("chunked")) {
            m_state = State::ChunkSize;
        } else {
            bool ok = false;
            const qint64 length = headerValue("content-length").toLongLong(&ok);
            if (ok && length >= 0) {
                m_total = length;
                m_remaining = length;
            }
            m_state = State::Body;
        }
        QPointer<BareReply> self(this);
        emit metaDataChanged();
        if (!self)
            return;
        // 204 and 304 carry no body whatever length they announce. A length of 0 must also end
        // here, as no further data would arrive to trigger it.
        if (m_status == 204 || m_status == 304 || (m_state == State::Body && m_remaining == 0))
            complete();
    }

    void followRedirect(const QUrl &target, QNetworkRequest::RedirectPolicy policy)
    {
        const QUrl from = url();
        if (!target.isValid() || !isWebScheme(target)) {
            fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("a redirect to an unknown protocol"));
            return;
        }
        // Ports are compared with the scheme's default filled in, so adding an explicit default
        // port does not make another origin.
        if (policy == QNetworkRequest::SameOriginRedirectPolicy
            && (target.scheme() != from.scheme() || target.host() != from.host()
                || target.port(defaultPort(target)) != from.port(defaultPort(from)))) {
            fail(QNetworkReply::InsecureRedirectError, QStringLiteral("a redirect to another origin"));
            return;
        }
        // A user-verified redirect is the caller's to refuse: it aborts the reply on redirected().
        if (policy != QNetworkRequest::UserVerifiedRedirectPolicy && from.scheme() == QLatin1String("https")
            && target.scheme() == QLatin1String("http")) {
            fail(QNetworkReply::InsecureRedirectError, QStringLiteral("a redirect from https to http"));
            return;
        }
        // With a maximum of 2 the counter passes at 2 and at 1, and the third redirect fails; a
        // maximum of 0 refuses the first.
        if (m_redirectsLeft-- <= 0) {
            fail(QNetworkReply::TooManyRedirectsError, QStringLiteral("too many redirects"));
            return;
        }
        dropSocket();
        m_state = State::Done; // until the next connection starts
        setUrl(target);
        QPointer<BareReply> self(this);
        emit redirected(target);
        // A slot on redirected() may have aborted the reply. Queuing lets the old connection's
        // onData() return before a new socket is set up.
        if (self && !isFinished())
            QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
    }

    QSslSocket *m_socket = nullptr;
    QTimer m_idle;
    State m_state = State::Status;
    // Bytes received from the socket; those before m_inPos are already parsed.
    QByteArray m_in;
    qsizetype m_inPos = 0;
    qsizetype m_headBytes = 0;
    // Body bytes for the caller; those before m_bodyPos are already read.
    QByteArray m_body;
    qsizetype m_bodyPos = 0;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_total = -1;
    // Bytes still due in the body or the current chunk, -1 for a body that lasts until the
    // connection closes.
    qint64 m_remaining = -1;
    qint64 m_received = 0;
    int m_redirectsLeft = 50;
    BareRouter m_router;
};

} // namespace

BareAccessManager::BareAccessManager(QObject *parent, BareRouter router)
    : QNetworkAccessManager(parent), m_router(std::move(router))
{
}

QNetworkReply *BareAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (op == GetOperation && isWebScheme(request.url()))
        return new BareReply(request, m_router, this);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

// Besides Host, only the request's own headers are sent: no User-Agent or Accept-Encoding is
// added, and a compressed body would be delivered as received.
QByteArray BareHttp::requestHead(const QNetworkRequest &request)
{
    const QUrl url = request.url();
    // A URL with the query x=1 and no path leaves "?x=1" here; the request line needs a path, so
    // it becomes "/?x=1".
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader(url) + "\r\n";
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        // Host was already written from the URL, so one set by the caller is dropped rather than
        // sent twice.
        if (name.compare("host", Qt::CaseInsensitive) == 0 || !safeHeaderText(name) || !safeHeaderText(value))
            continue;
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    return head;
}
