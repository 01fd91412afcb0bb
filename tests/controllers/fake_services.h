#pragma once
// Test doubles of the account services: scripted service replies by path, and a log of every
// call the controllers make into the other subsystems and the interface.
#include "app/controllers/account_services.h"

#include <QCoro/QCoroTimer>
#include <QMap>
#include <QStringList>
#include <chrono>
#include <memory>

struct FakeServices
{
    struct State
    {
        QMap<QString, Reply> replies;       // by path; missing: code -2
        QMap<QString, int> delaysMs;        // replies that come later
        QStringList calls;                  // "get:path", "post:path", "bank", "legacy", ...
        QList<Json> queries;                // query or body of each get/post, parallel to the
        QStringList toasts;                 // service calls in calls
        QStringList routes;                 // "replace:/login_page", "all:/"
        int loading = 0;                    // shown minus hidden
        int loadingShown = 0;
        QList<Json> dialogs;                // version records the update dialog opened with
        AccountServices::Totals totals;
        int flushDelayMs = 0;
        std::function<QCoro::Task<void>()> onOpenBank; // what opening the bank runs
    };
    std::shared_ptr<State> st = std::make_shared<State>();

    static Reply ok(Json data) { return Reply::success(std::move(data), QStringLiteral("success")); }

    AccountServices make()
    {
        AccountServices s = AccountServices::inert();
        auto state = st;
        s.getData = [state](QString path, Json query, QString) -> QCoro::Task<Reply> {
            state->calls << QStringLiteral("get:") + path;
            state->queries << query;
            if (int ms = state->delaysMs.value(path))
                co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
            co_return state->replies.value(path, Reply::failure(-2, QStringLiteral("offline")));
        };
        s.postData = [state](QString path, Json body) -> QCoro::Task<Reply> {
            state->calls << QStringLiteral("post:") + path;
            state->queries << body;
            co_return state->replies.value(path, Reply::failure(-2, QStringLiteral("offline")));
        };
        s.openQuestionBank = [state]() -> QCoro::Task<void> {
            state->calls << QStringLiteral("bank");
            if (state->onOpenBank)
                co_await state->onOpenBank();
        };
        s.totalsByBelong = [state](QList<qint64>) -> QCoro::Task<AccountServices::Totals> { co_return state->totals; };
        s.openLegacyDatabase = [state]() -> QCoro::Task<void> {
            state->calls << QStringLiteral("legacy");
            co_return;
        };
        s.initSnapshot = [state]() -> QCoro::Task<void> {
            state->calls << QStringLiteral("snapshot");
            co_return;
        };
        s.quitSnapshot = [state]() -> QCoro::Task<void> {
            state->calls << QStringLiteral("quit");
            co_return;
        };
        s.flushOutbox = [state]() -> QCoro::Task<void> {
            state->calls << QStringLiteral("flush");
            if (state->flushDelayMs)
                co_await QCoro::sleepFor(std::chrono::milliseconds(state->flushDelayMs));
        };
        s.showUpdaterDialog = [state](Json record) -> QCoro::Task<bool> {
            state->dialogs << record;
            co_return false;
        };
        s.initUserInstance = [state]() -> QCoro::Task<void> {
            state->calls << QStringLiteral("user");
            co_return;
        };
        s.toast = [state](const QString &m) { state->toasts << m; };
        s.showLoading = [state](const QString &) {
            ++state->loading;
            ++state->loadingShown;
        };
        s.hideLoading = [state] { --state->loading; };
        s.replaceRoute = [state](const QString &r) { state->routes << QStringLiteral("replace:") + r; };
        s.removeAllAndShow = [state](const QString &r) { state->routes << QStringLiteral("all:") + r; };
        return s;
    }

    QStringList callsOf(const QString &prefix) const
    {
        QStringList out;
        for (const auto &c : st->calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
};
