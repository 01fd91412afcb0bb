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
    QObject::connect(s, &QObject::destroyed, [request] { delete request; });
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
    g_connections = 0;

    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/file.gz").arg(g_server->serverPort())));
    request.setTransferTimeout(5000);
    request.setMaximumRedirectsAllowed(2);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         int((flags & 0x40) ? QNetworkRequest::SameOriginRedirectPolicy
                                            : QNetworkRequest::ManualRedirectPolicy));
    QPointer<QNetworkReply> reply = g_manager->get(request);
    QByteArray body;
    int finished = 0;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { body += reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
        ++finished;
        loop.quit();
    });
    // A reply that never finishes is a finding: the host has closed its end by then.
    QTimer::singleShot(20000, &loop, [] { std::abort(); });
    if (!reply->isFinished())
        loop.exec();
    // What callers read from a finished reply.
    body += reply->readAll();
    (void)reply->error();
    (void)reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    (void)reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    (void)reply->header(QNetworkRequest::ContentLengthHeader);
    (void)reply->rawHeaderPairs();
    QCoreApplication::processEvents(); // late signals of the closed connection
    if (finished != 1 || g_connections > 3)
        std::abort();
    delete reply;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
