#pragma once
// The local stand-in for the question-bank service and the partner calendar service.
//
// Every area adds its endpoints in a file of its own (routes_<area>.cpp) through a
// DevRouteRegistrar, so the areas never edit each other's files:
//
//   static DevRouteRegistrar reg([](DevService &s) {
//       s.api("GET", "qmr_info_v4", [](const DevRequest &r, DevService &s) {
//           return DevReply::ok(Json{{"userId", 1}});
//       });
//   });
//
// Own-service endpoints live under "/api/<path>", the partner service under "/partner/<path>",
// control endpoints for tests under "/__dev/<path>", anything else (files) at its absolute path.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

struct DevFilePart
{
    QString name;      // form field
    QString fileName;
    QString contentType;
    QByteArray bytes;
};

struct DevRequest
{
    QString method;          // "GET", "POST"
    QString path;            // route path: "qmr_info_v4" for /api/qmr_info_v4, absolute path otherwise
    QString fullPath;        // "/api/qmr_info_v4"
    Json query = Json::object();   // query keys, values as texts
    Json headers = Json::object(); // lower-case names, values as texts
    QByteArray body;
    Json json;               // the body parsed as JSON (null when it is not JSON)
    Json form = Json::object();    // multipart text fields
    std::vector<DevFilePart> files; // multipart file parts

    QString header(const char *name) const;
    QString token() const { return header("app-token"); }
    // A key of the JSON body, else of the form, else of the query (null when none).
    Json param(const char *key) const;
};

struct DevReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // Sends the headers (with the whole body's length) and only this many bytes of the body,
    // then closes the connection, or with stallAfterCut sends nothing more; -1 sends it all.
    qsizetype cutAfterBytes = -1;
    bool stallAfterCut = false;

    // {"code": 0, "msg": "success", "data": data}
    static DevReply ok(const Json &data = nullptr);
    // {"code": code, "msg": msg}
    static DevReply error(int code, const QString &msg);
    static DevReply json(const Json &body, int status = 200);
    static DevReply raw(const QByteArray &bytes, const QByteArray &contentType, int status = 200);
};

class DevService;
using DevHandler = std::function<DevReply(const DevRequest &, DevService &)>;

class DevService
{
public:
    // Registration, used by the installers of DevRouteRegistrar.
    void api(const QString &method, const QString &path, DevHandler h);        // /api/<path>
    void partner(const QString &method, const QString &path, DevHandler h);    // /partner/<path>
    void control(const QString &method, const QString &path, DevHandler h);    // /__dev/<path>
    void absolute(const QString &method, const QString &path, DevHandler h);   // exact path
    // Prefix match for absolute paths (e.g. "/files/"); the handler sees the whole path.
    void absolutePrefix(const QString &method, const QString &prefix, DevHandler h);

    // Command line of the process (flags of the areas, e.g. "--auto-confirm 3").
    QStringList args() const { return m_args; }
    QString argValue(const QString &flag, const QString &fallback = {}) const;
    bool hasFlag(const QString &flag) const { return m_args.contains(flag); }
    // Folder for files the service writes (banks, snapshots); from --data, else a temporary one.
    QString dataDir() const { return m_dataDir; }
    // "http://127.0.0.1:PORT"
    QString baseUrl() const { return m_baseUrl; }

    // Per-area state, kept in memory for the life of the process (reset by /__dev/reset
    // only where an area's reset hook says so).
    Json &state(const QString &area) { return m_state[area]; }
    void onReset(std::function<void(DevService &)> hook) { m_resetHooks.push_back(std::move(hook)); }

    // Sign-in tokens: issued by the QR confirmation, checked by endpoints that need a user.
    QString issueToken(qint64 userId);
    // The user of a token, nullopt when the token is unknown.
    std::optional<qint64> userForToken(const QString &token) const;
    // Token check for an endpoint: nullopt when fine, else the {"code":401} reply to answer.
    std::optional<DevReply> requireUser(const DevRequest &r, qint64 *userId = nullptr) const;

    // Writes a line to stdout at once (the demo shows it).
    static void say(const QString &line);

    // --- used by the server core ---
    struct Route { QString method; QString path; bool prefix = false; DevHandler handler; };
    std::vector<Route> routes;
    void setup(const QStringList &args, const QString &dataDir);
    void setBaseUrl(const QString &u) { m_baseUrl = u; }
    void runResetHooks();

private:
    QStringList m_args;
    QString m_dataDir;
    QString m_baseUrl;
    std::map<QString, Json> m_state;
    std::vector<std::function<void(DevService &)>> m_resetHooks;
    QHash<QString, qint64> m_tokens;
};

// gzip (one member, level 6) of bytes held in memory: the wire form of banks and snapshots.
QByteArray devGzip(const QByteArray &data);

// The service's wall clock, for the dates and stamps it answers: local time now, or the time
// main() fixed from --now, standing still (the screenshot tour shows the same dates on every
// run). Spans (a sign-in code's age, the request record's atMs) keep the real clock.
QDateTime devNow();
void setDevNow(const QDateTime &fixed);

struct DevRouteRegistrar
{
    explicit DevRouteRegistrar(std::function<void(DevService &)> installer);
    static std::vector<std::function<void(DevService &)>> &installers();
};
