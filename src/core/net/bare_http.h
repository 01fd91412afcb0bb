#pragma once
// GET requests that carry exactly the headers they are given, for the hosts that get none of the
// service client's headers: the partner calendar service and the file hosts (bank archives,
// pictures). QNetworkAccessManager's own HTTP layer adds "User-Agent: Mozilla/5.0", an
// Accept-Language, an Accept-Encoding and a keep-alive header to every request, and a header set
// to an empty value is filled in all the same; this manager sends GETs over http and https itself
// with the request line, "Host" and the request's raw headers only. Every other operation or
// scheme goes to the base class.
//
// The replies behave as QNetworkAccessManager's: status and reason attributes, parsed headers,
// readyRead/downloadProgress/finished, an error for a transport failure or a status >= 400
// (the body is still readable), the request's transfer time-out, and redirects followed by the
// request's redirect policy (no https-to-http step by default, at most maximumRedirectsAllowed;
// under UserVerifiedRedirectPolicy every step is followed unless a slot of redirected() aborts
// the reply).
// One connection per request, closed when the reply is complete.
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <functional>

// Where a request's connection goes: host and port, and whether it is encrypted. By default the
// request's own host and port, encrypted for https. Tests serve every host from the local
// stand-in by routing each address to its loopback port over plain TCP; the request still names
// its own host in its "Host" header.
struct BareRoute
{
    QString host;
    quint16 port = 0;
    bool encrypted = false;
};
using BareRouter = std::function<BareRoute(const QUrl &url)>;

class BareAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit BareAccessManager(QObject *parent = nullptr, BareRouter router = {});

    const BareRouter &router() const { return m_router; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    BareRouter m_router;
};

namespace BareHttp {
// The request head that would be sent for request (the request line and every header line,
// ending in the empty line).
QByteArray requestHead(const QNetworkRequest &request);
} // namespace BareHttp
