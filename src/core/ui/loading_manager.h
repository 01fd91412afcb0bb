#pragma once
// The loading overlay. show() blocks pointer input at once and shows the spinner only when the
// operation outlasts the delay; hide() ends all loading (one flag, not a count). Bracket long
// operations with a LoadingGuard so the overlay is hidden on every path out.
#include <QString>

class LoadingManager
{
public:
    static constexpr int defaultDelayMs = 200;
    static QString defaultText(); // "正在加载中\n请稍候…"
    // The dialog tag of the layer that catches pointer input during the delay.
    static QString maskTag();     // "loadingMask"

    // msg empty: the default text. Returns at once; the spinner appears after delayMs if no
    // hide() came meanwhile.
    static void show(const QString &msg = {}, int delayMs = defaultDelayMs);
    static void hide();
    static bool pending();
};

// Shows the loading overlay in its constructor and hides it in its destructor.
class LoadingGuard
{
public:
    explicit LoadingGuard(const QString &msg = {}, int delayMs = LoadingManager::defaultDelayMs);
    ~LoadingGuard();
    // Hides now instead of at the end of the scope.
    void release();

    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;

private:
    bool m_active = true;
};
