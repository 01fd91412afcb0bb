/*
 * Chooses where change records go. Without a double in the context they pass straight to the local
 * record manager; with one, the manager applies each record to the snapshot first and the double
 * then stands in for the queue.
 */
#include "progress/stores/record_sink.h"

#include "progress/sync/local_record_manager.h"
#include "progress/wiring/progress_context.h"

namespace {
class OutboxSink final : public RecordSink
{
public:
    bool addRecord(Json properties, const QString &type) override
    {
        return LocalRecordManager::instance().addRecord(std::move(properties), type);
    }
    QCoro::Task<void> flush() override { co_await LocalRecordManager::instance().flush(); }
};

// The snapshot takes the record first; the double keeps it only when the snapshot did.
class SnapshotThenDouble final : public RecordSink
{
public:
    RecordSink *inner = nullptr;
    bool addRecord(Json properties, const QString &type) override
    {
        // The properties are copied here because the double still needs them after the snapshot
        // has answered.
        const TrackSummary sum = LocalRecordManager::instance().applyNow(
            Json::array({Json{{"type", json::s(type)}, {"properties", properties}}}));
        if (sum.skipped > 0)
            return false;
        return inner->addRecord(std::move(properties), type);
    }
    QCoro::Task<void> flush() override { return inner->flush(); }
};
} // namespace

RecordSink &RecordSink::current()
{
    static OutboxSink outbox;
    static SnapshotThenDouble wrapped;
    RecordSink *sink = ProgressContext::current().records;
    if (!sink)
        return outbox;
    // The wrapper is one shared object, so its target is set anew on each call that finds a
    // double.
    wrapped.inner = sink;
    return wrapped;
}
