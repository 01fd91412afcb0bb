/*
 * Finds the outside parts of the progress code each time one is asked for. A part set in the
 * context wins; an unset bank, transport or preference store falls back to a shared default, and
 * an unset category answers none. One context serves the process, and install() overwrites it in
 * place, so a reference from current() reads the new parts afterwards.
 */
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
    return m_api.getData(path, std::move(query));
}

QCoro::Task<Reply> WebApiSnapshotTransport::post(QString path, Json body, QList<WebFilePart> files)
{
    return m_api.postData(path, std::move(body), false, std::move(files));
}

QCoro::Task<Reply> WebApiSnapshotTransport::postStreamed(QString path, Json body, ReplyStream stream)
{
    return m_api.postStreamed(path, std::move(body), std::move(stream));
}

QCoro::Task<QByteArray> WebApiSnapshotTransport::download() { return m_api.downloadData(); }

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

// The assignment releases the old context's shared parts, so a reference from bankSource() or
// snapshotTransport() must not be kept across an install.
void ProgressContext::install(ProgressContext context) { installedContext() = std::move(context); }
