/*
 * Reaches the home route through the shared navigator instance.
 */
#include "app/login/sign_in_navigation.h"

#include "core/nav/navigator.h"
#include "core/nav/route_names.h"

void SignInNavigation::openHome() { Navigator::instance()->push(RouteNames::home); }
