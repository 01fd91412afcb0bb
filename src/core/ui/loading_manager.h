#pragma once
// The loading overlay. show() blocks pointer input at once and shows the spinner only when the
// operation outlasts the delay. Shows nest: the overlay stays up until every show has been
// hidden, and shows the text of the newest one still up. Each show's input catcher closes when
// that show's own delay ends. Bracket long operations with a LoadingGuard so the overlay is
// hidden on every path out.
#include <QString>

class LoadingManager
{
public:
    static constexpr int defaultDelayMs = 200;
    static QString defaultText(); // "正在加载中\n请稍候…"
    // The dialog tag of the layer that catches pointer input during the delay.
    static QString maskTag();     // "loadingMask"

    // msg empty: the default text. Returns at once, with the show's number for hide(int); the
    // spinner appears after delayMs if this show has not been hidden meanwhile.
    static int show(const QString &msg = {}, int delayMs = defaultDelayMs);
    // Ends the newest show still up (nothing when none is).
    static void hide();
    // Ends that show.
    static void hide(int show);
    // Shows still up.
    static int depth();
    static bool pending() { return depth() > 0; }
    // Ends every show (sign-out, tests).
    static void reset();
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
    int m_show = 0;
};
