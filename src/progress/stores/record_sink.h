#pragma once
// Where the stores queue their change records: the outbox by default (ProgressContext::records).
// Tests wire a double that stands in for the queue only: submit() applies a record to the snapshot in either case.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class RecordSink
{
public:
    virtual ~RecordSink() = default;
    // Queues one change record; returns at once. The outbox applies it to the snapshot as it
    // queues it; a double only keeps it.
    virtual void addRecord(Json properties, const QString &type) = 0;
    // Sends what is queued; completes when the send has answered.
    virtual QCoro::Task<void> flush() = 0;

    // Applies one change record to the signed-in user's snapshot, once, and queues it. False
    // (nothing queued) when the snapshot refuses it as malformed.
    static bool submit(Json properties, const QString &type);

    // The sink in use: the context's, else the outbox (LocalRecordManager).
    static RecordSink &current();
};
