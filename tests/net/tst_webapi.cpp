// The service client against the local service: reply map, retries, token, sign-out, time-outs.
#include "core/net/app_config.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "devservice_process.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <limits>
#include <numeric>
#include <QSemaphore>
#include <QtTest>

using Json = nlohmann::ordered_json;

class TstWebApi : public QObject
{
    Q_OBJECT

    DevServiceProcess m_dev;
    QTemporaryDir m_home;
    int m_signOuts = 0;
    QStringList m_toasts;
    QString m_bundle;
    std::optional<qint64> m_user;
    std::shared_ptr<WebApiSession> m_session;

    // A client for the test's session.
    WebApi client() const { return WebApi(m_session); }

    void setToken(const QString &t)
    {
        if (t.isNull())
            Preferences::shared().remove(QStringLiteral("apiToken"));
        else
            Preferences::shared().setString(QStringLiteral("apiToken"), t);
    }
    Json lastRequest(const QString &apiPath)
    {
        Json all = m_dev.requestsTo(apiPath);
        return all.empty() ? Json() : all.back();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dev.start());
        qputenv("QUORVEL_SERVICE_URL", m_dev.baseUrl().toUtf8());
        qputenv("QUORVEL_PARTNER_URL", (m_dev.baseUrl() + "/partner/").toUtf8());
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        // The session: the test's bundle and user; toasts noted; a sign-out that takes a while
        // and then drops the token.
        struct Session : WebApiSession
        {
            TstWebApi *test;
            QString bundleId() const override { return test->m_bundle; }
            std::optional<qint64> userId() const override { return test->m_user; }
            void toast(const QString &t) override { test->m_toasts << t; }
            QCoro::Task<void> signOut() override
            {
                ++test->m_signOuts;
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
                Preferences::shared().remove(QStringLiteral("apiToken"));
            }
        };
        auto session = std::make_shared<Session>();
        session->test = this;
        m_session = session;
    }

    void init()
    {
        m_dev.reset();
        m_signOuts = 0;
        m_toasts.clear();
        m_bundle.clear();
        m_user.reset();
        setToken(QStringLiteral("tok-1"));
        WebApi::timing() = WebApiTiming{};
        WebApi::timing().retryDelayMs = 30;
        WebApi::timing().requestTimeoutMs = 2000;
    }

    // The reply map and the retry rules, one row per behaviour.
    void replyRules_data()
    {
        QTest::addColumn<QString>("service");     // "own" or "partner"
        QTest::addColumn<QString>("verb");        // "GET", "POST", "POST-skip"
        QTest::addColumn<QString>("script");      // JSON rule for qmr_dev_echo / the partner echo, or ""
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("signOuts");
        QTest::addColumn<QString>("tokenAfter");

        auto row = [](const char *name, const char *service, const char *verb, const char *script, int code,
                      int attempts, int signOuts, const char *token) {
            QTest::newRow(name) << QString::fromLatin1(service) << QString::fromLatin1(verb)
                                << QString::fromLatin1(script) << code << attempts << signOuts
                                << QString::fromLatin1(token);
        };
        row("ok get", "own", "GET", "", 0, 1, 0, "tok-1");
        row("ok post", "own", "POST", "", 0, 1, 0, "tok-1");
        row("503 thrice then ok", "own", "GET", R"({"statuses":[503,503,503,200]})", 0, 4, 0, "tok-1");
        row("503 always: 4 attempts", "own", "POST", R"({"statuses":[503,503,503,503,503]})", -2, 4, 0, "tok-1");
        row("429 and 599 retried", "own", "GET", R"({"statuses":[429,599,200]})", 0, 3, 0, "tok-1");
        row("404 not retried", "own", "GET", R"({"statuses":[404]})", -2, 1, 0, "tok-1");
        row("HTTP 401 not retried, no sign-out", "own", "GET", R"({"statuses":[401]})", -2, 1, 0, "tok-1");
        row("body 401 signs out", "own", "GET", R"({"bodyCode":401})", 401, 1, 1, "");
        row("body 401 on post", "own", "POST", R"({"bodyCode":401})", 401, 1, 1, "");
        row("skipResponse ignores body 401", "own", "POST-skip", R"({"bodyCode":401})", 0, 1, 0, "tok-1");
        row("skipResponse still fails on 503", "own", "POST-skip", R"({"statuses":[503,503,503,503]})", -2, 4, 0, "tok-1");
        row("body not json", "own", "GET", R"({"malformed":"notjson"})", -2, 1, 0, "tok-1");
        row("body a list", "own", "GET", R"({"malformed":"list"})", -3, 1, 0, "tok-1");
        row("body empty", "own", "GET", R"({"malformed":"empty"})", -3, 1, 0, "tok-1");
        row("body html", "own", "POST", R"({"malformed":"html"})", -3, 1, 0, "tok-1");
        row("dropped twice then ok", "own", "GET", R"({"drop":true,"times":2})", 0, 3, 0, "tok-1");
        row("dropped always", "own", "GET", R"({"drop":true})", -2, 4, 0, "tok-1");
        // Counted on the wire: the network layer's own resend of a request whose connection
        // closed unanswered is no fifth attempt (for a POST, no second copy of a record).
        row("dropped post always", "own", "POST", R"({"drop":true})", -2, 4, 0, "tok-1");
        row("dropped post thrice then ok", "own", "POST", R"({"drop":true,"times":3})", 0, 4, 0, "tok-1");
        row("dropped post-skip always", "own", "POST-skip", R"({"drop":true})", -2, 4, 0, "tok-1");
        row("partner dropped: once", "partner", "GET", R"({"drop":true})", -2, 1, 0, "tok-1");
        row("stall once: time-out retried", "own", "GET", R"({"delayMs":1500,"times":1})", 0, 2, 0, "tok-1");
        row("stall always: -2", "own", "POST", R"({"delayMs":1500})", -2, 4, 0, "tok-1");
        row("token header renews", "own", "GET", R"({"appToken":"tok-2"})", 0, 1, 0, "tok-2");
        row("token renews on failure body", "own", "POST", R"({"appToken":"tok-3","bodyCode":500})", 500, 1, 0, "tok-3");
        row("empty token header ignored", "own", "GET", R"({"appToken":""})", 0, 1, 0, "tok-1");
        row("partner ok", "partner", "GET", "", 0, 1, 0, "tok-1");
        row("partner 503 tried once", "partner", "GET", R"({"statuses":[503,503]})", -2, 1, 0, "tok-1");
        row("partner body 401: no sign-out", "partner", "GET", R"({"bodyCode":401})", 401, 1, 0, "tok-1");
        row("partner token header ignored", "partner", "GET", R"({"appToken":"tok-9"})", 0, 1, 0, "tok-1");
    }

    void replyRules()
    {
        QFETCH(QString, service);
        QFETCH(QString, verb);
        QFETCH(QString, script);
        QFETCH(int, code);
        QFETCH(int, attempts);
        QFETCH(int, signOuts);
        QFETCH(QString, tokenAfter);

        const bool partner = service == QLatin1String("partner");
        const QString routePath = partner ? QStringLiteral("/partner/dev_echo") : QStringLiteral("qmr_dev_echo");
        if (script.contains(QLatin1String("delayMs")))
            WebApi::timing().requestTimeoutMs = 300;
        if (!script.isEmpty()) {
            Json rule = Json::parse(script.toStdString());
            rule["path"] = routePath.toStdString();
            m_dev.script(rule);
        }
        WebApi api = client();
        Reply r;
        if (partner)
            r = testsupport::awaitTask(api.getData(QStringLiteral("dev_echo"), Json::object(), WebApi::partnerService));
        else if (verb == QLatin1String("GET"))
            r = testsupport::awaitTask(api.getData(QStringLiteral("qmr_dev_echo")));
        else
            r = testsupport::awaitTask(api.postData(QStringLiteral("qmr_dev_echo"), Json{{"a", 1}},
                                            verb == QLatin1String("POST-skip")));
        QCOMPARE(r.code, code);
        if (code == -2 || code == -3)
            QVERIFY(!r.msg.isEmpty());
        if (verb == QLatin1String("POST-skip") && code == 0) {
            QCOMPARE(r.msg, QStringLiteral("success"));
            QVERIFY(!r.hasData);
        }
        Json seen = Json::array();
        for (const auto &req : m_dev.requests())
            if (req["path"] == (partner ? std::string("/partner/dev_echo") : std::string("/api/qmr_dev_echo")))
                seen.push_back(req);
        QCOMPARE(int(seen.size()), attempts);
        QCOMPARE(m_signOuts, signOuts);
        QCOMPARE(m_toasts.size(), signOuts);
        if (signOuts)
            QCOMPARE(m_toasts.first(), WebApi::unauthorizedText);
        QCOMPARE(WebApi::storedToken(), tokenAfter);
    }

    // Retries are spaced by the retry delay.
    void retrySpacing()
    {
        WebApi::timing().retryDelayMs = 300;
        m_dev.script({{"path", "qmr_dev_echo"}, {"statuses", {503, 503, 503, 503}}});
        Reply r = testsupport::awaitTask(client().getData(QStringLiteral("qmr_dev_echo")));
        QCOMPARE(r.code, -2);
        Json seen = m_dev.requestsTo(QStringLiteral("qmr_dev_echo"));
        QCOMPARE(int(seen.size()), 4);
        for (size_t i = 1; i < seen.size(); ++i) {
            qint64 gap = seen[i]["atMs"].get<qint64>() - seen[i - 1]["atMs"].get<qint64>();
            QVERIFY2(gap >= 300 && gap < 1500, qPrintable(QString::number(gap)));
        }
    }

    // What every own-service request carries.
    void ownRequestShape_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expectedBundle");
        QTest::newRow("default bundle, no token") << QString() << QString() << QStringLiteral("com.plimb.tiku.vorlanex");
        QTest::newRow("signed-in bundle") << QStringLiteral("com.plimb.tiku.other") << QStringLiteral("abc")
                                          << QStringLiteral("com.plimb.tiku.other");
    }
    void ownRequestShape()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, token);
        QFETCH(QString, expectedBundle);
        m_bundle = bundle;
        setToken(token);
        WebApi api = client();
        Reply g = testsupport::awaitTask(api.getData(QStringLiteral("qmr_dev_echo"), Json{{"k", "a b+c&d"}, {"bundleId", "x"}}));
        QCOMPARE(g.code, 0);
        QCOMPARE(g.data["query"]["k"], "a b+c&d");
        QCOMPARE(g.data["query"]["bundleId"], expectedBundle.toStdString());
        QCOMPARE(g.data["query"]["bundle_id"], expectedBundle.toStdString());
        Json req = lastRequest(QStringLiteral("qmr_dev_echo"));
        QVERIFY(req["headers"].contains("app-token"));
        QCOMPARE(req["headers"]["app-token"], token.toStdString());
        QCOMPARE(req["headers"]["user-agent"], WebApi::getUserAgent().toStdString());
        // Nothing the network layer adds on its own about caching.
        QVERIFY(!req["headers"].contains("cache-control"));
        QVERIFY(!req["headers"].contains("pragma"));

        Reply p = testsupport::awaitTask(api.postData(QStringLiteral("qmr_dev_echo"), Json{{"n", 5}, {"bundle_id", "y"}}));
        QCOMPARE(p.code, 0);
        QCOMPARE(p.data["body"]["n"], 5);
        QCOMPARE(p.data["body"]["bundleId"], expectedBundle.toStdString());
        QCOMPARE(p.data["body"]["bundle_id"], expectedBundle.toStdString());
        req = lastRequest(QStringLiteral("qmr_dev_echo"));
        QVERIFY(QString::fromStdString(req["headers"]["content-type"].get<std::string>()).startsWith("application/json"));
    }

    void userAgentForm()
    {
        QRegularExpression re(QStringLiteral("^ComPlimb/[^ ]+ \\(com\\.plimb\\.tiku\\.vorlanex\\.pc\\) Qt/6\\.\\d+\\(QtNetwork\\) null/null\\(null\\)$"));
        QVERIFY2(re.match(WebApi::getUserAgent()).hasMatch(), qPrintable(WebApi::getUserAgent()));
    }

    // The partner's query keys; no token, no bundle keys, no user agent of ours.
    void partnerKeys_data()
    {
        QTest::addColumn<QString>("givenAppId");
        QTest::addColumn<QString>("expectedAppId");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("default app id, signed out") << QString() << AppConfig::partnerAppId() << false;
        QTest::newRow("caller's app id kept") << QStringLiteral("mine") << QStringLiteral("mine") << true;
    }
    void partnerKeys()
    {
        QFETCH(QString, givenAppId);
        QFETCH(QString, expectedAppId);
        QFETCH(bool, signedIn);
        if (signedIn)
            m_user = 77;
        Json q = Json{{"secondCategoryId", 3}, {"_os", 9}, {"_v", "0"}, {"schId", 9}, {"_userId", 1}, {"pschId", 1}};
        if (!givenAppId.isEmpty())
            q["_appid"] = givenAppId.toStdString();
        Reply r = testsupport::awaitTask(client().getData(QStringLiteral("dev_echo"), q, WebApi::partnerService));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.raw["status"]["code"], 0);
        QVERIFY(r.raw["data"] == r.data); // a partner body stays whole in raw
        Json got = r.data["query"];
        QCOMPARE(got["_appid"], expectedAppId.toStdString());
        QCOMPARE(got["_os"], "2");
        QCOMPARE(got["_v"], AppConfig::appVersion().toStdString());
        QCOMPARE(got["schId"], "2");
        QCOMPARE(got["pschId"], "14");
        QCOMPARE(got["_userId"], signedIn ? "77" : "");
        QCOMPARE(got["secondCategoryId"], "3");
        QVERIFY(!got.contains("bundleId"));
        Json req = m_dev.requests().back();
        QVERIFY(!req["headers"].contains("app-token"));
        QVERIFY(req["headers"].value("user-agent", std::string()) != WebApi::getUserAgent().toStdString());
        QVERIFY(!req["headers"].contains("cache-control"));
        QVERIFY(!req["headers"].contains("pragma"));
    }

    void unknownSelectorSendsNothing()
    {
        Reply r = testsupport::awaitTask(client().getData(QStringLiteral("qmr_dev_echo"), Json::object(), QStringLiteral("other")));
        QCOMPARE(r.code, -1);
        QCOMPARE(r.msg, WebApi::connectionFailedText);
        QCOMPARE(int(m_dev.requests().size()), 0);
    }

    // Multipart: text keys and files arrive; a failure is not sent again.
    void multipart()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("pic.jpg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
        f.close();
        QList<WebFilePart> files{{QStringLiteral("img"), {}, QStringLiteral("image/jpeg"), {}, f.fileName()},
                                 {QStringLiteral("raw"), QStringLiteral("a.bin"), {}, QByteArray("\x00\x01\x02", 3), {}}};
        Reply r = testsupport::awaitTask(client().postData(QStringLiteral("qmr_dev_echo"), Json{{"content", "文字"}}, false, files));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.data["form"]["content"], "文字");
        QCOMPARE(r.data["form"]["bundleId"], "com.plimb.tiku.vorlanex");
        QCOMPARE(int(r.data["files"].size()), 2);
        QCOMPARE(r.data["files"][0]["fileName"], "pic.jpg");
        QCOMPARE(r.data["files"][0]["size"], 5000);
        QCOMPARE(r.data["files"][1]["size"], 3);

        m_dev.reset();
        m_dev.script({{"path", "qmr_dev_echo"}, {"statuses", {503, 200}}});
        r = testsupport::awaitTask(client().postData(QStringLiteral("qmr_dev_echo"), Json::object(), false, files));
        QCOMPARE(r.code, -2);
        QCOMPARE(int(m_dev.requestsTo(QStringLiteral("qmr_dev_echo")).size()), 1);

        // A request that cannot even be built is a failure here, never an answer of the service.
        m_dev.reset();
        QList<WebFilePart> missing{{QStringLiteral("img"), {}, {}, {}, dir.filePath(QStringLiteral("none.jpg"))}};
        r = testsupport::awaitTask(client().postData(QStringLiteral("qmr_dev_echo"), Json::object(), false, missing));
        QCOMPARE(r.code, WebApi::clientFailureCode);
        QVERIFY(m_dev.requestsTo(QStringLiteral("qmr_dev_echo")).empty());
    }

    // Several replies saying 401 at once: one toast, one sign-out.
    void concurrent401SignsOutOnce()
    {
        m_dev.script({{"path", "qmr_dev_echo"}, {"bodyCode", 401}, {"delayMs", 20}});
        WebApi api = client();
        auto all = [&]() -> QCoro::Task<int> {
            auto a = api.getData(QStringLiteral("qmr_dev_echo"));
            auto b = api.getData(QStringLiteral("qmr_dev_echo"));
            auto c = api.postData(QStringLiteral("qmr_dev_echo"), Json::object());
            int sum = 0;
            sum += (co_await a).code;
            sum += (co_await b).code;
            sum += (co_await c).code;
            co_return sum;
        };
        QCOMPARE(testsupport::awaitTask(all()), 3 * 401);
        QCOMPARE(m_signOuts, 1);
        QCOMPARE(m_toasts.size(), 1);
    }

    // A body decoded on a worker thread gives the very reply, failure and sign-out an inline
    // decoding gives.
    void workerDecodingMatchesInline_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("signOuts"); // per request
        QTest::newRow("ok") << "" << 0;
        QTest::newRow("body 401") << R"({"bodyCode":401})" << 1;
        QTest::newRow("not json") << R"({"malformed":"notjson"})" << 0;
        QTest::newRow("a list") << R"({"malformed":"list"})" << 0;
        QTest::newRow("html") << R"({"malformed":"html"})" << 0;
    }
    void workerDecodingMatchesInline()
    {
        QFETCH(QString, script);
        QFETCH(int, signOuts);
        // The echo sends the posted map back; the limit below, not the size, picks the side.
        Json big = Json::object();
        for (int i = 0; i < 200; ++i)
            big["k" + std::to_string(i)] = std::string(90, char('a' + i % 26));
        auto once = [&](qsizetype inlineLimit) {
            setToken(QStringLiteral("tok-1"));
            if (!script.isEmpty()) {
                Json rule = Json::parse(script.toStdString());
                rule["path"] = "qmr_dev_echo";
                m_dev.script(rule);
            }
            WebApi::timing().inlineDecodeBytes = inlineLimit;
            return testsupport::awaitTask(client().postData(QStringLiteral("qmr_dev_echo"), big));
        };
        const Reply inlined = once(std::numeric_limits<qsizetype>::max());
        const Reply worker = once(-1);
        QCOMPARE(worker.code, inlined.code);
        QCOMPARE(worker.msg, inlined.msg);
        QCOMPARE(worker.hasData, inlined.hasData);
        QVERIFY(worker.data == inlined.data);
        QVERIFY(worker.raw == inlined.raw);
        if (script.isEmpty()) {
            QCOMPARE(worker.code, 0);
            // The data arrives whole; the rest of the body stays in raw, without a second copy.
            const Json &echoed = worker.data["body"];
            QCOMPARE(echoed.size(), big.size() + 2); // with bundleId and bundle_id
            bool intact = true;
            for (auto it = big.begin(); it != big.end(); ++it)
                intact = intact && echoed.value(it.key(), Json()) == it.value();
            QVERIFY(intact);
            QCOMPARE(worker.raw["code"], 0);
            QVERIFY(!worker.raw.contains("data"));
        }
        QCOMPARE(m_signOuts, 2 * signOuts);
    }

    // A caller that drops its request while the body is decoded leaves nothing dangling: the
    // request finishes on its own and a later one is answered as usual.
    void droppedWhileDecoding()
    {
        WebApi::timing().inlineDecodeBytes = -1;
        {
            auto dropped = client().getData(QStringLiteral("qmr_dev_echo"));
        }
        QTRY_COMPARE(int(m_dev.requestsTo(QStringLiteral("qmr_dev_echo")).size()), 1);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const Reply next = testsupport::awaitTask(client().getData(QStringLiteral("qmr_dev_echo")));
        QCOMPARE(next.code, 0);
    }

    // A streamed post hands over each element of the arrays in the chosen map, in order, and
    // leaves those arrays empty in the reply; everything else arrives as usual, on either side of
    // the inline limit, and the reply rules hold (a 401 signs out once, a bad body is -2).
    void streamedPost_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qsizetype>("inlineLimit");
        QTest::addColumn<int>("code");
        QTest::newRow("inline") << "" << std::numeric_limits<qsizetype>::max() << 0;
        QTest::newRow("worker") << "" << qsizetype(-1) << 0;
        QTest::newRow("body 401") << R"({"bodyCode":401})" << qsizetype(-1) << 401;
        QTest::newRow("not json") << R"({"malformed":"notjson"})" << qsizetype(-1) << -2;
    }
    void streamedPost()
    {
        QFETCH(QString, script);
        QFETCH(qsizetype, inlineLimit);
        QFETCH(int, code);
        if (!script.isEmpty()) {
            Json rule = Json::parse(script.toStdString());
            rule["path"] = "qmr_dev_echo";
            m_dev.script(rule);
        }
        WebApi::timing().inlineDecodeBytes = inlineLimit;
        // The echo answers {"data": {"body": <the posted map>, ...}}.
        const Json posted = Json::parse(R"({"first": [{"a": 1, "list": [1, 2]}, 3, [4, {"b": null}], {}],
            "empty": [], "text": "x", "inner": {"kept": [5, 6]}, "second": ["y"]})");
        std::vector<std::pair<std::string, Json>> got;
        ReplyStream stream;
        stream.path = {"data", "body"};
        stream.element = [&got](const std::string &key, Json element) { got.emplace_back(key, std::move(element)); };
        const Reply r = testsupport::awaitTask(client().postStreamed(QStringLiteral("qmr_dev_echo"), posted, std::move(stream)));
        QCOMPARE(r.code, code);
        QCOMPARE(m_signOuts, code == 401 ? 1 : 0);
        if (code != 0) {
            QVERIFY(got.empty());
            return;
        }
        const std::vector<std::pair<std::string, Json>> expected{
            {"first", posted["first"][0]}, {"first", 3}, {"first", posted["first"][2]}, {"first", Json::object()},
            {"second", "y"}};
        QVERIFY(got == expected);
        const Json &body = r.data["body"];
        QCOMPARE(body["first"], Json::array());
        QCOMPARE(body["second"], Json::array());
        QCOMPARE(body["empty"], Json::array());
        QCOMPARE(body["text"], "x");
        QCOMPARE(body["inner"], posted["inner"]);
        QCOMPARE(body["bundle_id"], "com.plimb.tiku.vorlanex");
    }

    // A receiver that throws fails the reply on this side, never as an answer of the service.
    void streamedPostReceiverThrows()
    {
        ReplyStream stream;
        stream.path = {"data", "body"};
        stream.element = [](const std::string &, Json) { throw std::runtime_error("receiver gave up"); };
        const Reply r = testsupport::awaitTask(
            client().postStreamed(QStringLiteral("qmr_dev_echo"), Json{{"rows", {1, 2}}}, std::move(stream)));
        QCOMPARE(r.code, WebApi::clientFailureCode);
        QCOMPARE(r.msg, QStringLiteral("receiver gave up"));
    }

    // A body decoded from a feed, in pieces of any size, ends as the same reply or the same kind
    // of failure as the whole body decoded at once, with the same elements handed over.
    void feedDecodingMatchesWholeBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("failure"); // ReplyDecoding::Decoded::Failure
        const Json rowsBody = {{"code", 0}, {"msg", "ok"},
                               {"data", {{"rows", Json::array({Json{{"a", Json::array({1, Json{{"b", 2}}})}}, 3, "x\"]y"})},
                                         {"n", 1}}}};
        const QByteArray rows = QByteArray::fromStdString(rowsBody.dump());
        QTest::newRow("rows streamed") << rows << int(ReplyDecoding::Decoded::None);
        QTest::newRow("code as text, after the data")
            << QByteArray(R"({"data": {"rows": [[], {}]}, "code": " 401 "})") << int(ReplyDecoding::Decoded::None);
        QTest::newRow("breaks off") << rows.left(40) << int(ReplyDecoding::Decoded::Decode);
        QTest::newRow("white space only") << QByteArray(" \r\n\t\v ") << int(ReplyDecoding::Decoded::Malformed);
        QTest::newRow("nothing") << QByteArray() << int(ReplyDecoding::Decoded::Malformed);
        // The parser stops at the first \v, which is white space only to the empty-body check.
        QTest::newRow("white space, then text") << QByteArray(10, '\v') + "x" << int(ReplyDecoding::Decoded::Decode);
        QTest::newRow("a list") << QByteArray("[1, 2]") << int(ReplyDecoding::Decoded::Malformed);
        QTest::newRow("no code") << QByteArray(R"({"msg": "ok"})") << int(ReplyDecoding::Decoded::Malformed);
        QTest::newRow("text after the map") << rows + "x" << int(ReplyDecoding::Decoded::Decode);
    }
    void feedDecodingMatchesWholeBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, failure);
        std::vector<Json> wholeElements, fedElements;
        ReplyStream whole;
        whole.path = {"data"};
        whole.element = [&](const std::string &, Json e) { wholeElements.push_back(std::move(e)); };
        const ReplyDecoding::Decoded expected = ReplyDecoding::decode("application/json", body, true, &whole);
        QCOMPARE(int(expected.failure), failure);
        for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(1) << 20}) {
            fedElements.clear();
            ReplyStream fed;
            fed.path = {"data"};
            fed.element = [&](const std::string &, Json e) { fedElements.push_back(std::move(e)); };
            ReplyFeed feed;
            for (qsizetype at = 0; at < body.size(); at += piece)
                feed.push(body.mid(at, piece));
            feed.close();
            const ReplyDecoding::Decoded got = ReplyDecoding::decode(feed, true, &fed);
            QCOMPARE(int(got.failure), failure);
            QCOMPARE(got.error, expected.error);
            QVERIFY(fedElements == wholeElements);
            QCOMPARE(got.reply.has_value(), expected.reply.has_value());
            if (got.reply) {
                QCOMPARE(got.reply->code, expected.reply->code);
                QCOMPARE(got.reply->msg, expected.reply->msg);
                QVERIFY(got.reply->data == expected.reply->data);
                QVERIFY(got.reply->raw == expected.reply->raw);
            }
        }
        // A feed that ends by abort() never reads as a reply, even when what came is whole.
        ReplyFeed aborted;
        aborted.push(body);
        aborted.abort();
        const ReplyDecoding::Decoded cut = ReplyDecoding::decode(aborted, true);
        QVERIFY(!cut.reply);
        QCOMPARE(int(cut.failure), int(ReplyDecoding::Decoded::Decode));
    }

    // A reply's code is read exactly: one that is no integer in int's range makes the reply
    // malformed, never a success or any other code; a body nested deeper than any reply is one
    // that does not decode, on either service, whole or fed, and nothing walks it.
    void replyCodesAndDepthReadExactly_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ownService");
        QTest::addColumn<int>("failure"); // ReplyDecoding::Decoded::Failure
        QTest::addColumn<int>("code");    // when it is a reply
        const auto row = [](const char *name, const QByteArray &body, bool own, int failure, int code = 0) {
            QTest::newRow(name) << body << own << failure << code;
        };
        const int none = ReplyDecoding::Decoded::None, malformed = ReplyDecoding::Decoded::Malformed,
                  decode = ReplyDecoding::Decoded::Decode;
        row("largest int", R"({"code":2147483647})", true, none, 2147483647);
        row("least int", R"({"code":-2147483648})", true, none, std::numeric_limits<int>::min());
        row("integral double", R"({"code":401.0})", true, none, 401);
        row("code as text", R"({"code":" 7 "})", true, none, 7);
        row("2^32 is no 0", R"({"code":4294967296})", true, malformed);
        row("2^32 + 1 is no 1", R"({"code":4294967297})", true, malformed);
        row("int's largest + 1", R"({"code":2147483648})", true, malformed);
        row("int's least - 1", R"({"code":-2147483649})", true, malformed);
        row("largest unsigned", R"({"code":18446744073709551615})", true, malformed);
        row("1e10", R"({"code":1e10})", true, malformed);
        row("-1e300", R"({"code":-1e300})", true, malformed);
        row("a fraction", R"({"code":0.5})", true, malformed);
        row("2^32 as text", R"({"code":"4294967296"})", true, malformed);
        row("partner status 2^32", R"({"status":{"code":4294967296},"data":[]})", false, malformed);
        row("partner status 1e10", R"({"status":{"code":1e10,"msg":"ok"}})", false, malformed);
        row("partner status 0", R"({"status":{"code":0},"data":[1]})", false, none, 0);
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        row("msg 100,000 deep", R"({"code":0,"msg":)" + deep + "}", true, decode);
        row("data 100,000 deep", R"({"code":0,"data":)" + deep + "}", true, decode);
        row("partner data 100,000 deep", R"({"status":{"code":0},"data":)" + deep + "}", false, decode);
        row("partner msg 100,000 deep", R"({"status":{"code":0,"msg":)" + deep + "}}", false, decode);
        // A number nlohmann would read (and hold whole while reading it).
        row("a 1 MB number", R"({"code":0,"data":{"last_sync_time":0.)" + QByteArray(1 << 20, '7') + "}}", true, decode);
    }
    void replyCodesAndDepthReadExactly()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ownService);
        QFETCH(int, failure);
        QFETCH(int, code);
        const ReplyDecoding::Decoded whole = ReplyDecoding::decode("application/json", body, ownService);
        ReplyFeed feed;
        for (qsizetype at = 0; at < body.size(); at += 4096)
            feed.push(body.mid(at, 4096));
        feed.close();
        const ReplyDecoding::Decoded fed = ReplyDecoding::decode(feed, ownService);
        for (const ReplyDecoding::Decoded *d : {&whole, &fed}) {
            QCOMPARE(int(d->failure), failure);
            QCOMPARE(d->reply.has_value(), failure == ReplyDecoding::Decoded::None);
            if (d->reply) {
                QCOMPARE(d->reply->code, code);
                (void)d->reply->toJson().dump(); // what callers do with a reply
            } else {
                QVERIFY(!d->error.isEmpty());
            }
        }
        if (ownService) {
            const Reply r = WebApi::readReply(body, "application/json");
            QCOMPARE(r.code, failure == ReplyDecoding::Decoded::None ? code
                             : failure == ReplyDecoding::Decoded::Malformed ? -3 : -2);
        }
    }

    // A streamed body is read and decoded while the thread that asked for it does not run its
    // event loop at all: the exchange has a thread of its own.
    void streamedBodyArrivesWhileTheCallerIsBusy()
    {
        QSemaphore arrived;
        std::atomic<int> elements{0};
        ReplyStream stream;
        stream.path = {"data", "body"};
        stream.element = [&](const std::string &, Json) {
            ++elements;
            arrived.release();
        };
        Json rows = Json::array();
        for (int i = 0; i < 50; ++i)
            rows.push_back(i);
        auto posting = client().postStreamed(QStringLiteral("qmr_dev_echo"), Json{{"rows", rows}}, std::move(stream));
        // Blocks this thread (no event loop) until the receiver saw every row, or gives up.
        const bool whileBusy = arrived.tryAcquire(50, 10000);
        const Reply r = testsupport::awaitTask(std::move(posting));
        QVERIFY(whileBusy);
        QCOMPARE(r.code, 0);
        QCOMPARE(elements.load(), 50);
    }

    // A streamed body that stalls after elements were handed over times out and is sent again,
    // and the receiver is told to drop what it took first: it ends with each element once. One
    // that breaks off after a 2xx status is final, as for any request, and is not sent again.
    void streamedBodyFailsHalfway_data()
    {
        QTest::addColumn<QString>("how");   // the script's key: "stallAfterBytes" or "cutAfterBytes"
        QTest::addColumn<int>("times");     // bodies that fail
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("restarts");
        QTest::addColumn<int>("attempts");
        QTest::newRow("stalls once, then whole") << "stallAfterBytes" << 1 << 0 << 1 << 2;
        QTest::newRow("stalls every time") << "stallAfterBytes" << 9 << -2 << 3 << 4;
        QTest::newRow("breaks off: final") << "cutAfterBytes" << 1 << -2 << 0 << 1;
    }
    void streamedBodyFailsHalfway()
    {
        QFETCH(QString, how);
        QFETCH(int, times);
        QFETCH(int, code);
        QFETCH(int, restarts);
        QFETCH(int, attempts);
        WebApi::timing().requestTimeoutMs = 300;
        Json rows = Json::array();
        for (int i = 0; i < 400; ++i)
            rows.push_back(Json{{"n", i}, {"pad", std::string(40, 'x')}});
        // Well past the first rows, well before the last ones.
        m_dev.script({{"path", "qmr_dev_echo"}, {how.toStdString(), 10000}, {"times", times}});
        std::vector<int> got;
        int restarted = 0;
        bool restartedEmpty = false;
        ReplyStream stream;
        stream.path = {"data", "body"};
        stream.element = [&](const std::string &, Json row) { got.push_back(row["n"].get<int>()); };
        stream.restart = [&] {
            restartedEmpty = restartedEmpty || got.empty();
            got.clear();
            ++restarted;
        };
        const Reply r =
            testsupport::awaitTask(client().postStreamed(QStringLiteral("qmr_dev_echo"), Json{{"rows", rows}}, std::move(stream)));
        QCOMPARE(r.code, code);
        QCOMPARE(restarted, restarts);
        QVERIFY(!restartedEmpty); // the fixture does hand elements over before the failure
        QCOMPARE(int(m_dev.requestsTo(QStringLiteral("qmr_dev_echo")).size()), attempts);
        if (code == 0) {
            std::vector<int> expected(400);
            std::iota(expected.begin(), expected.end(), 0);
            QVERIFY(got == expected);
        }
    }

    // A receiver that falls behind holds the reading of a streamed body back, and the attempt's
    // time does not run meanwhile: it is waiting for this side, not for the service. Held for
    // three times the attempt's time, the body still arrives whole, in one attempt.
    void heldReaderKeepsItsAttemptTime()
    {
        WebApi::timing().requestTimeoutMs = 500;
        WebApi::timing().retries = 0;
        WebApi::timing().streamHeldBytes = 16 * 1024;
        Json rows = Json::array();
        for (int i = 0; i < 4000; ++i) // well past what the reader and the transport hold
            rows.push_back(Json{{"n", i}, {"pad", std::string(100, 'x')}});
        // Shared with the decoder's thread, which may outlive a test that failed.
        const auto released = std::make_shared<QSemaphore>();
        const auto got = std::make_shared<std::atomic<int>>(0);
        ReplyStream stream;
        stream.path = {"data", "body"};
        stream.element = [released, got](const std::string &, Json) {
            if ((*got)++ == 0)
                released->tryAcquire(1, 10000); // the receiver is stuck until the test lets it go
        };
        auto posting = client().postStreamed(QStringLiteral("qmr_dev_echo"), Json{{"rows", rows}}, std::move(stream));
        QTimer letGo;
        letGo.setSingleShot(true);
        connect(&letGo, &QTimer::timeout, this, [released] { released->release(); });
        letGo.start(1500);
        const Reply r = testsupport::awaitTask(std::move(posting));
        QVERIFY2(r.code == 0, qPrintable(QStringLiteral("the attempt's time ran on while its reader was held back for "
                                                        "the receiver: %1 %2")
                                             .arg(r.code)
                                             .arg(r.msg)));
        QCOMPARE(got->load(), 4000);
        QCOMPARE(int(m_dev.requestsTo(QStringLiteral("qmr_dev_echo")).size()), 1);
    }

    void downloadFailuresReachTheCaller_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("kind");
        QTest::newRow("503, not retried") << R"({"statuses":[503,200]})" << int(WebApiError::HttpStatus);
        QTest::newRow("dropped") << R"({"drop":true})" << int(WebApiError::Transport);
        QTest::newRow("stalled") << R"({"delayMs":1500})" << int(WebApiError::Timeout);
    }
    void downloadFailuresReachTheCaller()
    {
        QFETCH(QString, script);
        QFETCH(int, kind);
        WebApi::timing().downloadIdleTimeoutMs = 300;
        Json rule = Json::parse(script.toStdString());
        rule["path"] = "qmr_user_snapshot/download";
        m_dev.script(rule);
        // QCoro::waitFor never returns when the task throws: catch inside a coroutine.
        auto run = [api = client()]() mutable -> QCoro::Task<int> {
            try {
                co_await api.downloadData();
                co_return -1;
            } catch (const WebApiError &e) {
                co_return int(e.kind());
            }
        };
        QCOMPARE(testsupport::awaitTask(run()), kind);
        Json seen = m_dev.requestsTo(QStringLiteral("qmr_user_snapshot/download"));
        // Never retried by the client (the network layer may re-send a dropped request once).
        QVERIFY(seen.size() == 1 || (script.contains(QLatin1String("drop")) && seen.size() == 2));
        QCOMPARE(seen[0]["query"]["bundle_id"], "com.plimb.tiku.vorlanex");
        QCOMPARE(seen[0]["headers"]["app-token"], "tok-1");
    }

    // A client made with a session sends for that one alone; one made without follows the
    // default session as it is at each request; a null session is nobody signed in.
    void sessionOfEachClient()
    {
        struct Other : WebApiSession
        {
            QString bundle;
            int signOuts = 0;
            QString bundleId() const override { return bundle; }
            QCoro::Task<void> signOut() override
            {
                ++signOuts;
                Preferences::shared().remove(QStringLiteral("apiToken"));
                co_return;
            }
        };
        auto bundleSent = [this](WebApi api) {
            Reply r = testsupport::awaitTask(api.getData(QStringLiteral("qmr_dev_echo")));
            return QString::fromStdString(r.data["query"].value("bundle_id", std::string()));
        };
        auto other = std::make_shared<Other>();
        other->bundle = QStringLiteral("com.plimb.tiku.other");
        m_bundle = QStringLiteral("com.plimb.tiku.own");
        WebApi followsDefault; // made before the default is set
        WebApi::setDefaultSession(other);
        QCOMPARE(bundleSent(client()), QStringLiteral("com.plimb.tiku.own"));
        QCOMPARE(bundleSent(followsDefault), QStringLiteral("com.plimb.tiku.other"));
        QCOMPARE(WebApi::currentBundleId(), QStringLiteral("com.plimb.tiku.other"));
        QCOMPARE(bundleSent(WebApi(nullptr)), QStringLiteral("com.plimb.tiku.vorlanex"));

        // The sign-out after a 401 is the session's of the request, not the default one's.
        m_dev.script({{"path", "qmr_dev_echo"}, {"bodyCode", 401}, {"times", 1}});
        QCOMPARE(testsupport::awaitTask(client().getData(QStringLiteral("qmr_dev_echo"))).code, 401);
        QCOMPARE(m_signOuts, 1);
        QCOMPARE(other->signOuts, 0);
        setToken(QStringLiteral("tok-1"));
        m_dev.script({{"path", "qmr_dev_echo"}, {"bodyCode", 401}, {"times", 1}});
        QCOMPARE(testsupport::awaitTask(followsDefault.getData(QStringLiteral("qmr_dev_echo"))).code, 401);
        QCOMPARE(other->signOuts, 1);
        QCOMPARE(m_signOuts, 1);

        WebApi::setDefaultSession(nullptr);
        QCOMPARE(bundleSent(followsDefault), QStringLiteral("com.plimb.tiku.vorlanex"));
    }

    // A service that is not there at all answers -2 quickly.
    void noServiceAnswersMinus2()
    {
        QByteArray saved = qgetenv("QUORVEL_SERVICE_URL");
        qputenv("QUORVEL_SERVICE_URL", "http://127.0.0.1:1");
        QElapsedTimer t;
        t.start();
        Reply r = testsupport::awaitTask(client().getData(QStringLiteral("qmr_client_ip_b64")));
        qputenv("QUORVEL_SERVICE_URL", saved);
        QCOMPARE(r.code, -2);
        QVERIFY(t.elapsed() < 3000);
    }
};

QTEST_GUILESS_MAIN(TstWebApi)
#include "tst_webapi.moc"
