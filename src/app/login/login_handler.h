#pragma once
// The service side of the QR-code sign-in: asks for a code, polls its status and, once the
// code was confirmed on the phone, fetches the token and completes the sign-in.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class WebApi;

class LoginHandler
{
public:
    // Completes a confirmed sign-in with the service's token and bundle id (none when the
    // reply has none); true when a user is signed in afterwards.
    using Completion = std::function<QCoro::Task<bool>(QString token, std::optional<QString> bundleId)>;

    // Without a completion the application's own one is used (signInCompletion()).
    explicit LoginHandler(Completion completion = {});
    virtual ~LoginHandler();

    // The login token of the code shown now (a version-4 UUID), none before the first code.
    std::optional<QString> loginToken() const { return m_loginToken; }

    // A new login token, then "qmr_login_qrcode": the Base64 text of the QR image, or none.
    virtual QCoro::Task<std::optional<QString>> getLoginQrcode();
    // "qmr_login_qrcode_status": 1 confirmed, another number not yet, none when the code is
    // no longer usable or the request failed (and without a login token, nothing is sent).
    virtual QCoro::Task<std::optional<int>> verifyLoginStatus();
    // "qmr_login_qrcode_handler" and the sign-in completion under the loading overlay
    // "登录中...". False (after a toast) when the service refuses or the sign-in fails.
    virtual QCoro::Task<bool> handleQrcodeLogin();

protected:
    std::optional<QString> m_loginToken;

private:
    WebApi &api();
    Completion m_completion;
    std::unique_ptr<WebApi> m_api;
};

// The application's sign-in completion: stores the token as "apiToken", sets the bundle id,
// loads the profile and what follows it (AppController::getUserInfo) and opens "/".
// A failed load forgets the half-signed-in user and the token and answers false.
QCoro::Task<bool> signInCompletion(QString token, std::optional<QString> bundleId);
