/*
 * Supplies a sign-in completion that ignores its arguments and returns false.
 */
#include "app/login/login_handler.h"
QCoro::Task<bool> signInCompletion(QString, std::optional<QString>) { co_return false; }
