#include "core/net/app_config.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>

namespace {

// Deployment values: the production hosts below are this build's stand-ins and are set per
// deployment here, in this one file (or overridden at run time, see the header).
const char *const kServiceHost = "https://api.vorlanex.com";
const char *const kPartnerBaseUrl = "https://exam-keeper.plimb.com/";
const char *const kPartnerAppId = "plimb_vorlanex_pc";
const char *const kDefaultBundleId = "com.plimb.tiku.vorlanex";
const char *const kBankKeyPrefix = "qmrbk_";
const char *const kOssBucket = "oss-vorlanex-res";

QString withoutTrailingSlash(QString s)
{
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// The override in variable name when it is an acceptable URL, else an empty text.
QString override(const char *name)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty())
        return {};
    const QUrl url(value);
    if (!url.isValid() || url.host().isEmpty() || !AppConfig::isAllowedUrl(url)) {
        static bool warned = false;
        if (!warned)
            qWarning().noquote() << name << "ignored: only https, or http to 127.0.0.1, is accepted";
        warned = true;
        return {};
    }
    return value;
}

// Deployment values that may come from the environment; no built-in value.
QString deploymentValue(const char *name) { return qEnvironmentVariable(name); }

} // namespace

QString AppConfig::serviceHost()
{
    QString o = override("QUORVEL_SERVICE_URL");
    return withoutTrailingSlash(o.isEmpty() ? QString::fromLatin1(kServiceHost) : o);
}

QString AppConfig::serviceBaseUrl() { return serviceHost() + QStringLiteral("/api/"); }

QString AppConfig::partnerBaseUrl()
{
    QString o = override("QUORVEL_PARTNER_URL");
    return withoutTrailingSlash(o.isEmpty() ? QString::fromLatin1(kPartnerBaseUrl) : o) + QLatin1Char('/');
}

QString AppConfig::partnerAppId() { return QString::fromLatin1(kPartnerAppId); }
QString AppConfig::defaultBundleId() { return QString::fromLatin1(kDefaultBundleId); }
QString AppConfig::bankKeyPrefix() { return QString::fromLatin1(kBankKeyPrefix); }
QString AppConfig::ossEndpoint() { return deploymentValue("QUORVEL_OSS_ENDPOINT"); }
QString AppConfig::ossBucket() { return QString::fromLatin1(kOssBucket); }
QString AppConfig::ossAccessKeySecret() { return deploymentValue("QUORVEL_OSS_ACCESS_KEY_SECRET"); }
QString AppConfig::ossAccessKeyId() { return deploymentValue("QUORVEL_OSS_ACCESS_KEY_ID"); }

QString AppConfig::applicationId() { return QStringLiteral("com.dorvak.tiku.vorlanex"); }

QString AppConfig::appVersion()
{
    QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral("1.0.0") : v;
}

bool AppConfig::allowsPlainHttp(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

bool AppConfig::isAllowedUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") || allowsPlainHttp(url);
}

bool AppConfig::mayFetchFile(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return allowsPlainHttp(url) && allowsPlainHttp(QUrl(serviceHost()));
}

bool AppConfig::isOwnHost(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (!url.isValid() || host.isEmpty())
        return false;
    const QString service = QUrl(serviceHost()).host().toLower();
    if (service.isEmpty())
        return false;
    if (host == service)
        return true;
    const QString endpoint = ossEndpoint().trimmed().toLower();
    if (!endpoint.isEmpty()) {
        const QString endpointHost = endpoint.contains(QLatin1String("://")) ? QUrl(endpoint).host() : endpoint;
        if (host == ossBucket().toLower() + QLatin1Char('.') + endpointHost)
            return true;
    }
    // The service's domain: its host without the first label when that leaves two labels or
    // more (api.example.com: example.com), else the host itself. An address has no domain.
    if (!QHostAddress(service).isNull() || !service.contains(QLatin1Char('.')))
        return false;
    QString domain = service.mid(service.indexOf(QLatin1Char('.')) + 1);
    if (!domain.contains(QLatin1Char('.')))
        domain = service;
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}
