/*
 * Replaces the five collaborators in AccountWiring with doubles that share one State. A test fills
 * in replies, delays and totals, hands wiring() to the code it runs, and then reads back what the
 * doubles recorded. Service, bank, progress and set-up append to the same list of calls, so the
 * order of calls across them can be checked; toasts, routes and the loading counters are kept
 * apart from it.
 */
#pragma once
// Test doubles of the account's collaborators: scripted service replies by path, and a log of
// every call the controllers make into the other subsystems and the interface.
#include "account_fakes.h"

#include <QCoro/QCoroTimer>
#include <QMap>
#include <QStringList>
#include <chrono>
#include <functional>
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
        // Back at 0 when shows and hides balance; a hide without a show makes it negative.
        int loading = 0;                    // shown minus hidden
        // Goes up with each show and is not lowered by a hide, so a loading display that has
        // already gone can still be proved.
        int loadingShown = 0;
        QList<Json> dialogs;                // version records the update dialog opened with
        AccountBank::Totals totals;
        int flushDelayMs = 0;
        std::function<QCoro::Task<void>()> onOpenBank; // what opening the bank runs
    };
    // Shared with the doubles, so the records stay readable here after the wiring has been moved
    // into a controller, and the doubles may outlive this struct.
    std::shared_ptr<State> st = std::make_shared<State>();

    static Reply ok(Json data) { return Reply::success(std::move(data), QStringLiteral("success")); }

    class Service final : public fakes::InertServiceClient
    {
    public:
        explicit Service(std::shared_ptr<State> s) : st(std::move(s)) {}
        QCoro::Task<Reply> getData(QString path, Json query, QString) override
        {
            auto state = st; // the fake may go while the reply is delayed
            state->calls << QStringLiteral("get:") + path;
            state->queries << query;
            // A path without an entry gives 0 and the reply comes without suspending. The call is
            // logged before the wait, so calls shows the order of requests, not of replies.
            if (int ms = state->delaysMs.value(path))
                co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
            // Looked up after the wait, so a test can still change the reply while the request is
            // pending.
            co_return state->replies.value(path, Reply::failure(-2, QStringLiteral("offline")));
        }
        QCoro::Task<Reply> postData(QString path, Json body) override
        {
            // Nothing suspends in this body, so the member can be used without a local copy.
            // delaysMs has no effect on posts.
            st->calls << QStringLiteral("post:") + path;
            st->queries << body;
            co_return st->replies.value(path, Reply::failure(-2, QStringLiteral("offline")));
        }

    private:
        std::shared_ptr<State> st;
    };

    class Bank final : public fakes::InertBank
    {
    public:
        explicit Bank(std::shared_ptr<State> s) : st(std::move(s)) {}
        QCoro::Task<void> openQuestionBank() override
        {
            st->calls << QStringLiteral("bank");
            // An empty function means that opening the bank finishes at once. "bank" is logged
            // first, so it stands in front of whatever the function itself logs.
            if (st->onOpenBank)
                co_await st->onOpenBank();
        }
        QCoro::Task<Totals> totalsByBelong(QList<qint64>) override { co_return st->totals; }
        QCoro::Task<bool> showUpdaterDialog(Json record) override
        {
            st->dialogs << record;
            co_return false;
        }

    private:
        std::shared_ptr<State> st;
    };

    class Progress final : public fakes::InertProgress
    {
    public:
        explicit Progress(std::shared_ptr<State> s) : st(std::move(s)) {}
        QCoro::Task<void> openLegacyDatabase() override { return log(QStringLiteral("legacy")); }
        QCoro::Task<void> initSnapshot() override { return log(QStringLiteral("snapshot")); }
        QCoro::Task<void> quitSnapshot() override { return log(QStringLiteral("quit")); }
        QCoro::Task<void> flushOutbox() override
        {
            st->calls << QStringLiteral("flush");
            // "flush" is already in calls while this wait runs, so a test can tell a flush that
            // has begun from one that has finished.
            if (st->flushDelayMs)
                co_await QCoro::sleepFor(std::chrono::milliseconds(st->flushDelayMs));
        }

    private:
        // Takes the text by value, so the coroutine frame owns it; the overrides above hand on
        // this task without being coroutines themselves.
        QCoro::Task<void> log(QString call)
        {
            st->calls << call;
            co_return;
        }
        std::shared_ptr<State> st;
    };

    class Setup final : public fakes::InertSetup
    {
    public:
        explicit Setup(std::shared_ptr<State> s) : st(std::move(s)) {}
        QCoro::Task<void> initUserInstance() override
        {
            st->calls << QStringLiteral("user");
            co_return;
        }

    private:
        std::shared_ptr<State> st;
    };

    class Effects final : public fakes::InertEffects
    {
    public:
        explicit Effects(std::shared_ptr<State> s) : st(std::move(s)) {}
        void toast(const QString &m) override { st->toasts << m; }
        void showLoading(const QString &) override
        {
            ++st->loading;
            ++st->loadingShown;
        }
        void hideLoading() override { --st->loading; }
        void replaceRoute(const QString &r) override { st->routes << QStringLiteral("replace:") + r; }
        void removeAllAndShow(const QString &r) override { st->routes << QStringLiteral("all:") + r; }

    private:
        std::shared_ptr<State> st;
    };

    AccountWiring wiring() const
    {
        // Each call builds new doubles around the same State, so two wirings from one FakeServices
        // write to the same records.
        return AccountWiring{std::make_shared<Service>(st), std::make_shared<Bank>(st), std::make_shared<Progress>(st),
                             std::make_shared<Setup>(st), std::make_shared<Effects>(st)};
    }

    // Keeps the order of the calls: "get:" picks out the reads, "post:" the writes, and an empty
    // prefix returns the whole log.
    QStringList callsOf(const QString &prefix) const
    {
        QStringList out;
        for (const auto &c : st->calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
};
