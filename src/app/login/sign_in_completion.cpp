#include "app/controllers/app_controller.h"
#include "app/login/login_handler.h"
#include "app/login/sign_in_navigation.h"
#include "core/net/webapi.h"
#include "core/preferences.h"

#include <QDebug>

namespace {

// The sign-in did not get as far as a signed-in user: nothing of it may stay behind.
QCoro::Task<void> forgetFailedSignIn(AppController *app)
{
    if (app->signedIn()) {
        co_await app->handleLogout(); // flushes, closes the snapshot, removes the token
        co_return;
    }
    app->prefs().remove(WebApi::tokenKey);
}

} // namespace

QCoro::Task<bool> signInCompletion(QString token, std::optional<QString> bundleId)
{
    AppController *app = AppController::instance();
    app->prefs().setString(WebApi::tokenKey, token);
    app->setBundleId(std::move(bundleId));
    bool loaded = false;
    try {
        loaded = co_await app->getUserInfo();
    } catch (const std::exception &e) {
        qDebug() << "Sign-in failed: " << e.what();
        loaded = false;
    }
    // The profile's exam may not be offered: then no user is held after the completion.
    if (loaded && app->signedIn()) {
        SignInNavigation::openHome();
        co_return true;
    }
    co_await forgetFailedSignIn(app);
    co_return false;
}
