#pragma once
// Opens web pages in the system browser; tests put a recorder in its place.
#include <QUrl>

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual void open(const QUrl &url) = 0;

    // The launcher in use: the system browser unless a test set another one.
    static UrlLauncher &current();
    // nullptr restores the system browser. The caller keeps ownership.
    static void setCurrent(UrlLauncher *launcher);
};

namespace LoginLinks {
// The privacy policy and the user agreement on the service host (HTTPS unless the service
// address was overridden for a local run).
QUrl privacyPolicyUrl();
QUrl userAgreementUrl();
} // namespace LoginLinks
