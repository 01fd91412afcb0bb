#pragma once
// Do-nothing collaborators of the account flows, as bases for test doubles: each answers empty
// results and changes nothing; a test subclasses the one it watches and overrides only what it
// looks at.
#include "app/controllers/account_services.h"
#include "core/models/model_parse.h"

namespace fakes {

// Every request fails as the transport would (-2), without sending anything.
class InertServiceClient : public AccountServiceClient
{
public:
    QCoro::Task<Reply> getData(QString, Json, QString) override { co_return Reply::failure(-2, QStringLiteral("no service")); }
    QCoro::Task<Reply> postData(QString, Json) override { co_return Reply::failure(-2, QStringLiteral("no service")); }
};

// No bank: nothing opens, no totals, the dialog is never shown; a version record's build number
// is its strict integer "buildCode".
class InertBank : public AccountBank
{
public:
    QCoro::Task<void> openQuestionBank() override { co_return; }
    QCoro::Task<Totals> totalsByBelong(QList<qint64>) override { co_return Totals{}; }
    qint64 versionBuildCode(const Json &record) const override { return modelparse::strictInt(record, "buildCode"); }
    QCoro::Task<bool> showUpdaterDialog(Json) override { co_return false; }
};

class InertProgress : public AccountProgress
{
public:
    QCoro::Task<void> openLegacyDatabase() override { co_return; }
    QCoro::Task<void> initSnapshot() override { co_return; }
    QCoro::Task<void> quitSnapshot() override { co_return; }
    QCoro::Task<void> flushOutbox() override { co_return; }
};

class InertSetup : public AccountSetup
{
public:
    QCoro::Task<void> initUserInstance() override { co_return; }
    QCoro::Task<void> initCloudOss() override { co_return; }
};

class InertEffects : public AccountEffects
{
public:
    void toast(const QString &) override {}
    void showLoading(const QString &) override {}
    void hideLoading() override {}
    void replaceRoute(const QString &) override {}
    void removeAllAndShow(const QString &) override {}
};

// A wiring of do-nothing collaborators; a test puts its own in place of those it watches.
inline AccountWiring inertAccount()
{
    return AccountWiring{std::make_shared<InertServiceClient>(), std::make_shared<InertBank>(),
                         std::make_shared<InertProgress>(), std::make_shared<InertSetup>(),
                         std::make_shared<InertEffects>()};
}

} // namespace fakes
