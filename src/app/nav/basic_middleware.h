#pragma once
// The sign-in guard of the home route: with a signed-in user the navigation proceeds,
// otherwise it goes to the sign-in page.
#include "core/nav/route_names.h"

#include <QString>
#include <functional>
#include <optional>

class BasicMiddleware
{
public:
    static inline const QString loginRoute = RouteNames::login;

    // signedIn tells whether a user is held (AppController.userInfo).
    explicit BasicMiddleware(std::function<bool()> signedIn) : m_signedIn(std::move(signedIn)) {}

    // nullopt: proceed; else the route to go to instead.
    std::optional<QString> redirect(const QString &route) const
    {
        if (m_signedIn && m_signedIn())
            return std::nullopt;
        if (route == loginRoute)
            return std::nullopt;
        return loginRoute;
    }

    // Installs the guard on the application's navigator, reading AppController.userInfo.
    static void install();
    // Installs the page resolver: the route's view under qrc:/Quorvel/pages/, or the
    // placeholder page while that view is not built.
    static void installPageResolver();

private:
    std::function<bool()> m_signedIn;
};
