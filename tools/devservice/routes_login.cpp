// QR-code sign-in of the local service.
//
//   GET /api/qmr_login_qrcode?loginToken=T          data: Base64 PNG of a QR code for T
//   GET /api/qmr_login_qrcode_status?loginToken=T   data: 0 waiting, 1 confirmed, null unusable
//   GET /api/qmr_login_qrcode_handler?loginToken=T  data: {"token", "bundleId"} once confirmed
//   GET /dev/login/scan?loginToken=T                what the QR code points at: confirms T
//
// Control (tests):
//   POST /__dev/login/script   {"codes": [<code script>, ...], "userId", "bundleId"}
//        each code script is used by the next code request, in order:
//        {"qrcode": {"code", "msg"}}      that code request is refused
//        {"statuses": [0, 2, 1, null, {"code": 5, "msg": ".."}]}
//                                        the answers of its successive status polls (the last
//                                        one repeats; an object is answered as an error reply)
//        {"handler": {"code", "msg"}}     its confirmation is refused
//        "bundleId": null leaves "bundleId" out of the confirmation reply.
//   POST /__dev/login/confirm  {"loginToken"?}  the phone confirms T (default: the newest code)
//   GET  /__dev/login/codes    the codes issued so far with their poll counts
//
// With --auto-confirm SECONDS a code is confirmed by itself that long after it was shown.
// With --no-bundle-id a confirmation carries no "bundleId" unless a script names one.
// With --qr-text TEXT every QR code drawn encodes TEXT in place of its scan address (the code
// still works through /__dev/login/confirm).
#include "devservice.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QUrl>
#include <QUrlQuery>
#include <qrencode.h>

namespace {

constexpr qint64 kDefaultUserId = 10001;
constexpr const char *kDefaultBundleId = "com.plimb.tiku.vorlanex";
// A code nobody confirmed stops being usable after this long (the app gives up after ~63 s).
constexpr qint64 kCodeLifetimeMs = 120 * 1000;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

Json &loginState(DevService &s)
{
    Json &st = s.state(QStringLiteral("login"));
    if (!st.is_object())
        st = Json::object();
    if (!st.contains("codes"))
        st["codes"] = Json::object();   // loginToken -> record
    if (!st.contains("order"))
        st["order"] = Json::array();    // loginTokens, oldest first
    if (!st.contains("pending"))
        st["pending"] = Json::array();  // code scripts for the next code requests
    return st;
}

QString queryText(const DevRequest &r, const char *key)
{
    Json v = r.param(key);
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number())
        return QString::fromStdString(v.dump());
    return {};
}

// PNG bytes of a QR code for text: 8 pixels a module, a 4-module quiet zone.
QByteArray renderQrPng(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int scale = 8, quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                QRgb *line = reinterpret_cast<QRgb *>(img.scanLine((y + quiet) * scale + dy));
                for (int dx = 0; dx < scale; ++dx)
                    line[(x + quiet) * scale + dx] = qRgb(0, 0, 0);
            }
        }
    }
    QRcode_free(code);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

bool confirmCode(Json &rec, const QString &loginToken, const QString &how)
{
    if (rec.value("used", false) || rec.value("confirmed", false))
        return false;
    rec["confirmed"] = true;
    DevService::say(QStringLiteral("login: code %1 confirmed (%2)").arg(loginToken, how));
    return true;
}

// The status answer of one poll of rec.
DevReply statusReply(DevService &s, Json &rec, const QString &loginToken)
{
    const int poll = rec.value("polls", 0);
    rec["polls"] = poll + 1;

    const Json &statuses = rec["script"].value("statuses", Json::array());
    if (statuses.is_array() && !statuses.empty()) {
        const Json &v = statuses[std::min<size_t>(size_t(poll), statuses.size() - 1)];
        if (v.is_object())
            return DevReply::error(v.value("code", 1), QString::fromStdString(v.value("msg", std::string("error"))));
        if (v.is_number_integer() && v == 1)
            rec["confirmed"] = true;
        return DevReply::ok(v);
    }

    if (rec.value("used", false))
        return DevReply::ok(nullptr);
    if (!rec.value("confirmed", false)) {
        // main() has checked the value.
        const int autoSec = s.argValue(QStringLiteral("--auto-confirm"), QStringLiteral("0")).toInt();
        if (autoSec > 0 && nowMs() - rec.value("shownAt", qint64(0)) >= qint64(autoSec) * 1000)
            confirmCode(rec, loginToken, QStringLiteral("auto-confirm, poll %1").arg(poll + 1));
    }
    if (rec.value("confirmed", false))
        return DevReply::ok(1);
    if (nowMs() - rec.value("shownAt", qint64(0)) > kCodeLifetimeMs)
        return DevReply::ok(nullptr);
    return DevReply::ok(0);
}

DevReply handlerReply(DevService &s, Json &st, Json &rec)
{
    const Json &script = rec["script"];
    if (script.contains("handler") && script["handler"].is_object()) {
        const Json &h = script["handler"];
        return DevReply::error(h.value("code", 1), QString::fromStdString(h.value("msg", std::string())));
    }
    if (rec.value("used", false))
        return DevReply::error(1, QStringLiteral("二维码已使用，请刷新后重试"));
    if (!rec.value("confirmed", false))
        return DevReply::error(1, QStringLiteral("请先在手机上确认登录"));
    rec["used"] = true;

    const qint64 userId = st.value("userId", kDefaultUserId);
    const QString token = s.issueToken(userId);
    Json data = Json::object();
    data["token"] = token.toStdString();
    // A scripted bundle id (null: none); else the default, or none with --no-bundle-id, as some
    // accounts' confirmations carry none.
    const Json bundle = st.contains("bundleId") ? st["bundleId"]
                        : s.hasFlag(QStringLiteral("--no-bundle-id")) ? Json(nullptr)
                                                                      : Json(kDefaultBundleId);
    if (!bundle.is_null())
        data["bundleId"] = bundle;
    DevService::say(QStringLiteral("login: user %1 signed in").arg(userId));
    return DevReply::ok(data);
}

const char *kPolicyPage = "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><p>Quorvel 本地服务示例页面。</p></body></html>";

DevReply policyPage(const QString &title)
{
    return DevReply::raw(QString::fromUtf8(kPolicyPage).arg(title).toUtf8(), "text/html; charset=utf-8");
}

} // namespace

static DevRouteRegistrar loginRoutes([](DevService &s) {
    s.onReset([](DevService &svc) { svc.state(QStringLiteral("login")) = Json::object(); });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_login_qrcode"), [](const DevRequest &r, DevService &svc) {
        Json &st = loginState(svc);
        const QString loginToken = queryText(r, "loginToken");
        Json script = Json::object();
        if (!st["pending"].empty()) {
            script = st["pending"][0];
            st["pending"].erase(st["pending"].begin());
        }
        if (script.contains("qrcode") && script["qrcode"].is_object()) {
            const Json &q = script["qrcode"];
            return DevReply::error(q.value("code", 500), QString::fromStdString(q.value("msg", std::string("二维码生成失败"))));
        }
        if (loginToken.isEmpty())
            return DevReply::error(400, QStringLiteral("缺少 loginToken"));

        QUrl scan(svc.baseUrl() + QStringLiteral("/dev/login/scan"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("loginToken"), loginToken);
        scan.setQuery(q);
        // --qr-text: every code drawn encodes that text instead (the same picture on every run).
        const QString drawn = svc.argValue(QStringLiteral("--qr-text"), scan.toString(QUrl::FullyEncoded));
        const QByteArray png = renderQrPng(drawn);
        if (png.isEmpty())
            return DevReply::error(500, QStringLiteral("二维码生成失败"));

        Json rec = Json::object();
        rec["shownAt"] = nowMs();
        rec["polls"] = 0;
        rec["confirmed"] = false;
        rec["used"] = false;
        rec["script"] = script;
        rec["url"] = scan.toString().toStdString();
        const std::string key = loginToken.toStdString();
        if (!st["codes"].contains(key))
            st["order"].push_back(key);
        st["codes"][key] = rec;
        return DevReply::ok(std::string(png.toBase64().constData()));
    });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_login_qrcode_status"), [](const DevRequest &r, DevService &svc) {
        Json &st = loginState(svc);
        const std::string key = queryText(r, "loginToken").toStdString();
        if (key.empty() || !st["codes"].contains(key))
            return DevReply::ok(nullptr);
        return statusReply(svc, st["codes"][key], QString::fromStdString(key));
    });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_login_qrcode_handler"), [](const DevRequest &r, DevService &svc) {
        Json &st = loginState(svc);
        const std::string key = queryText(r, "loginToken").toStdString();
        if (key.empty() || !st["codes"].contains(key))
            return DevReply::error(1, QStringLiteral("二维码已失效，请刷新后重试"));
        return handlerReply(svc, st, st["codes"][key]);
    });

    // What the QR code points at: opening it stands in for confirming on the phone.
    s.absolute(QStringLiteral("GET"), QStringLiteral("/dev/login/scan"), [](const DevRequest &r, DevService &svc) {
        Json &st = loginState(svc);
        const QString loginToken = queryText(r, "loginToken");
        const std::string key = loginToken.toStdString();
        if (key.empty() || !st["codes"].contains(key))
            return DevReply::raw(QStringLiteral("二维码已失效").toUtf8(), "text/plain; charset=utf-8", 404);
        confirmCode(st["codes"][key], loginToken, QStringLiteral("scan"));
        return DevReply::raw(QStringLiteral("已确认登录").toUtf8(), "text/plain; charset=utf-8");
    });

    s.absolute(QStringLiteral("GET"), QStringLiteral("/qmr_privacy/"),
               [](const DevRequest &, DevService &) { return policyPage(QStringLiteral("隐私政策")); });
    s.absolute(QStringLiteral("GET"), QStringLiteral("/qmr_agreement/"),
               [](const DevRequest &, DevService &) { return policyPage(QStringLiteral("用户协议")); });

    s.control(QStringLiteral("POST"), QStringLiteral("login/script"), [](const DevRequest &r, DevService &svc) {
        Json &st = loginState(svc);
        const Json &body = r.json.is_object() ? r.json : Json::object();
        if (body.contains("codes") && body["codes"].is_array())
            st["pending"] = body["codes"];
        if (body.contains("userId"))
            st["userId"] = body["userId"];
        if (body.contains("bundleId"))
            st["bundleId"] = body["bundleId"];
        return DevReply::ok(st["pending"]);
    });

    s.control(QStringLiteral("POST"), QStringLiteral("login/confirm"), [](const DevRequest &r, DevService &svc) {
        Json &st = loginState(svc);
        std::string key;
        if (r.json.is_object() && r.json.contains("loginToken") && r.json["loginToken"].is_string())
            key = r.json["loginToken"].get<std::string>();
        else if (!st["order"].empty())
            key = st["order"].back().get<std::string>();
        if (key.empty() || !st["codes"].contains(key))
            return DevReply::error(404, QStringLiteral("no such code"));
        confirmCode(st["codes"][key], QString::fromStdString(key), QStringLiteral("control"));
        return DevReply::ok(key);
    });

    s.control(QStringLiteral("GET"), QStringLiteral("login/codes"), [](const DevRequest &, DevService &svc) {
        Json &st = loginState(svc);
        Json out = Json::array();
        for (const auto &key : st["order"]) {
            const Json &rec = st["codes"][key.get<std::string>()];
            out.push_back(Json{{"loginToken", key},
                               {"polls", rec.value("polls", 0)},
                               {"confirmed", rec.value("confirmed", false)},
                               {"used", rec.value("used", false)},
                               {"url", rec.value("url", std::string())}});
        }
        return DevReply::ok(out);
    });
});
