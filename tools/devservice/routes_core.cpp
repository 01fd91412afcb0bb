// Endpoints of the shell: the client's address, and echo endpoints for the client's tests.
#include "devservice.h"

static DevRouteRegistrar reg([](DevService &s) {
    // data: the Base64 text of the caller's address; --client-ip overrides the address answered.
    s.api(QStringLiteral("GET"), QStringLiteral("qmr_client_ip_b64"), [](const DevRequest &r, DevService &s) {
        QString ip = s.argValue(QStringLiteral("--client-ip"), QStringLiteral("127.0.0.1"));
        return DevReply::ok(ip.toUtf8().toBase64().toStdString());
    });

    // Echo of what arrived: {"method", "query", "body", "form", "files": [{name, fileName, size}]}.
    auto echo = [](const DevRequest &r, DevService &) {
        Json files = Json::array();
        for (const auto &f : r.files)
            files.push_back({{"name", f.name.toStdString()}, {"fileName", f.fileName.toStdString()},
                             {"size", f.bytes.size()}});
        return DevReply::ok(Json{{"method", r.method.toStdString()}, {"query", r.query},
                                 {"body", r.json}, {"form", r.form}, {"files", files}});
    };
    s.api(QStringLiteral("GET"), QStringLiteral("qmr_dev_echo"), echo);
    s.api(QStringLiteral("POST"), QStringLiteral("qmr_dev_echo"), echo);
    // An endpoint that needs a signed-in user; answers the user id.
    s.api(QStringLiteral("GET"), QStringLiteral("qmr_dev_whoami"), [](const DevRequest &r, DevService &s) {
        qint64 user = 0;
        if (auto denied = s.requireUser(r, &user))
            return *denied;
        return DevReply::ok(Json{{"userId", user}});
    });
    // Partner echo in the partner's envelope: {"status": {"code": 0}, "data": {"query": ...}}.
    s.partner(QStringLiteral("GET"), QStringLiteral("dev_echo"), [](const DevRequest &r, DevService &) {
        return DevReply::json(Json{{"status", {{"code", 0}, {"msg", "ok"}}}, {"data", {{"query", r.query}}}});
    });
});
