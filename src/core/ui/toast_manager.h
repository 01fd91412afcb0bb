#pragma once
// Short messages that go away by themselves: a pill in the middle of the window, 1.5 s,
// only the newest one shown, catching no input.
#include <QString>

class ToastManager
{
public:
    static void show(const QString &msg);
    // Toasts shown so far: a mark to tell afterwards whether a step showed one of its own.
    static int shownCount();
};
