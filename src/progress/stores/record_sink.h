#pragma once
// Where change records go: the outbox by default (ProgressContext::records may name a double
// for tests). One verb adds a record and says whether it was taken.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class RecordSink
{
public:
    virtual ~RecordSink() = default;
    // Applies one change record to the signed-in user's snapshot, once, and queues it; returns
    // at once. False (nothing applied or queued) when the snapshot refuses it as malformed.
    virtual bool addRecord(Json properties, const QString &type) = 0;
    // Sends what is queued; completes when the send has answered.
    virtual QCoro::Task<void> flush() = 0;

    // The sink of the stores: the outbox, or the context's double behind the snapshot (the
    // snapshot takes each record as it would from the outbox, the double keeps it in place of
    // the queue).
    static RecordSink &current();
};
