/*
 * Hands pages to the desktop's URL handler and builds the legal links from the configured service
 * host.
 */
#include "app/login/url_launcher.h"

#include "core/net/app_config.h"

#include <QDesktopServices>

namespace {

class DesktopUrlLauncher final : public UrlLauncher
{
public:
    void open(const QUrl &url) override { QDesktopServices::openUrl(url); } // its answer is not used
};

QUrl onServiceHost(const QString &path)
{
    // Scheme, host and port are kept from the configured address; only what follows them is
    // replaced.
    QUrl url(AppConfig::serviceHost());
    url.setPath(path);
    // A null string removes the query together with its question mark.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

std::shared_ptr<UrlLauncher> UrlLauncher::desktop() { return std::make_shared<DesktopUrlLauncher>(); }

QUrl LoginLinks::privacyPolicyUrl() { return onServiceHost(QStringLiteral("/qmr_privacy/")); }
QUrl LoginLinks::userAgreementUrl() { return onServiceHost(QStringLiteral("/qmr_agreement/")); }
