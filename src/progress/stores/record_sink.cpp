#include "progress/stores/record_sink.h"

#include "progress/sync/local_record_manager.h"
#include "progress/wiring/progress_context.h"

namespace {
class OutboxSink final : public RecordSink
{
public:
    void addRecord(Json properties, const QString &type) override
    {
        LocalRecordManager::instance().addRecord(std::move(properties), type);
    }
    QCoro::Task<void> flush() override { co_await LocalRecordManager::instance().flush(); }
};

RecordSink *contextSink() { return ProgressContext::current().records; }
} // namespace

RecordSink &RecordSink::current()
{
    static OutboxSink outbox;
    return contextSink() ? *contextSink() : outbox;
}

bool RecordSink::submit(Json properties, const QString &type)
{
    auto &outbox = LocalRecordManager::instance();
    RecordSink *sink = contextSink();
    if (!sink)
        return outbox.addRecord(std::move(properties), type);
    // A double keeps the records instead of the queue; the snapshot gets them as it would.
    const TrackSummary sum = outbox.applyNow(Json::array({Json{{"type", json::s(type)}, {"properties", properties}}}));
    if (sum.skipped > 0)
        return false;
    sink->addRecord(std::move(properties), type);
    return true;
}
