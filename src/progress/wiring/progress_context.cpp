#include "progress/wiring/progress_context.h"

#include "bank/file/question_database_provider.h"
#include "core/models/app_state.h"
#include "core/preferences.h"

namespace {

ProgressContext &installedContext()
{
    static ProgressContext context;
    return context;
}

} // namespace

std::optional<qint64> AppStateCategorySource::currentCategoryId() const { return AppState::instance().resolveCategoryId(); }

QCoro::Task<BankHandle> ProviderBankSource::acquire() { co_return co_await QuestionDatabaseProvider::db().acquire(); }

QCoro::Task<Reply> WebApiSnapshotTransport::get(QString path, Json query)
{
    co_return co_await WebApi().getData(path, std::move(query));
}

QCoro::Task<Reply> WebApiSnapshotTransport::post(QString path, Json body, QList<WebFilePart> files)
{
    co_return co_await WebApi().postData(path, std::move(body), false, std::move(files));
}

QCoro::Task<Reply> WebApiSnapshotTransport::postStreamed(QString path, Json body, ReplyStream stream)
{
    co_return co_await WebApi().postStreamed(path, std::move(body), std::move(stream));
}

QCoro::Task<QByteArray> WebApiSnapshotTransport::download() { co_return co_await WebApi().downloadData(); }

QCoro::Task<Reply> SnapshotTransport::postStreamed(QString path, Json body, ReplyStream)
{
    co_return co_await post(std::move(path), std::move(body), {});
}

std::optional<qint64> ProgressContext::currentCategoryId() const
{
    return category ? category->currentCategoryId() : std::nullopt;
}

BankSource &ProgressContext::bankSource() const
{
    static ProviderBankSource provider;
    return bank ? *bank : provider;
}

SnapshotTransport &ProgressContext::snapshotTransport() const
{
    static WebApiSnapshotTransport service;
    return transport ? *transport : service;
}

Preferences &ProgressContext::preferenceStore() const { return preferences ? *preferences : Preferences::shared(); }

const ProgressContext &ProgressContext::current() { return installedContext(); }

void ProgressContext::install(ProgressContext context) { installedContext() = std::move(context); }
