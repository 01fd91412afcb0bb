#pragma once
// What the account flows (sign-in completion, exam switch, sign-out, exam set-up) need of the
// question bank, the progress sync, the outbox, the dialogs and the navigator. The real ones
// are wired in account_services.cpp; tests replace them with doubles.
#include "core/json.h"
#include "core/reply.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>

struct AccountServices
{
    using Totals = std::map<qint64, std::map<int, qint64>>; // category id -> belong -> total

    // The service client (WebApi): GET with query keys (type: the service selector), POST with
    // a JSON body. Both answer a reply map and never throw.
    std::function<QCoro::Task<Reply>(QString path, Json query, QString type)> getData;
    std::function<QCoro::Task<Reply>(QString path, Json body)> postData;

    // The installed-build comparison of the version check: the build number of a version
    // record map (throws when the record is malformed).
    std::function<qint64(const Json &versionRecord)> versionBuildCode;

    // Opens the bank of the user's exam (downloading it when missing); opening it runs
    // AppController::initCategory.
    std::function<QCoro::Task<void>()> openQuestionBank;
    // Question totals by belong value of the given categories, from the open bank.
    std::function<QCoro::Task<Totals>(QList<qint64> categoryIds)> totalsByBelong;
    // Opens the legacy record database of the signed-in user.
    std::function<QCoro::Task<void>()> openLegacyDatabase;
    // Synchronises the snapshot of the signed-in user with the service.
    std::function<QCoro::Task<void>()> initSnapshot;
    // Closes the snapshot.
    std::function<QCoro::Task<void>()> quitSnapshot;
    // Posts the queued change records.
    std::function<QCoro::Task<void>()> flushOutbox;
    // Opens the question-bank update dialog with the version record's map; completes when it
    // is closed.
    std::function<QCoro::Task<bool>(Json versionRecord)> showUpdaterDialog;
    // Province and exam calendar of the current exam.
    std::function<QCoro::Task<void>()> initUserInstance;
    // Start-up steps of the application info after the settings (object storage).
    std::function<QCoro::Task<void>()> initCloudOss;

    // Interface effects.
    std::function<void(const QString &)> toast;
    std::function<void(const QString &)> showLoading;
    std::function<void()> hideLoading;
    std::function<void(const QString &route)> replaceRoute;
    std::function<void(const QString &route)> removeAllAndShow;

    // The real subsystems, as far as they are built (account_services.cpp).
    static AccountServices real();
    // Does nothing and answers empty results: a base for test doubles.
    static AccountServices inert();
    // Gives the lower layers what they read of the account: the service client's bundle id,
    // user and sign-out on 401; the bank's user exam, exam set-up and version record; the
    // per-user databases' user and bundle id.
    static void installLayerHooks();
};
