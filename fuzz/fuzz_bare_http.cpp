// The bare client's reply reader, fed over a loopback connection: a host that sends any bytes
// (status lines, interim replies, headers, lengths, chunk framing and trailers, bodies that end
// with the connection, redirects, heads past the cap) gives a reply that finishes exactly once,
// with a body or an error, and never a crash or a hang.
//
// Input: one byte of flags, then what the host sends once it has read the request head.
//   bits 0-5  the host writes its answer in pieces of 1 + 7 * n bytes (n = bits 0-5)
//   bit 6     redirects are followed (to the same origin only; the host answers the same again)
//   bit 7     some 70 KB of header lines are put after the first line, past the head's cap
#include "core/net/bare_http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QTcpServer *g_server = nullptr;
BareAccessManager *g_manager = nullptr;
QByteArray g_answer;
int g_piece = 1;
int g_connections = 0;
int g_open = 0; // served connections not yet deleted

void serve(QTcpSocket *s)
{
    ++g_connections;
    struct Request
    {
        QByteArray head;
        bool answered = false;
    };
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1); // no waiting for acknowledgements between pieces
    auto *request = new Request;
    ++g_open;
    QObject::connect(s, &QObject::destroyed, [request] {
        delete request;
        --g_open;
    });
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, request] {
        if (request->answered)
            return;
        request->head.append(s->readAll());
        if (!request->head.contains("\r\n\r\n"))
            return;
        request->answered = true;
        for (qsizetype at = 0; at < g_answer.size(); at += g_piece) {
            s->write(g_answer.mid(at, g_piece));
            s->flush();
        }
        s->disconnectFromHost();
    });
}

QByteArray padded(const QByteArray &answer)
{
    const qsizetype nl = answer.indexOf('\n');
    QByteArray filler;
    filler.reserve(72 * 1000);
    for (int i = 0; i < 1000; ++i)
        filler += "X-Filler: 0123456789012345678901234567890123456789012345678901234567\r\n";
    if (nl < 0)
        return answer + "\r\n" + filler;
    return answer.left(nl + 1) + filler + answer.mid(nl + 1);
}

} // namespace

// Fetches from the host, which answers g_answer in pieces of g_piece bytes; aborts unless the
// reply finishes exactly once. Returns once everything the request made is deleted again.
void fetchOnce(bool followRedirects)
{
    g_connections = 0;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/file.gz").arg(g_server->serverPort())));
    request.setTransferTimeout(5000);
    request.setMaximumRedirectsAllowed(2);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         int(followRedirects ? QNetworkRequest::SameOriginRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy));
    QPointer<QNetworkReply> reply = g_manager->get(request);
    QByteArray body;
    int finished = 0;
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { body += reply->readAll(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
            ++finished;
            loop.quit();
        });
        // A reply that never finishes is a finding: the host has closed its end by then.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { std::abort(); });
        watchdog.start(20000);
        if (!reply->isFinished())
            loop.exec();
    }
    // What callers read from a finished reply.
    body += reply->readAll();
    (void)reply->error();
    (void)reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    (void)reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    (void)reply->header(QNetworkRequest::ContentLengthHeader);
    (void)reply->rawHeaderPairs();
    if (g_connections > 3)
        std::abort();
    delete reply;
    // Everything this input made is gone before the next one starts (the host's end of the
    // connection included), so that libFuzzer sees as many frees as allocations and scans the
    // heap for leaks only when something did leak.
    for (int round = 0; round < 1000 && g_open > 0; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::processEvents(); // late signals of the closed connection
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (finished != 1)
        std::abort();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_manager = new BareAccessManager;
    g_server = new QTcpServer;
    if (!g_server->listen(QHostAddress::LocalHost))
        std::abort();
    QObject::connect(g_server, &QTcpServer::newConnection, g_server, [] {
        while (QTcpSocket *s = g_server->nextPendingConnection())
            serve(s);
    });
    // The first request sets up what Qt keeps for the process (the TLS backend, its tables,
    // caches); made here, it is not counted against the first input.
    g_answer = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    g_piece = 1;
    fetchOnce(false);
    fetchOnce(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    g_piece = 1 + 7 * (flags & 0x3f);
    g_answer = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (flags & 0x80)
        g_answer = padded(g_answer);
    fetchOnce(flags & 0x40);
    return 0;
}
