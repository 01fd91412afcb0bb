#pragma once
// The object-storage settings; the client is only initialised, nothing stores or fetches objects.
#include <QCoro/QCoroTask>
#include <QString>

class CloudOss
{
public:
    static CloudOss &instance();

    // Initialises the client with its defaults (none of the four settings is passed).
    QCoro::Task<void> initInstance();

private:
    CloudOss();
    // The two keys are secret values: never logged or shown.
    QString m_endpoint, m_bucket, m_accessKeySecret, m_accessKeyId;
    bool m_initialised = false;
};
