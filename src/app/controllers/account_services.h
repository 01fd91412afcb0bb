#pragma once
// What the account flows (sign-in completion, exam switch, sign-out, exam set-up) need beyond
// the account's own state, one small interface per collaborator: the service client, the
// question bank, the per-user progress stores, the user's exam set-up and the interface. The
// application's own are made in account_services.cpp (AccountWiring::standard()) and handed to
// the controllers at start-up; tests hand in fakes.
#include "core/json.h"
#include "core/reply.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <map>
#include <memory>

class WebApiSession;

// The service client (WebApi) as the account flows use it.
class AccountServiceClient
{
public:
    virtual ~AccountServiceClient() = default;
    // GET with query keys (type: the service selector); answers a reply and never throws.
    virtual QCoro::Task<Reply> getData(QString path, Json query, QString type) = 0;
    // POST with a JSON body; answers a reply and never throws.
    virtual QCoro::Task<Reply> postData(QString path, Json body) = 0;
};

// The question bank of the user's exam and its updates.
class AccountBank
{
public:
    using Totals = std::map<qint64, std::map<int, qint64>>; // category id -> belong -> total

    virtual ~AccountBank() = default;
    // Opens the bank of the user's exam (downloading it when missing); opening it runs
    // AppController::initCategory.
    virtual QCoro::Task<void> openQuestionBank() = 0;
    // Question totals by belong value of the given categories, from the open bank.
    virtual QCoro::Task<Totals> totalsByBelong(QList<qint64> categoryIds) = 0;
    // The installed-build comparison of the version check: the build number of a version
    // record map (throws when the record is malformed).
    virtual qint64 versionBuildCode(const Json &versionRecord) const = 0;
    // Opens the question-bank update dialog with the version record's map; completes when it
    // is closed.
    virtual QCoro::Task<bool> showUpdaterDialog(Json versionRecord) = 0;
};

// The signed-in user's progress: the legacy records, the snapshot and the outbox.
class AccountProgress
{
public:
    virtual ~AccountProgress() = default;
    // Opens the legacy record database of the signed-in user.
    virtual QCoro::Task<void> openLegacyDatabase() = 0;
    // Synchronises the snapshot of the signed-in user with the service.
    virtual QCoro::Task<void> initSnapshot() = 0;
    // Closes the snapshot.
    virtual QCoro::Task<void> quitSnapshot() = 0;
    // Posts the queued change records.
    virtual QCoro::Task<void> flushOutbox() = 0;
};

// The set-up around the user's exam and the application's storage.
class AccountSetup
{
public:
    virtual ~AccountSetup() = default;
    // Province and exam calendar of the current exam.
    virtual QCoro::Task<void> initUserInstance() = 0;
    // Start-up steps of the application info after the settings (object storage).
    virtual QCoro::Task<void> initCloudOss() = 0;
};

// What the account flows show: toasts, the loading overlay and the routes they go to.
class AccountEffects
{
public:
    virtual ~AccountEffects() = default;
    virtual void toast(const QString &message) = 0;
    virtual void showLoading(const QString &message) = 0;
    virtual void hideLoading() = 0;
    virtual void replaceRoute(const QString &route) = 0;
    virtual void removeAllAndShow(const QString &route) = 0;
};

// The collaborators of AppController and its ExamController (each must be set), and the session
// of the account.
struct AccountWiring
{
    std::shared_ptr<AccountServiceClient> service;
    std::shared_ptr<AccountBank> bank;
    std::shared_ptr<AccountProgress> progress;
    std::shared_ptr<AccountSetup> setup;
    std::shared_ptr<AccountEffects> effects;
    // The signed-in account as the service clients see it (its bundle, its user, the sign-out
    // after a 401). The controller does not read it: it is what AppController::install hands to
    // the lower layers, and start-up to the clients it wires.
    std::shared_ptr<WebApiSession> session;

    // The application's own: the account's session, WebApi on it, the bank provider, the
    // per-user stores and the overlays.
    static AccountWiring standard();
    // Gives the lower layers what they read of the account of the process's controller: session
    // for the service clients made without one (null: nobody signed in); the bank's user exam,
    // exam set-up and version record; the per-user databases' user and bundle id.
    static void installLayerHooks(std::shared_ptr<WebApiSession> session);
};
