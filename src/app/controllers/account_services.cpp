// The one place where the account flows meet the real subsystems.
#include "app/controllers/account_services.h"

#include "app/controllers/app_controller.h"
#include "app/controllers/exam_controller.h"
#include "app/startup/account_bank_link.h"
#include "bank/file/question_database_provider.h"
#include "bank/file/question_version_data.h"
#include "bank/query/question_queries.h"
#include "core/account/user_provider.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/net/cloud_oss.h"
#include "core/net/webapi.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "core/ui/overlay_manager.h"
#include "practice/dialogs/question_dialog.h"
#include "progress/legacy/record_database_provider.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/stores/paper_database.h"
#include "progress/sync/local_record_manager.h"
#include "progress/sync/snapshot_sync.h"
#include "progress/wiring/progress_context.h"

#include <QDebug>

namespace {
// Adapts WebApi to the interface the account flows use. It owns its WebApi, built on the session
// passed in, and adds no handling of its own: a reply reaches the caller just as WebApi gave it.
class WebApiClient final : public AccountServiceClient
{
public:
    explicit WebApiClient(std::shared_ptr<WebApiSession> session) : m_api(std::move(session)) {}
    QCoro::Task<Reply> getData(QString path, Json query, QString type) override
    {
        return m_api.getData(path, std::move(query), type);
    }
    QCoro::Task<Reply> postData(QString path, Json body) override { return m_api.postData(path, std::move(body)); }

private:
    WebApi m_api;
};

// Bank access through the process-wide QuestionDatabaseProvider. openQuestionBank has to come
// first for totalsByBelong to find anything, because the latter only takes the provider's current
// handle and does not open a bank itself.
class ProviderBank final : public AccountBank
{
public:
    // The opened instance is dropped here; the call is made for its effect on the provider. A
    // failure to open travels to the awaiting caller as an exception, which getUserInfo catches
    // separately.
    QCoro::Task<void> openQuestionBank() override { co_await QuestionDatabaseProvider::db().getDatabaseInstance(); }

    QCoro::Task<Totals> totalsByBelong(QList<qint64> categoryIds) override
    {
        Totals out;
        const BankHandle db = QuestionDatabaseProvider::db().handle();
        // With no open bank the answer is an empty map rather than an error, so initCategory goes
        // on and leaves the categories' totals as they were.
        if (!db)
            co_return out;
        auto totals = QuestionQueries::getTotalWithCategoryIdsGroupByBelong(*db, categoryIds);
        for (qint64 id : totals.keys()) {
            // The id comes from keys() of the same container, so the pointer is used without a
            // null check. The loop copies the result into plain std::map form, for example 7 ->
            // {0: 120, 2: 30}.
            const auto *byBelong = totals.find(id);
            std::map<int, qint64> m;
            for (int belong : byBelong->keys())
                m[belong] = byBelong->value(belong);
            out[id] = m;
        }
        co_return out;
    }

    qint64 versionBuildCode(const Json &versionRecord) const override
    {
        return QuestionVersionData::fromMap(versionRecord).buildCode;
    }

    QCoro::Task<bool> showUpdaterDialog(Json versionRecord) override
    {
        // The temporary built from the record lives until the whole co_await expression ends, so
        // it stays valid while the dialog is open.
        co_return co_await QuestionDialog::showQuestionUpdaterDialog(*OverlayManager::instance(),
                                                              QuestionVersionData::fromMap(versionRecord));
    }
};

class UserProgress final : public AccountProgress
{
public:
    QCoro::Task<void> openLegacyDatabase() override
    {
        // Called for its effect of opening the database; the result is not needed. Nothing is
        // awaited, so the co_return is what makes this a coroutine matching the interface.
        RecordDatabaseProvider::db().database();
        co_return;
    }
    // The caller does not look at the result: a failed sync is logged and the sign-in goes on.
    QCoro::Task<void> initSnapshot() override { co_await SnapshotSync::init(); }
    QCoro::Task<void> quitSnapshot() override
    {
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        co_return;
    }
    QCoro::Task<void> flushOutbox() override { co_await LocalRecordManager::instance().flush(); }
};

class ExamSetup final : public AccountSetup
{
public:
    QCoro::Task<void> initUserInstance() override { co_await UserProvider::instance().initUserInstance(); }
    QCoro::Task<void> initCloudOss() override { co_await CloudOss::instance().initInstance(); }
};

class OverlayEffects final : public AccountEffects
{
public:
    void toast(const QString &message) override { ToastManager::show(message); }
    void showLoading(const QString &message) override { LoadingManager::show(message); }
    void hideLoading() override { LoadingManager::hide(); }
    void replaceRoute(const QString &route) override { Navigator::instance()->replace(route); }
    void removeAllAndShow(const QString &route) override { Navigator::instance()->removeAllAndShow(route); }
};

// The sign-out's own result is dropped. If a request sent while signing out is itself answered
// with 401, the nested handleLogout returns at once because m_loggingOut is set.
QCoro::Task<void> onUnauthorized() { co_await AppController::instance()->handleLogout(); }

// Reads AppState on each call, so the function can be handed out as a resolver before anybody has
// signed in and still follows later sign-ins and sign-outs.
std::optional<qint64> signedInUser() { return AppState::instance().userId(); }
QString bundleIdText() { return AppState::instance().bundleId().value_or(QString()); }

// The signed-in account as the service client sees it: its bundle and user, the toast and the
// sign-out after a 401.
class AccountWebApiSession final : public WebApiSession
{
public:
    QString bundleId() const override { return bundleIdText(); }
    std::optional<qint64> userId() const override { return signedInUser(); }
    void toast(const QString &message) override { ToastManager::show(message); }
    QCoro::Task<void> signOut() override { co_await onUnauthorized(); }
};
} // namespace

AccountWiring AccountWiring::standard()
{
    // One session object is shared by the service client and the session member, so the lower
    // layers that receive it through installLayerHooks see the same account. The initialisers
    // follow the member order of AccountWiring.
    auto session = std::make_shared<AccountWebApiSession>();
    return AccountWiring{std::make_shared<WebApiClient>(session), std::make_shared<ProviderBank>(),
                         std::make_shared<UserProgress>(), std::make_shared<ExamSetup>(),
                         std::make_shared<OverlayEffects>(), session};
}

void AccountWiring::installLayerHooks(std::shared_ptr<WebApiSession> session)
{
    WebApi::setDefaultSession(std::move(session));

    QuestionDatabaseProvider::db().linkAccount(std::make_shared<AccountBankLink>());

    // Store operations that take no category work on the one shown by the tabs, else the first.
    ProgressContext progress = ProgressContext::current();
    // Only the category source is replaced. Starting from a copy of the current context keeps its
    // other members when it is installed again.
    progress.category = std::make_shared<AppStateCategorySource>();
    ProgressContext::install(std::move(progress));

    SnapshotDatabaseProvider::db().setUserIdResolver(signedInUser);
    SnapshotDatabaseProvider::db().setBundleIdResolver(bundleIdText);
    RecordDatabaseProvider::db().setUserIdResolver(signedInUser);
}
