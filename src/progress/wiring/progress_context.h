#pragma once
// What the progress stores, the snapshot service, the outbox and the snapshot sync take from
// outside: the clock that stamps and waits, the category a store works on when the caller names
// none, the question bank the stores join with, the service the sync talks to and the store of
// the sync times. Start-up builds one context with the real ones and installs it; a test builds
// its own with fakes (tests/support/progress_wiring.h). A part left empty reads as the real one.
#include "bank/file/bank_handle.h"
#include "core/json.h"
#include "core/net/webapi.h"
#include "core/reply.h"
#include "core/util/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class Preferences;
class RecordSink;

// The category a store reads or writes when the caller names none (the tab bar's category,
// else the exam's first).
class CategorySource
{
public:
    virtual ~CategorySource() = default;
    virtual std::optional<qint64> currentCategoryId() const = 0;
};

// The category the tab bar shows, else the exam's first (AppState).
class AppStateCategorySource : public CategorySource
{
public:
    std::optional<qint64> currentCategoryId() const override;
};

// The question bank of the current exam.
class BankSource
{
public:
    virtual ~BankSource() = default;
    // A handle on the open bank; an empty one when there is none.
    virtual QCoro::Task<BankHandle> acquire() = 0;
};

// The bank the question bank provider holds open.
class ProviderBankSource : public BankSource
{
public:
    QCoro::Task<BankHandle> acquire() override;
};

// The service requests of the snapshot sync: answers a reply and never throws.
class SnapshotTransport
{
public:
    virtual ~SnapshotTransport() = default;
    virtual QCoro::Task<Reply> get(QString path, Json query) = 0;
    virtual QCoro::Task<Reply> post(QString path, Json body, QList<WebFilePart> files) = 0;
    // A post whose reply hands the elements of the arrays under stream.path to stream.element
    // while it is decoded. This one posts and leaves the reply whole: the caller takes what did
    // not stream from the reply.
    virtual QCoro::Task<Reply> postStreamed(QString path, Json body, ReplyStream stream);
    // The snapshot file the service last stored for the user.
    virtual QCoro::Task<QByteArray> download() = 0;
};

// The service client (WebApi).
class WebApiSnapshotTransport : public SnapshotTransport
{
public:
    // On the service client's default session.
    WebApiSnapshotTransport() = default;
    // Requests for session (null: nobody signed in).
    explicit WebApiSnapshotTransport(std::shared_ptr<WebApiSession> session) : m_api(std::move(session)) {}

    QCoro::Task<Reply> get(QString path, Json query) override;
    QCoro::Task<Reply> post(QString path, Json body, QList<WebFilePart> files) override;
    QCoro::Task<Reply> postStreamed(QString path, Json body, ReplyStream stream) override;
    QCoro::Task<QByteArray> download() override;

private:
    WebApi m_api;
};

struct ProgressContext
{
    // Stamps of records and runs, "today", sync times; null: the system clock.
    std::shared_ptr<const Clock> clock;
    // Null: no current category.
    std::shared_ptr<const CategorySource> category;
    // Null: the question bank provider.
    std::shared_ptr<BankSource> bank;
    // The service requests of the sync and the outbox; null: the service client on its default
    // session.
    std::shared_ptr<SnapshotTransport> transport;
    // Where the stores queue their change records; null: the outbox.
    RecordSink *records = nullptr;
    // The store of the sync times; null: Preferences::shared().
    Preferences *preferences = nullptr;
    // How long a snapshot read waits before it tries a busy database again.
    std::chrono::milliseconds snapshotRetryDelay{50};
    // What the service's clock is ahead of this one (DateTimeExtension::toServerTime).
    qint64 serverOffsetMs = 0;

    const Clock &clockOrSystem() const { return Clock::orSystem(clock); }
    std::optional<qint64> currentCategoryId() const;
    BankSource &bankSource() const;
    SnapshotTransport &snapshotTransport() const;
    Preferences &preferenceStore() const;

    // The context in use; an empty one until start-up (or a test) installs another.
    static const ProgressContext &current();
    static void install(ProgressContext context);
};
