#pragma once
// Where the stores queue the change records they have applied: the outbox by default.
// Tests install a double.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class RecordSink
{
public:
    virtual ~RecordSink() = default;
    // Queues one change record; returns at once.
    virtual void addRecord(Json properties, const QString &type) = 0;
    // Sends what is queued; completes when the send has answered.
    virtual QCoro::Task<void> flush() = 0;

    // The sink in use: the installed one, else the outbox (LocalRecordManager).
    static RecordSink &current();
    // nullptr puts the outbox back.
    static void install(RecordSink *sink);
};
