#pragma once
// Opens web pages in the system browser; tests put a recorder in the page context in its place.
#include <QUrl>
#include <memory>

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual void open(const QUrl &url) = 0;

    // The system browser.
    static std::shared_ptr<UrlLauncher> desktop();
};

namespace LoginLinks {
// The privacy policy and the user agreement on the service host (HTTPS unless the service
// address was overridden for a local run).
QUrl privacyPolicyUrl();
QUrl userAgreementUrl();
} // namespace LoginLinks
