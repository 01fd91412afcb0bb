#pragma once
// Where the sign-in page goes once a user is signed in.
namespace SignInNavigation {
// Pushes the home route "/" on top of the sign-in page.
void openHome();
} // namespace SignInNavigation
