// The one place where the account flows meet the real subsystems.
#include "app/controllers/account_services.h"

#include "app/controllers/app_controller.h"
#include "app/controllers/exam_controller.h"
#include "bank/file/question_database_provider.h"
#include "bank/file/question_version_data.h"
#include "bank/query/question_queries.h"
#include "core/account/user_provider.h"
#include "core/models/app_state.h"
#include "core/models/model_parse.h"
#include "core/nav/navigator.h"
#include "core/net/cloud_oss.h"
#include "core/net/webapi.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "practice/dialogs/question_dialog.h"
#include "progress/legacy/record_database_provider.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/stores/paper_database.h"
#include "progress/sync/local_record_manager.h"
#include "progress/sync/snapshot_sync.h"
#include "progress/wiring/progress_context.h"

#include <QDebug>

namespace {
QCoro::Task<void> nothing() { co_return; }
QCoro::Task<AccountServices::Totals> noTotals(QList<qint64>) { co_return AccountServices::Totals{}; }
QCoro::Task<bool> noDialog(Json) { co_return false; }
QCoro::Task<Reply> noService(QString, Json, QString) { co_return Reply::failure(-2, QStringLiteral("no service")); }
QCoro::Task<Reply> noPost(QString, Json) { co_return Reply::failure(-2, QStringLiteral("no service")); }

QCoro::Task<Reply> webGet(QString path, Json query, QString type)
{
    WebApi api;
    co_return co_await api.getData(path, std::move(query), type);
}

QCoro::Task<Reply> webPost(QString path, Json body)
{
    WebApi api;
    co_return co_await api.postData(path, std::move(body));
}

QCoro::Task<void> openBank() { co_await QuestionDatabaseProvider::db().getDatabaseInstance(); }

QCoro::Task<AccountServices::Totals> bankTotals(QList<qint64> categoryIds)
{
    AccountServices::Totals out;
    const BankHandle db = QuestionDatabaseProvider::db().handle();
    if (!db)
        co_return out;
    auto totals = QuestionQueries::getTotalWithCategoryIdsGroupByBelong(*db, categoryIds);
    for (qint64 id : totals.keys()) {
        const auto *byBelong = totals.find(id);
        std::map<int, qint64> m;
        for (int belong : byBelong->keys())
            m[belong] = byBelong->value(belong);
        out[id] = m;
    }
    co_return out;
}

QCoro::Task<void> openLegacy()
{
    RecordDatabaseProvider::db().database();
    co_return;
}

QCoro::Task<void> closeSnapshot()
{
    SnapshotDatabaseProvider::db().quitDatabaseInstance();
    co_return;
}

QCoro::Task<void> flushRecords() { co_await LocalRecordManager::instance().flush(); }

// The caller does not look at the result: a failed sync is logged and the sign-in goes on.
QCoro::Task<void> syncSnapshot() { co_await SnapshotSync::init(); }

QCoro::Task<void> resyncSnapshot() { co_await SnapshotSync::syncSnapshotFromOnline(); }

QCoro::Task<std::optional<QuestionVersionData>> fetchVersionRecord(qint64 examId)
{
    std::optional<Json> record = co_await ExamController::instance()->getExamGzFile(examId);
    if (!record)
        co_return std::nullopt;
    co_return QuestionVersionData::fromMap(*record);
}

QCoro::Task<bool> showUpdater(Json record)
{
    co_return co_await QuestionDialog::showQuestionUpdaterDialog(QuestionVersionData::fromMap(record));
}

QCoro::Task<void> initOss() { co_await CloudOss::instance().initInstance(); }

QCoro::Task<void> onUnauthorized() { co_await AppController::instance()->handleLogout(); }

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

AccountServices AccountServices::inert()
{
    AccountServices s;
    s.getData = noService;
    s.postData = noPost;
    s.versionBuildCode = [](const Json &record) { return modelparse::strictInt(record, "buildCode"); };
    s.openQuestionBank = nothing;
    s.totalsByBelong = noTotals;
    s.openLegacyDatabase = nothing;
    s.initSnapshot = nothing;
    s.quitSnapshot = nothing;
    s.flushOutbox = nothing;
    s.showUpdaterDialog = noDialog;
    s.initUserInstance = nothing;
    s.initCloudOss = nothing;
    s.toast = [](const QString &) {};
    s.showLoading = [](const QString &) {};
    s.hideLoading = [] {};
    s.replaceRoute = [](const QString &) {};
    s.removeAllAndShow = [](const QString &) {};
    return s;
}

AccountServices AccountServices::real()
{
    AccountServices s = inert();
    s.getData = webGet;
    s.postData = webPost;
    s.versionBuildCode = [](const Json &record) { return QuestionVersionData::fromMap(record).buildCode; };
    s.openQuestionBank = openBank;
    s.totalsByBelong = bankTotals;
    s.openLegacyDatabase = openLegacy;
    s.initSnapshot = syncSnapshot;
    s.quitSnapshot = closeSnapshot;
    s.flushOutbox = flushRecords;
    s.initUserInstance = []() -> QCoro::Task<void> { return UserProvider::instance().initUserInstance(); };
    s.toast = [](const QString &msg) { ToastManager::show(msg); };
    s.showLoading = [](const QString &msg) { LoadingManager::show(msg); };
    s.hideLoading = [] { LoadingManager::hide(); };
    s.showUpdaterDialog = showUpdater;
    s.initCloudOss = initOss;
    s.replaceRoute = [](const QString &route) { Navigator::instance()->replace(route); };
    s.removeAllAndShow = [](const QString &route) { Navigator::instance()->removeAllAndShow(route); };
    return s;
}

void AccountServices::installLayerHooks()
{
    WebApi::setSession(std::make_shared<AccountWebApiSession>());

    QuestionDatabaseProvider::Hooks &bank = QuestionDatabaseProvider::db().hooks();
    bank.userExamId = []() -> std::optional<qint64> {
        const auto &user = AppState::instance().userInfo();
        return user ? std::optional<qint64>(user->examId) : std::nullopt;
    };
    bank.initCategory = []() -> QCoro::Task<void> { return AppController::instance()->initCategory(); };
    bank.fetchVersionRecord = fetchVersionRecord;
    bank.resyncSnapshot = resyncSnapshot;
    bank.examCategoryIds = [](qint64 examId) -> std::optional<QList<qint64>> {
        for (const auto &exam : AppState::instance().currentList()) {
            if (exam.id != examId)
                continue;
            QList<qint64> ids;
            for (const auto &c : exam.cats)
                ids.append(c.id);
            return ids;
        }
        return std::nullopt;
    };

    bank.dropTopErrorRuns = [](qint64 categoryId) -> QCoro::Task<void> {
        return PaperDatabase::deleteWithType(categoryId);
    };

    // Store operations that take no category work on the one shown by the tabs, else the first.
    ProgressContext progress = ProgressContext::current();
    progress.category = std::make_shared<AppStateCategorySource>();
    ProgressContext::install(std::move(progress));

    SnapshotDatabaseProvider::db().setUserIdResolver(signedInUser);
    SnapshotDatabaseProvider::db().setBundleIdResolver(bundleIdText);
    RecordDatabaseProvider::db().setUserIdResolver(signedInUser);
}
