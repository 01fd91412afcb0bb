/*
 * Holds what the areas of the service share: the route table, the sign-in tokens, the reply
 * builders, and the clock and gzip helpers. Static DevRouteRegistrar objects collect installers
 * before main() runs; setup() stores the command line and the data folder and then runs the
 * installers, which append their routes. A handler takes a DevRequest and returns a DevReply, and
 * requireUser() turns the request's token into a user id or into the reply to send instead. Tokens
 * and area state live in memory, so they end with the process.
 */
#include "devservice.h"

#include <QRandomGenerator>
#include <zlib.h>
#include <cstdio>

QString DevRequest::header(const char *name) const
{
    // Header names are stored in lower case, so "App-Token" and "app-token" find the same entry.
    auto it = headers.find(QByteArray(name).toLower().toStdString());
    if (it == headers.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

Json DevRequest::param(const char *key) const
{
    // Presence decides, not the value: a key set to null in the JSON body still hides the same key
    // of the form or the query.
    if (json.is_object() && json.contains(key))
        return json[key];
    if (form.contains(key))
        return form[key];
    if (query.contains(key))
        return query[key];
    return nullptr;
}

DevReply DevReply::ok(const Json &data)
{
    Json j = Json::object();
    j["code"] = 0;
    j["msg"] = "success";
    j["data"] = data;
    return json(j);
}

DevReply DevReply::error(int code, const QString &msg)
{
    Json j = Json::object();
    j["code"] = code;
    j["msg"] = msg.toStdString();
    return json(j);
}

DevReply DevReply::json(const Json &body, int status)
{
    DevReply r;
    r.status = status;
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw here.
    r.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    r.contentType = "application/json";
    return r;
}

DevReply DevReply::raw(const QByteArray &bytes, const QByteArray &contentType, int status)
{
    DevReply r;
    r.status = status;
    r.body = bytes;
    r.contentType = contentType;
    return r;
}

void DevService::api(const QString &method, const QString &path, DevHandler h)
{
    routes.push_back({method.toUpper(), QStringLiteral("/api/") + path, false, std::move(h)});
}

void DevService::partner(const QString &method, const QString &path, DevHandler h)
{
    routes.push_back({method.toUpper(), QStringLiteral("/partner/") + path, false, std::move(h)});
}

void DevService::control(const QString &method, const QString &path, DevHandler h)
{
    routes.push_back({method.toUpper(), QStringLiteral("/__dev/") + path, false, std::move(h)});
}

void DevService::absolute(const QString &method, const QString &path, DevHandler h)
{
    routes.push_back({method.toUpper(), path, false, std::move(h)});
}

void DevService::absolutePrefix(const QString &method, const QString &prefix, DevHandler h)
{
    routes.push_back({method.toUpper(), prefix, true, std::move(h)});
}

QString DevService::argValue(const QString &flag, const QString &fallback) const
{
    int i = m_args.indexOf(flag);
    // A flag that stands last has no value after it, so the fallback is returned.
    if (i < 0 || i + 1 >= m_args.size())
        return fallback;
    return m_args.at(i + 1);
}

QString DevService::issueToken(qint64 userId)
{
    // 24 random bytes give a token of 48 hex digits.
    QByteArray raw(24, Qt::Uninitialized);
    for (auto &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    QString token = QString::fromLatin1(raw.toHex());
    m_tokens.insert(token, userId);
    return token;
}

std::optional<qint64> DevService::userForToken(const QString &token) const
{
    auto it = m_tokens.constFind(token);
    if (token.isEmpty() || it == m_tokens.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<DevReply> DevService::requireUser(const DevRequest &r, qint64 *userId) const
{
    auto u = userForToken(r.token());
    // The 401 is the "code" in the body; the HTTP status stays 200.
    if (!u)
        return DevReply::error(401, QStringLiteral("登录已失效，请重新登录"));
    if (userId)
        *userId = *u;
    return std::nullopt;
}

void DevService::say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void DevService::setup(const QStringList &args, const QString &dataDir)
{
    // Stored before the installers run, because they may read flags and the data folder while
    // registering.
    m_args = args;
    m_dataDir = dataDir;
    for (auto &install : DevRouteRegistrar::installers())
        install(*this);
}

void DevService::runResetHooks()
{
    for (auto &hook : m_resetHooks)
        hook(*this);
}

DevRouteRegistrar::DevRouteRegistrar(std::function<void(DevService &)> installer)
{
    installers().push_back(std::move(installer));
}

std::vector<std::function<void(DevService &)>> &DevRouteRegistrar::installers()
{
    // Built on first use, so registrars in different source files can add to it whatever order
    // their statics are constructed in.
    static std::vector<std::function<void(DevService &)>> list;
    return list;
}

QByteArray devGzip(const QByteArray &data)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of the zlib
    // ones.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The single deflate() call below must finish in one go, so the buffer is sized for the worst
    // case first and cut to the written length afterwards.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

namespace {
QDateTime &fixedNow()
{
    static QDateTime t;
    return t;
}
} // namespace

// A default QDateTime is invalid, which stands for "no fixed time".
QDateTime devNow() { return fixedNow().isValid() ? fixedNow() : QDateTime::currentDateTime(); }

void setDevNow(const QDateTime &fixed) { fixedNow() = fixed; }
