#pragma once
// The object-storage settings; the client is only initialised, nothing stores or fetches objects.
#include <QCoro/QCoroTask>
#include <QString>

class CloudOss
{
public:
    static CloudOss &instance();

    QString endpoint() const { return m_endpoint; }
    QString bucket() const { return m_bucket; }
    // Secret values: never logged or shown.
    QString accessKeySecret() const { return m_accessKeySecret; }
    QString accessKeyId() const { return m_accessKeyId; }
    bool isInitialised() const { return m_initialised; }

    // Initialises the client with its defaults (none of the four settings is passed).
    QCoro::Task<void> initInstance();

private:
    CloudOss();
    QString m_endpoint, m_bucket, m_accessKeySecret, m_accessKeyId;
    bool m_initialised = false;
};
