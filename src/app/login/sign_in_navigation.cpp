#include "app/login/sign_in_navigation.h"

#include "core/nav/navigator.h"

void SignInNavigation::openHome() { Navigator::instance()->push(QStringLiteral("/")); }
