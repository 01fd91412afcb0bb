#include "app/controllers/account_services.h"

#include "core/models/model_parse.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"

#include <QDebug>

namespace {
QCoro::Task<void> nothing() { co_return; }
QCoro::Task<AccountServices::Totals> noTotals(QList<qint64>) { co_return AccountServices::Totals{}; }
QCoro::Task<bool> noDialog(Json) { co_return false; }
QCoro::Task<Reply> noService(QString, Json, QString) { co_return Reply::failure(-2, QStringLiteral("no service")); }
QCoro::Task<Reply> noPost(QString, Json) { co_return Reply::failure(-2, QStringLiteral("no service")); }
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
    s.toast = [](const QString &msg) { ToastManager::show(msg); };
    s.showLoading = [](const QString &msg) { LoadingManager::show(msg); };
    s.hideLoading = [] { LoadingManager::hide(); };
    return s;
}
