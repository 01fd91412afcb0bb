// Requests on the wire, read by a raw loopback server: the partner and file hosts get exactly the
// headers they are given (no user agent, no language, no keep-alive of the network layer); the
// own service keeps its two. And the bare client's reading of replies: lengths, chunks, a body
// that ends with the connection, errors, redirects, time-outs.
#include "core/net/app_config.h"
#include "core/net/bare_http.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// What the server answers on one path: pieces written one after another, then the connection
// closed (close) or left open (stall).
struct Canned
{
    // An empty list with close set makes answer() hang up without sending a byte, which the
    // "closed before any reply" row relies on.
    QList<QByteArray> pieces;
    // When false the socket stays open, so the client has to end the reply by its length, a
    // time-out, an abort or an error of its own.
    bool close = true;
};

// The length is counted from the body, so ok("gz", ...) announces 2 bytes and the reply is
// complete without waiting for the close.
QByteArray ok(const QByteArray &body, const QByteArray &type = "application/json")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

class CaptureServer : public QObject
{
    std::unique_ptr<QTcpServer> m_server; // first: server refers to it

public:
    // Plain, or TLS with the given configuration.
    explicit CaptureServer(std::unique_ptr<QTcpServer> s = std::make_unique<QTcpServer>()) : m_server(std::move(s)) {}
    // Whole request heads in order of arrival. The tests index them by position, so init() empties
    // the list before each test function and data row.
    QList<QByteArray> heads;
    // Keyed by the path without its query; a path that is not here gets an empty 404. Entries stay
    // from one test to the next, since init() clears the heads alone.
    QHash<QByteArray, Canned> routes;
    QTcpServer &server = *m_server;

    bool listen()
    {
        // Connected to two signals below, so it may run twice for one connection: the loop drains
        // the queue and the second run finds nothing.
        auto take = [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // A head may arrive in several reads, so each socket collects its bytes in a
                // buffer of its own until the blank line is in.
                auto *buffer = new QByteArray;
                // The sockets are children of the server, so those still open when m_server is
                // destroyed free their buffers too: the QObject base, which this connection needs,
                // is destroyed after the members.
                connect(s, &QObject::destroyed, this, [buffer] { delete buffer; });
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0 || buffer->isEmpty())
                        return;
                    // The terminator stays in the head, so tests can compare a request to its last
                    // byte: for "GET / HTTP/1.1\r\n\r\n" end is 14 and the head 18 bytes.
                    const QByteArray head = buffer->left(end + 4);
                    buffer->clear();
                    heads << head;
                    // "GET /new?x=1 HTTP/1.1" gives "/new?x=1" here and "/new" after the next
                    // line, so one route serves a path whatever its query.
                    QByteArray target = head.split(' ').value(1);
                    target = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
                    answer(s, routes.value(target, Canned{{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}));
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        };
        connect(&server, &QTcpServer::newConnection, this, take);
        // A QSslServer queues a socket once its handshake is through and announces it by this
        // signal; newConnection alone could come too early to find it.
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, take);
        return server.listen(QHostAddress::LocalHost);
    }
    QString base(const char *scheme = "http") const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(server.serverPort());
    }

    // The writes are timers set at once with rising delays: two pieces go out at 0 and 15 ms and
    // the close follows at 30 ms. The function returns before anything is sent.
    void answer(QTcpSocket *s, const Canned &c)
    {
        // Each piece in its own segment, a little apart, so the reader sees them split.
        QPointer<QTcpSocket> sock(s);
        int delay = 0;
        for (const QByteArray &p : c.pieces) {
            // The piece is captured by value because the Canned passed in is a temporary from
            // routes.value(), gone before the timer fires.
            QTimer::singleShot(delay, s, [sock, p] {
                if (sock) {
                    sock->write(p);
                    // Left in the socket's buffer, the piece could go out together with the next
                    // one and the split would be lost.
                    sock->flush();
                }
            });
            delay += 15;
        }
        if (c.close)
            QTimer::singleShot(delay, s, [sock] {
                // Bytes still waiting in the socket are written before it closes, so the last
                // piece is not cut off.
                if (sock)
                    sock->disconnectFromHost();
            });
    }
};

// Header lines of a request head, without the request line.
QList<QByteArray> headerLines(const QByteArray &head)
{
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes. Order and repeats are
    // kept, so a test can notice a header sent twice.
    QList<QByteArray> lines = head.split('\n');
    QList<QByteArray> out;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray l = lines[i].trimmed();
        if (!l.isEmpty())
            out << l;
    }
    return out;
}

} // namespace

// Lets a Canned travel as a test data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Canned)

class TstBareHttp : public QObject
{
    Q_OBJECT

    CaptureServer m_srv;
    QTemporaryDir m_home;
    BareAccessManager m_nam;

    // A time-out of 0 leaves the request without one. The caller releases the reply with
    // deleteLater().
    QNetworkReply *get(const QString &path, int transferTimeoutMs = 0)
    {
        QNetworkRequest req(QUrl(m_srv.base() + path));
        if (transferTimeoutMs)
            req.setTransferTimeout(transferTimeoutMs);
        return m_nam.get(req);
    }

private slots:
    void initTestCase()
    {
        // Has to come first: base() below reads the port that the system assigns on listening.
        QVERIFY(m_srv.listen());
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        qputenv("QUORVEL_SERVICE_URL", m_srv.base().toUtf8());
        // Both services are this one server, told apart by path: partner requests arrive under
        // /partner/, the own ones under /api/.
        qputenv("QUORVEL_PARTNER_URL", (m_srv.base() + "/partner/").toUtf8());
        // Without retries one call is one request, which the counts and positions in heads depend
        // on.
        WebApi::timing().retries = 0;
        WebApi::timing().requestTimeoutMs = 10000; // the first request loads the TLS backend: slow under valgrind
    }
    void init() { m_srv.heads.clear(); }

    // The request heads as they arrive, whole.
    void headsOnTheWire()
    {
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(m_srv.server.serverPort());
        m_srv.routes["/partner/examKeeper/calendar"] = {{ok(R"({"status":{"code":0,"msg":"ok"},"data":[]})")}};
        m_srv.routes["/files/question_9.db.gz"] = {{ok("gz", "application/octet-stream")}};
        m_srv.routes["/api/qmr_info_v4"] = {{ok(R"({"code":0,"msg":"ok","data":{}})")}};

        // The partner service: the request line and the host, nothing else.
        Reply partner = testsupport::awaitTask(WebApi().getData(QStringLiteral("examKeeper/calendar"), Json::object(),
                                                        WebApi::partnerService));
        QCOMPARE(partner.code, 0);
        QCOMPARE(m_srv.heads.size(), 1);
        QVERIFY2(m_srv.heads[0].startsWith("GET /partner/examKeeper/calendar?_appid="), m_srv.heads[0].constData());
        QCOMPARE(headerLines(m_srv.heads[0]), QList<QByteArray>{host});

        // A file host, with the one header the bank download sets itself.
        QNetworkRequest file(QUrl(m_srv.base() + "/files/question_9.db.gz"));
        file.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply *r = m_nam.get(file);
        // The server lives in this thread and answers while the macro spins the event loop; a
        // blocking wait would stall it.
        QTRY_VERIFY(r->isFinished());
        QCOMPARE(r->readAll(), QByteArray("gz"));
        r->deleteLater();
        QCOMPARE(m_srv.heads.size(), 2);
        QCOMPARE(m_srv.heads[1], "GET /files/question_9.db.gz HTTP/1.1\r\n" + host + "\r\nAccept-Encoding: identity\r\n\r\n");

        // The own service keeps its token and its user agent, once each, and no cache headers.
        Preferences::shared().setString(QStringLiteral("apiToken"), QStringLiteral("tok-7"));
        Reply own = testsupport::awaitTask(WebApi().getData(QStringLiteral("qmr_info_v4")));
        QCOMPARE(own.code, 0);
        QCOMPARE(m_srv.heads.size(), 3);
        const QList<QByteArray> lines = headerLines(m_srv.heads[2]);
        QCOMPARE(lines.count("app-token: tok-7"), 1);
        QCOMPARE(lines.count("user-agent: " + WebApi::getUserAgent().toUtf8()), 1);
        for (const QByteArray &l : lines) {
            const QByteArray name = l.left(l.indexOf(':')).toLower();
            QVERIFY2(name != "cache-control" && name != "pragma", l.constData());
            // The count above finds our own line; this catches a second user agent from elsewhere,
            // in any letter case of the header's name.
            QVERIFY2(name != "user-agent" || l.contains("ComPlimb/"), l.constData());
        }
    }

    void readsReplies_data()
    {
        QTest::addColumn<Canned>("canned");
        QTest::addColumn<int>("error");
        // 0 stands for a reply without a status attribute, since toInt() of an invalid QVariant
        // gives 0.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
        // The first piece stops before the blank line, so the second one completes the head; the
        // body is 5 + 6 = 11 bytes over two pieces.
        QTest::newRow("length, head and body split") << Canned{{head + "Content-Length: 11\r\n", "\r\nhello", " world"}}
                                                      << int(QNetworkReply::NoError) << 200 << QByteArray("hello world");
        // The chunk of 5 is cut after "hel" and goes on in the next piece. The size 6 carries an
        // extension that is not part of the number, and the size 0 ends the body.
        QTest::newRow("chunked") << Canned{{head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", "lo\r\n6;x=1\r\n world\r\n0\r\n\r\n"}}
                                 << int(QNetworkReply::NoError) << 200 << QByteArray("hello world");
        QTest::newRow("ends with the connection") << Canned{{head + "\r\nhello", " world"}}
                                                  << int(QNetworkReply::NoError) << 200 << QByteArray("hello world");
        QTest::newRow("interim reply first") << Canned{{"HTTP/1.1 100 Continue\r\n\r\n", head + "Content-Length: 2\r\n\r\nok"}}
                                             << int(QNetworkReply::NoError) << 200 << QByteArray("ok");
        // The server does not hang up, so the reply finishes only if the two announced bytes are
        // enough to end it.
        QTest::newRow("kept open after the length") << Canned{{head + "Content-Length: 2\r\n\r\nok"}, false}
                                                    << int(QNetworkReply::NoError) << 200 << QByteArray("ok");
        QTest::newRow("404 keeps its body") << Canned{{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}}
                                            << int(QNetworkReply::ContentNotFoundError) << 404 << QByteArray("gone");
        QTest::newRow("503") << Canned{{"HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n"}}
                             << int(QNetworkReply::ServiceUnavailableError) << 503 << QByteArray();
        // Ten bytes are announced and three come: the error is set, yet the status and the bytes
        // received stay readable.
        QTest::newRow("cut short") << Canned{{head + "Content-Length: 10\r\n\r\nabc"}}
                                   << int(QNetworkReply::RemoteHostClosedError) << 200 << QByteArray("abc");
        QTest::newRow("closed before any reply") << Canned{{}} << int(QNetworkReply::RemoteHostClosedError) << 0 << QByteArray();
        QTest::newRow("not HTTP") << Canned{{"SSH-2.0-x\r\n\r\n"}} << int(QNetworkReply::ProtocolFailure) << 0 << QByteArray();
        // The head is good, hence the status 200; the failure comes afterwards, as "zz" is no
        // hexadecimal size.
        QTest::newRow("bad chunk size") << Canned{{head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"}}
                                        << int(QNetworkReply::ProtocolFailure) << 200 << QByteArray();
        // A header line of 71,680 bytes without an end, on a connection left open: the client has
        // to give up by itself, before the head is complete.
        QTest::newRow("endless header") << Canned{{"HTTP/1.1 200 OK\r\nX: " + QByteArray(70 * 1024, 'a')}, false}
                                        << int(QNetworkReply::ProtocolFailure) << 0 << QByteArray();
    }
    void readsReplies()
    {
        QFETCH(Canned, canned);
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_srv.routes["/r"] = canned;
        QNetworkReply *r = get(QStringLiteral("/r"));
        QByteArray got;
        // Takes the data as it comes; the readAll() after the wait picks up whatever is left once
        // the reply has finished.
        connect(r, &QNetworkReply::readyRead, r, [r, &got] { got += r->readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 5000);
        got += r->readAll();
        QCOMPARE(int(r->error()), error);
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(got, body);
        // The successful rows all build on head, which says text/plain; the failing ones need not
        // carry a type.
        if (status == 200 && error == int(QNetworkReply::NoError))
            QCOMPARE(r->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/plain"));
        r->deleteLater();
    }

    void followsRedirects()
    {
        m_srv.routes["/old"] = {{"HTTP/1.1 302 Found\r\nLocation: /new?x=1\r\nContent-Length: 0\r\n\r\n"}};
        m_srv.routes["/new"] = {{ok("moved")}};
        m_srv.routes["/loop"] = {{"HTTP/1.1 301 Moved\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"}};

        QNetworkReply *r = get(QStringLiteral("/old"));
        QTRY_VERIFY(r->isFinished());
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(r->readAll(), QByteArray("moved"));
        // The reply reports the address it ended at, with the relative Location resolved and its
        // query kept.
        QCOMPARE(r->url(), QUrl(m_srv.base() + "/new?x=1"));
        r->deleteLater();

        QNetworkRequest loop(QUrl(m_srv.base() + "/loop"));
        // /loop points to itself, so this limit is what ends the chain.
        loop.setMaximumRedirectsAllowed(3);
        r = m_nam.get(loop);
        QTRY_VERIFY(r->isFinished());
        QCOMPARE(r->error(), QNetworkReply::TooManyRedirectsError);
        r->deleteLater();

        // Left to the caller when it asks so.
        QNetworkRequest manual(QUrl(m_srv.base() + "/old"));
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        r = m_nam.get(manual);
        QTRY_VERIFY(r->isFinished());
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        // The target is handed over as the server wrote it, still relative; resolving it is left
        // to the caller.
        QCOMPARE(r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(), QUrl("/new?x=1"));
        r->deleteLater();
    }

    void timeoutAndAbort()
    {
        // Two of five bytes and no close: the reply can neither complete nor fail through the
        // connection.
        m_srv.routes["/stall"] = {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab"}, false};
        QNetworkReply *r = get(QStringLiteral("/stall"), 150);
        QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 5000);
        QCOMPARE(r->error(), QNetworkReply::TimeoutError);
        r->deleteLater();

        r = get(QStringLiteral("/stall"));
        QSignalSpy finished(r, &QNetworkReply::finished);
        // Waits for the first bytes so that abort() strikes in the middle of the body, not before
        // the reply began.
        QTRY_VERIFY(r->bytesAvailable() > 0);
        r->abort();
        // No event loop runs between abort() and this check, so finished has to be emitted inside
        // the call, and once.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(r->error(), QNetworkReply::OperationCanceledError);
        r->deleteLater();

        // Nobody listening.
        QTcpServer closed;
        // Listening for a moment yields a port that was free; after close() nothing answers there
        // and the connection is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        r = m_nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))));
        QTRY_VERIFY(r->isFinished());
        QCOMPARE(r->error(), QNetworkReply::ConnectionRefusedError);
        r->deleteLater();
    }

    // The production road: https with the peer checked, the same bare head inside the tunnel,
    // and no step down to http on a redirect.
    void overTls()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath("key.pem"), cert = dir.filePath("cert.pem");
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        // Needs the openssl program on the path. The key is left unencrypted so that QSslKey can
        // read it without a passphrase, and the alternative name is an IP entry because the tests
        // connect by address.
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                  "-keyout", key, "-out", cert});
        QVERIFY(openssl.waitForFinished(10000));
        QCOMPARE(openssl.exitCode(), 0);
        QFile kf(key), cf(cert);
        QVERIFY(kf.open(QIODevice::ReadOnly) && cf.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(&cf, QSsl::Pem);
        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(certificate);
        // The algorithm given here has to match the "ec" key made above, or the key would not
        // load.
        serverConfig.setPrivateKey(QSslKey(&kf, QSsl::Ec, QSsl::Pem));
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(serverConfig);
        CaptureServer tls(std::move(ssl));
        QVERIFY(tls.listen());
        tls.routes["/files/a.png"] = {{ok("png", "image/png")}};
        tls.routes["/down"] = {{"HTTP/1.1 302 Found\r\nLocation: " + m_srv.base().toLatin1() + "/files/a.png\r\nContent-Length: 0\r\n\r\n"}};

        // Unknown to the system's roots: refused.
        QNetworkReply *r = m_nam.get(QNetworkRequest(QUrl(tls.base("https") + "/files/a.png")));
        QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 10000);
        QCOMPARE(r->error(), QNetworkReply::SslHandshakeFailedError);
        r->deleteLater();
        // The refusal came during the handshake, before any request head was sent.
        QVERIFY(tls.heads.isEmpty());

        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        // The certificate signed itself, so naming it as the sole authority is enough for the peer
        // check to pass.
        trusting.setCaCertificates({certificate});
        QNetworkRequest req(QUrl(tls.base("https") + "/files/a.png"));
        req.setSslConfiguration(trusting);
        r = m_nam.get(req);
        QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 10000);
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(r->readAll(), QByteArray("png"));
        r->deleteLater();
        QCOMPARE(tls.heads.size(), 1);
        QCOMPARE(tls.heads[0], "GET /files/a.png HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(tls.server.serverPort()) + "\r\n\r\n");

        req.setUrl(QUrl(tls.base("https") + "/down"));
        r = m_nam.get(req);
        QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 10000);
        QCOMPARE(r->error(), QNetworkReply::InsecureRedirectError);
        r->deleteLater();
        // The plain server was the redirect's target; init() emptied its list, so an entry here
        // would mean that the step down was taken.
        QVERIFY(m_srv.heads.isEmpty());
    }

    void requestHeadForm_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("head");
        // The scheme's default port is left out of Host; the two rows below have other ports and
        // must name them.
        QTest::newRow("default port, no path") << QStringLiteral("https://files.example/") << QByteArray("GET / HTTP/1.1\r\nHost: files.example\r\n\r\n");
        QTest::newRow("query kept encoded") << QStringLiteral("http://h.example:8080/a%20b?k=a%26b&z")
                                            << QByteArray("GET /a%20b?k=a%26b&z HTTP/1.1\r\nHost: h.example:8080\r\n\r\n");
        // The address keeps its brackets in Host, and the fragment is not sent.
        QTest::newRow("ipv6") << QStringLiteral("http://[::1]:81/p#frag") << QByteArray("GET /p HTTP/1.1\r\nHost: [::1]:81\r\n\r\n");
    }
    void requestHeadForm()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, head);
        QCOMPARE(BareHttp::requestHead(QNetworkRequest(QUrl(url))), head);
        // A header that would split the head is never written.
        QNetworkRequest req{QUrl(url)};
        req.setRawHeader("X-Bad", "a\r\nUser-Agent: evil");
        // The same head as without the header: it is left out whole, not shortened at the line
        // break.
        QCOMPARE(BareHttp::requestHead(req), head);
    }
};

QTEST_GUILESS_MAIN(TstBareHttp)
#include "tst_bare_http.moc"
