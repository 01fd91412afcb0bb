#include "app/login/sign_in_navigation.h"

void SignInNavigation::openHome()
{
}
