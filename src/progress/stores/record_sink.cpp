#include "progress/stores/record_sink.h"

#include "progress/sync/local_record_manager.h"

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

RecordSink *&installed()
{
    static RecordSink *sink = nullptr;
    return sink;
}
} // namespace

RecordSink &RecordSink::current()
{
    static OutboxSink outbox;
    return installed() ? *installed() : outbox;
}

void RecordSink::install(RecordSink *sink) { installed() = sink; }
