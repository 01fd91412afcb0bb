/*
 * Runs the service side of a QR sign-in: getLoginQrcode() makes a login token and fetches its
 * picture, verifyLoginStatus() asks how that code stands, and handleQrcodeLogin() trades it for
 * the service's token and passes that to the completion. m_loginToken ties the steps together, so
 * the later two send nothing before the first has run. The handler must outlive a running call,
 * which uses its WebApi and completion.
 */
#include "app/login/login_handler.h"

#include "core/net/webapi.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"

#include <QDebug>
#include <QUuid>

// Calling an empty std::function throws, so the default is put in here and m_completion can be
// called without a check.
LoginHandler::LoginHandler(Completion completion)
    : m_completion(completion ? std::move(completion) : Completion(&signInCompletion))
{
}

// Defined here because the header only declares WebApi, and unique_ptr needs the whole type to
// delete it.
LoginHandler::~LoginHandler() = default;

WebApi &LoginHandler::api()
{
    if (!m_api)
        m_api = std::make_unique<WebApi>();
    return *m_api;
}

QCoro::Task<std::optional<QString>> LoginHandler::getLoginQrcode()
{
    // Replaced before the request goes out, so the former code is given up even when the request
    // fails.
    m_loginToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json query = Json::object();
    query["loginToken"] = json::s(*m_loginToken);
    const Reply reply = co_await api().getData(QStringLiteral("qmr_login_qrcode"), std::move(query));
    if (reply.code != 0 || !reply.data.is_string())
        co_return std::nullopt;
    co_return json::q(reply.data.get<std::string>());
}

QCoro::Task<std::optional<int>> LoginHandler::verifyLoginStatus()
{
    if (!m_loginToken)
        co_return std::nullopt;
    Json query = Json::object();
    query["loginToken"] = json::s(*m_loginToken);
    const Reply reply = co_await api().getData(QStringLiteral("qmr_login_qrcode_status"), std::move(query));
    if (reply.code != 0)
        co_return std::nullopt;
    // None, or something that is no status (a number beyond int's range among them): the code
    // is treated as no longer usable.
    co_return json::exactInt(reply.data);
}

QCoro::Task<bool> LoginHandler::handleQrcodeLogin()
{
    if (!m_loginToken)
        co_return false;
    Json query = Json::object();
    query["loginToken"] = json::s(*m_loginToken);
    const Reply reply = co_await api().getData(QStringLiteral("qmr_login_qrcode_handler"), std::move(query));
    if (reply.code != 0) {
        ToastManager::show(reply.msg.isEmpty() ? QStringLiteral("登录失败，请重新扫码") : reply.msg);
        co_return false;
    }
    const Json *token = json::find(reply.data, "token");
    if (!token || !token->is_string() || token->get<std::string>().empty()) {
        qDebug() << "Sign-in failed: the confirmation carried no token";
        ToastManager::show(QStringLiteral("登录失败，请重新扫码登录"));
        co_return false;
    }
    std::optional<QString> bundleId;
    // A bundle id that is missing or no string does not fail the sign-in; the completion gets
    // none.
    if (const Json *b = json::find(reply.data, "bundleId"); b && b->is_string())
        bundleId = json::q(b->get<std::string>());

    bool signedIn = false;
    const int toastsBefore = ToastManager::shownCount();
    {
        // The guard ends with this block, before the failure toast below is shown.
        LoadingGuard loading(QStringLiteral("登录中..."));
        try {
            signedIn = co_await m_completion(json::q(token->get<std::string>()), bundleId);
        } catch (const std::exception &e) {
            qDebug() << "Sign-in failed: " << e.what();
            signedIn = false;
        }
    }
    // A completion that told the user why it failed keeps its message readable; the general
    // one is for a failure that said nothing.
    if (!signedIn && ToastManager::shownCount() == toastsBefore)
        ToastManager::show(QStringLiteral("登录失败，请重新扫码登录"));
    co_return signedIn;
}
