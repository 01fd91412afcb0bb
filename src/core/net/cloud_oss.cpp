/*
 * Copies the object-storage settings from AppConfig once, on the first instance() call;
 * initialising afterwards only sets a flag.
 */
#include "core/net/cloud_oss.h"

#include "core/net/app_config.h"

CloudOss &CloudOss::instance()
{
    static CloudOss c;
    return c;
}

CloudOss::CloudOss()
    : m_endpoint(AppConfig::ossEndpoint()), m_bucket(AppConfig::ossBucket()),
      m_accessKeySecret(AppConfig::ossAccessKeySecret()), m_accessKeyId(AppConfig::ossAccessKeyId())
{
}

QCoro::Task<void> CloudOss::initInstance()
{
    // Nothing is awaited here, so the flag is set before the caller gets the task.
    m_initialised = true;
    co_return;
}
