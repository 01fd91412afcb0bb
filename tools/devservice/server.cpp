/*
 * Answers each HTTP request of the local service from its registered routes or from a scripted
 * fault. handleRequest parses the request, records it in m_log unless it is a control call, then
 * looks for a live script on that path. Without one, dispatch picks the route; with one, the rule
 * may drop the connection, replace the reply, or alter the one the route gave. Replies leave
 * through answer, which also carries out delays and cut bodies. The log and the scripts last until
 * the reset control call clears them.
 */
#include "server.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

namespace {

// The strings must equal the method names the routes are registered with, because dispatch
// compares them as text.
std::string methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
    }
}

// Splits the header at semicolons and matches the key at the start of a trimmed piece, so asking
// for name in `form-data; filename="a.png"; name="f"` skips filename and gives f without its
// quotes. The key is matched with its case; an absent key gives an empty array.
QByteArray headerParam(const QByteArray &header, const QByteArray &key)
{
    for (QByteArray part : header.split(';')) {
        part = part.trimmed();
        if (part.startsWith(key + '=')) {
            QByteArray v = part.mid(key.size() + 1);
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

// multipart/form-data: text fields into form, file parts into files.
void parseMultipart(const QByteArray &body, const QByteArray &boundary, DevRequest &r)
{
    // In the body each boundary is preceded by two dashes, which the Content-Type header does not
    // include.
    const QByteArray delim = "--" + boundary;
    qsizetype pos = body.indexOf(delim);
    while (pos >= 0) {
        pos += delim.size();
        // Two dashes right after the boundary mark the end of the whole body.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        // A part counts only if another boundary follows it; an unterminated last part is dropped.
        qsizetype next = body.indexOf(delim, pos);
        if (next < 0)
            break;
        // The line break before the next boundary belongs to the boundary. Just one is removed, so
        // a file that ends in its own newline keeps it.
        QByteArray part = body.mid(pos, next - pos);
        if (part.endsWith("\r\n"))
            part.chop(2);
        // A blank line parts the headers from the content; the four bytes skipped below are its
        // two CRLF pairs. A part without one is ignored.
        qsizetype split = part.indexOf("\r\n\r\n");
        if (split >= 0) {
            QByteArray head = part.left(split);
            QByteArray content = part.mid(split + 4);
            QByteArray disposition, type;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes. The offsets 20 and 13 are the lengths of the two header names with their
            // colons.
            for (const QByteArray &line : head.split('\n')) {
                QByteArray l = line.trimmed();
                if (l.toLower().startsWith("content-disposition:"))
                    disposition = l.mid(20).trimmed();
                else if (l.toLower().startsWith("content-type:"))
                    type = l.mid(13).trimmed();
            }
            QByteArray name = headerParam(disposition, "name");
            // The presence of a filename, even an empty one, makes the part a file; otherwise it
            // is a text field, and a later field of the same name replaces the earlier.
            if (disposition.contains("filename=")) {
                r.files.push_back({QString::fromUtf8(name), QString::fromUtf8(headerParam(disposition, "filename")),
                                   QString::fromUtf8(type), content});
            } else {
                r.form[name.toStdString()] = content.toStdString();
            }
        }
        pos = next;
    }
}

// Builds the body for a script's "malformed" kind and sets the content type to go with it. An
// unknown kind falls through to the text that is not JSON.
QByteArray malformedBody(const std::string &kind, QByteArray *contentType)
{
    *contentType = "application/json";
    // Valid JSON, but with an array where a client expects an object.
    if (kind == "list")
        return "[1,2,3]";
    if (kind == "empty")
        return {};
    if (kind == "html") {
        *contentType = "text/html; charset=utf-8";
        return "<html><body><h1>502 Bad Gateway</h1></body></html>";
    }
    // The brackets balance, so this is well-formed JSON; what it tries is the nesting depth a
    // parser can take.
    if (kind == "deep") {
        const int depth = 100000;
        return "{\"code\":0,\"msg\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    }
    return "this is not json {"; // "notjson"
}

} // namespace

// The control handlers registered here capture this, so the service must not call them once the
// server is destroyed, and the service itself must outlive the server.
DevHttpServer::DevHttpServer(DevService &service, QObject *parent)
    : QAbstractHttpServer(parent), m_service(service)
{
    installControl();
}

void DevHttpServer::installControl()
{
    // Control calls are not logged, so reading the log does not change it.
    m_service.control(QStringLiteral("GET"), QStringLiteral("requests"), [this](const DevRequest &, DevService &) {
        return DevReply::json(m_log);
    });
    m_service.control(QStringLiteral("POST"), QStringLiteral("reset"), [this](const DevRequest &, DevService &s) {
        m_log = Json::array();
        m_scripts.clear();
        s.runResetHooks();
        return DevReply::ok();
    });
    m_service.control(QStringLiteral("POST"), QStringLiteral("script"), [this](const DevRequest &r, DevService &) {
        if (!r.json.is_object() || !r.json.contains("path") || !r.json["path"].is_string())
            return DevReply::error(400, QStringLiteral("script needs a \"path\""));
        Script s;
        s.rule = r.json;
        // An explicit "times" wins. Otherwise a script made of "statuses" without the keys tested
        // below lasts as long as its list: [500, 503] answers two calls, and the third reaches the
        // route. With one of those keys, remaining stays -1 and that behaviour goes on after the
        // statuses run out.
        if (r.json.contains("times") && r.json["times"].is_number_integer())
            s.remaining = r.json["times"].get<int>();
        else if (r.json.contains("statuses") && r.json["statuses"].is_array()
                 && !(r.json.contains("bodyCode") || r.json.contains("malformed") || r.json.contains("rawBody")
                      || r.json.contains("delayMs")
                      || r.json.contains("appToken") || r.json.contains("drop")))
            s.remaining = int(r.json["statuses"].size());
        // A new script for the same path replaces the old one and starts counting from zero.
        m_scripts.insert(QString::fromStdString(r.json["path"].get<std::string>()), s);
        return DevReply::ok();
    });
    m_service.control(QStringLiteral("POST"), QStringLiteral("token"), [](const DevRequest &r, DevService &s) {
        // Anything but a JSON integer as userId gives a token for user 1.
        qint64 user = r.param("userId").is_number_integer() ? r.param("userId").get<qint64>() : 1;
        return DevReply::ok(Json{{"token", s.issueToken(user).toStdString()}, {"userId", user}});
    });
}

DevRequest DevHttpServer::parse(const QHttpServerRequest &request) const
{
    DevRequest r;
    r.method = QString::fromStdString(methodName(request.method()));
    r.fullPath = request.url().path();
    // "/api/x" becomes "x", while paths outside /api/ keep their leading slash. Routes are matched
    // on fullPath; scripts may name either form.
    r.path = r.fullPath.startsWith(QLatin1String("/api/")) ? r.fullPath.mid(5) : r.fullPath;
    for (const auto &item : request.query().queryItems(QUrl::FullyDecoded))
        r.query[item.first.toStdString()] = item.second.toStdString();
    // Names are lowercased because HTTP header names ignore case, so handlers must look them up in
    // lower case.
    for (const auto &h : request.headers())
        r.headers[h.first.toLower().toStdString()] = h.second.toStdString();
    r.body = request.body();
    const QByteArray type = request.value("content-type");
    if (type.toLower().startsWith("multipart/form-data")) {
        parseMultipart(r.body, headerParam(type, "boundary"), r);
    } else if (!r.body.isEmpty()) {
        // With exceptions turned off, a bad body gives a discarded value instead of throwing.
        // r.json then keeps its default, and the raw text remains in r.body.
        Json j = Json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
        if (!j.is_discarded())
            r.json = j;
    }
    return r;
}

// An exact route wins at once, wherever it stands in the list. Failing that, the longest matching
// prefix is used: for "/a/b/c", "/a/b/" beats "/a/". Equal prefixes go to the one registered
// first.
DevReply DevHttpServer::dispatch(const DevRequest &r)
{
    const DevService::Route *prefixMatch = nullptr;
    for (const auto &route : m_service.routes) {
        if (route.method != r.method)
            continue;
        if (!route.prefix && route.path == r.fullPath)
            return route.handler(r, m_service);
        if (route.prefix && r.fullPath.startsWith(route.path)
            && (!prefixMatch || route.path.size() > prefixMatch->path.size()))
            prefixMatch = &route;
    }
    if (prefixMatch)
        return prefixMatch->handler(r, m_service);
    return DevReply::json(Json{{"code", 404}, {"msg", "no such endpoint"}}, 404);
}

// Tries the path without /api/ first, then the full path. The pointer leads into m_scripts and
// holds only until that hash is changed.
DevHttpServer::Script *DevHttpServer::scriptFor(const DevRequest &r)
{
    auto it = m_scripts.find(r.path);
    if (it == m_scripts.end())
        it = m_scripts.find(r.fullPath);
    // A used-up script stays in the hash at 0 and is passed over; -1 never reaches 0.
    if (it == m_scripts.end() || it->remaining == 0)
        return nullptr;
    return &*it;
}

// Returns true on every path, even for a 404 or a dropped connection, which tells
// QAbstractHttpServer that the request was taken.
bool DevHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    DevRequest r = parse(request);
    const bool isControl = r.fullPath.startsWith(QLatin1String("/__dev/"));
    // Logged before any script applies, so dropped and failed calls are recorded too.
    if (!isControl) {
        Json entry = Json::object();
        entry["method"] = r.method.toStdString();
        entry["path"] = r.fullPath.toStdString();
        entry["query"] = r.query;
        entry["headers"] = r.headers;
        entry["body"] = r.body.toStdString();
        entry["atMs"] = QDateTime::currentMSecsSinceEpoch();
        m_log.push_back(entry);
    }

    Script *script = isControl ? nullptr : scriptFor(r);
    if (!script) {
        answer(request, socket, dispatch(r), 0);
        return true;
    }

    const Json rule = script->rule;
    // The attempt, counted from 0, is the index into "statuses". Both counters move before the
    // rule is applied, so a dropped call uses up a turn as well.
    const int attempt = script->used++;
    if (script->remaining > 0)
        --script->remaining;
    const int delayMs = rule.value("delayMs", 0);

    if (rule.value("drop", false)) {
        QPointer<QTcpSocket> s(socket);
        // abort() closes the connection without an answer. With the socket as context, the timer
        // does not fire once the socket is gone.
        QTimer::singleShot(delayMs, socket, [s] {
            if (s)
                s->abort();
        });
        return true;
    }

    DevReply reply;
    int status = 200;
    if (rule.contains("statuses") && rule["statuses"].is_array() && attempt < int(rule["statuses"].size()))
        status = rule["statuses"][attempt].get<int>();
    // The first match decides: a status other than 200, then bodyCode, rawBody, malformed, and
    // last the real route. Only the last runs the handler, so a scripted failure leaves the
    // route's state untouched.
    if (status != 200) {
        reply = DevReply::json(Json{{"code", status}, {"msg", "scripted status"}}, status);
    } else if (rule.contains("bodyCode")) {
        reply = DevReply::error(rule["bodyCode"].get<int>(), QStringLiteral("scripted code"));
    } else if (rule.contains("rawBody") && rule["rawBody"].is_string()) {
        reply = DevReply::raw(QByteArray::fromStdString(rule["rawBody"].get<std::string>()), "application/json");
    } else if (rule.contains("malformed") && rule["malformed"].is_string()) {
        QByteArray type;
        QByteArray body = malformedBody(rule["malformed"].get<std::string>(), &type);
        reply = DevReply::raw(body, type);
    } else {
        reply = dispatch(r);
    }
    // These apply to whichever reply was chosen. If both keys are given, stallAfterBytes wins
    // because it is read last.
    for (const char *key : {"cutAfterBytes", "stallAfterBytes"}) {
        if (rule.contains(key) && rule[key].is_number_integer()) {
            reply.cutAfterBytes = rule[key].get<qsizetype>();
            reply.stallAfterCut = std::string(key) == "stallAfterBytes";
        }
    }
    if (rule.contains("appToken") && rule["appToken"].is_string())
        reply.headers.emplace_back("app-token", QByteArray::fromStdString(rule["appToken"].get<std::string>()));
    answer(request, socket, reply, delayMs);
    return true;
}

void DevHttpServer::answer(const QHttpServerRequest &request, QTcpSocket *socket, const DevReply &reply, int delayMs)
{
    // The responder can only be moved, while the lambda is copied into the timer, hence the shared
    // pointer. It is made now because the request is only borrowed for this call.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<QTcpSocket> alive(socket);
    auto send = [responder, alive, reply] {
        // The client may have hung up during the delay.
        if (!alive || alive->state() != QAbstractSocket::ConnectedState)
            return;
        responder->writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder->writeHeader("Content-Type", reply.contentType);
        for (const auto &h : reply.headers)
            responder->writeHeader(h.first, h.second);
        // The full length is announced even when the body is cut. With 100 bytes cut at 40, the
        // client is told 100, gets 40, and then sees the connection close or, when stalling, waits
        // on an open one. A cut at or past the end sends everything.
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        if (reply.cutAfterBytes >= 0 && reply.cutAfterBytes < reply.body.size()) {
            responder->writeBody(reply.body.left(reply.cutAfterBytes));
            // Unlike abort(), this lets the bytes already written go out before closing.
            if (!reply.stallAfterCut)
                alive->disconnectFromHost();
            return;
        }
        responder->writeBody(reply.body);
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, socket, send);
    else
        send();
}

// Gives the same answer as dispatch does for an unknown path.
void DevHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    answer(request, socket, DevReply::json(Json{{"code", 404}, {"msg", "no such endpoint"}}, 404), 0);
}
