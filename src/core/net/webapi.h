#pragma once
// The one client of the question-bank service (and of the partner exam-calendar service).
//
// For the own service every request carries "bundleId"/"bundle_id" and the headers "app-token"
// and "user-agent", is retried on transient failures (3 retries, 300 ms apart), renews the stored
// token from a non-empty "app-token" reply header and signs the user out when the body says 401.
// postData/getData never throw: failures come back as reply maps (-1 unknown service selector,
// -2 transport or HTTP status failure, -3 a completed 2xx exchange whose body is no reply map,
// -4 a failure on this side: the request could not be built or sent, or its answer could not be
// handled here). downloadData throws WebApiError.
//
// Every request has a time-out (15 s per attempt for service calls, 60 s without data for the
// snapshot download); a time-out counts as a retryable transport failure. Nothing logs the token
// or a query string: failures are logged with the path and the kind of failure.
//
// Own-service replies: the body's "data" is moved into Reply::data, and Reply::raw holds the
// body's other keys ("code", "msg", ...) without it, so a pull of tens of megabytes is never
// held twice. Partner replies keep the whole body in Reply::raw.
#include "core/json.h"
#include "core/net/reply_stream.h"
#include "core/reply.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// One file of a multipart POST: the bytes, or else the file at filePath.
struct WebFilePart
{
    QString field;        // form field name
    QString fileName;     // file name sent (default: the name of filePath)
    QString contentType;  // default "application/octet-stream"
    QByteArray bytes;
    QString filePath;
};

// What the client asks of the application's session: who the requests are for, read at each
// request, and what a reply saying 401 does. This base is nobody signed in: the default bundle
// id, no user, no message and no sign-out. A client is made with the session its requests are
// for; start-up makes the account's and hands it to the clients it wires.
class WebApiSession
{
public:
    virtual ~WebApiSession() = default;
    // AppController.bundleId; an empty text means none (the default bundle id is sent).
    virtual QString bundleId() const { return {}; }
    // The signed-in user's id (the partner's "_userId"); nullopt while signed out.
    virtual std::optional<qint64> userId() const { return std::nullopt; }
    // A short message for the user (ToastManager::show).
    virtual void toast(const QString &) {}
    // The sign-out after a reply saying 401 (AppController.handleLogout). The client shows the
    // toast itself, through toast(), before awaiting this.
    virtual QCoro::Task<void> signOut() { co_return; }
};

// Timing of the client; tests shorten it.
struct WebApiTiming
{
    int requestTimeoutMs = 15000;      // per attempt, for service calls
    int downloadIdleTimeoutMs = 60000; // without any data, for downloads
    int retryDelayMs = 300;
    int retries = 3;
    // Bodies up to this size are decoded where the reply arrived; larger ones on a worker thread.
    qsizetype inlineDecodeBytes = 256 * 1024;
    // A streamed body read ahead of its decoder by this much is read no further until the decoder
    // caught up (its receiver holds the decoder back in turn): a pull keeps no more of its body.
    qsizetype streamHeldBytes = 4 * 1024 * 1024;
};

class WebApiError : public std::runtime_error
{
public:
    enum Kind { Transport, HttpStatus, Timeout, Refused };
    WebApiError(Kind kind, int httpStatus, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_status(httpStatus), m_message(message)
    {
    }
    Kind kind() const { return m_kind; }
    int httpStatus() const { return m_status; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    int m_status;
    QString m_message;
};

class WebApi
{
public:
    static inline const QString ownService = QStringLiteral("vorlanex");
    static inline const QString partnerService = QStringLiteral("partner");
    // The preference the sign-in token is stored under.
    static inline const QString tokenKey = QStringLiteral("apiToken");
    // A request that could not be built, or any other failure on this side (never an answer).
    static constexpr int clientFailureCode = -4;
    static inline const QString connectionFailedText = QStringLiteral("网络连接失败或超时，请检查您的网络连接");
    static inline const QString unauthorizedText = QStringLiteral("登陆失败或已在其他设备登录");

    // A client for the process's default session, as it is at each request (defaultSession()).
    WebApi() = default;
    // A client whose requests are for session; null: nobody signed in (the base).
    explicit WebApi(std::shared_ptr<WebApiSession> session);

    // POST to the own service. The map's "bundleId"/"bundle_id" are set to the bundle id; the
    // body is JSON, or multipart form data when files are given (multipart is never re-sent).
    // With skipResponse, answers {0, "success"} as soon as the request succeeds.
    QCoro::Task<Reply> postData(const QString &path, Json map, bool skipResponse = false,
                                QList<WebFilePart> files = {});

    // postData without files, handing the elements of the arrays in the map at stream.path to
    // the stream while the body is decoded. Every rule of postData (codes, token renewal, the
    // sign-out after 401, logs, retries) holds as it is. The exchanges run on a thread of their
    // own and the body is decoded on a worker as it arrives: the calling thread only sends, waits
    // and answers. A retry after elements were handed over calls stream.restart first.
    QCoro::Task<Reply> postStreamed(const QString &path, Json map, ReplyStream stream);

    // GET with formData as the query string, from the own service (type ownService) or the
    // partner calendar service (partnerService); any other type answers -1 without sending.
    // Partner replies: the whole body is in Reply::raw (its status sits in "status"."code").
    QCoro::Task<Reply> getData(const QString &path, Json formData = Json::object(),
                               const QString &type = WebApi::ownService);

    // The signed-in user's snapshot file ("qmr_user_snapshot/download"); no retries.
    // Throws WebApiError on any failure.
    QCoro::Task<QByteArray> downloadData();

    // "ComPlimb/<version> (com.plimb.tiku.vorlanex.pc) Qt/6.4(QtNetwork) null/null(null)"
    static QString getUserAgent();

    // The reply map of a completed 2xx exchange's body, as the client reads an own-service
    // reply: the service's map, or -3 (no JSON object, no code) / -2 (JSON that does not decode).
    static Reply readReply(const QByteArray &body, const QByteArray &contentType);

    // The session this client's requests are for.
    std::shared_ptr<WebApiSession> session() const;
    // The bundle id this client's requests carry now.
    QString bundleId() const;

    // The session of the clients made without one: those of the core layer (the user's profile
    // and calendar, the comments, the client address, ...), which have no context to take one
    // from. Start-up sets the account's; null puts the signed-out base back.
    static std::shared_ptr<WebApiSession> defaultSession();
    static void setDefaultSession(std::shared_ptr<WebApiSession> session);
    static WebApiTiming &timing();

    // The stored sign-in token (preference tokenKey), empty when none.
    static QString storedToken();
    // The bundle id the requests of the default session carry now.
    static QString currentBundleId();

private:
    std::shared_ptr<WebApiSession> m_session; // null: the default session
};
