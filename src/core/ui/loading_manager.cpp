#include "core/ui/loading_manager.h"

#include "core/ui/overlay_manager.h"

#include <QTimer>
#include <algorithm>
#include <vector>

namespace {
struct Show
{
    int number;
    QString text;
};
std::vector<Show> &shows()
{
    static std::vector<Show> s;
    return s;
}
int g_nextShow = 1;

bool isUp(int number)
{
    const auto &s = shows();
    return std::any_of(s.begin(), s.end(), [number](const Show &x) { return x.number == number; });
}

// After a show ended: the overlay goes when none is left, else shows the newest one's text.
void refresh()
{
    OverlayManager *overlay = OverlayManager::instance();
    if (shows().empty())
        overlay->hideLoading();
    else if (overlay->loadingVisible())
        overlay->showLoading(shows().back().text);
}
} // namespace

QString LoadingManager::defaultText()
{
    return QStringLiteral("正在加载中\n请稍候…");
}

QString LoadingManager::maskTag()
{
    return QStringLiteral("loadingMask");
}

int LoadingManager::depth()
{
    return int(shows().size());
}

int LoadingManager::show(const QString &msg, int delayMs)
{
    const int number = g_nextShow++;
    const QString text = msg.isEmpty() ? defaultText() : msg;
    shows().push_back({number, text});
    OverlayManager *overlay = OverlayManager::instance();

    // The catch layer takes pointer input at once. It is not closed by a click: input stays
    // blocked until this show's delay has run out.
    DialogOptions options;
    options.maskColor = Qt::transparent;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.animate = false;
    // Left unawaited on purpose: the task only waits for the layer to close, throws nothing, and has no toast to show.
    overlay->showDialog(maskTag(), QString(), {}, std::move(options));
    const int mask = overlay->newestDialogId(maskTag());

    QTimer::singleShot(std::max(0, delayMs), overlay, [overlay, number, mask] {
        if (isUp(number))
            overlay->showLoading(shows().back().text);
        // This show's own catcher, never a later show's.
        overlay->closeDialogById(mask, false);
    });
    return number;
}

void LoadingManager::hide()
{
    if (shows().empty())
        return;
    shows().pop_back();
    refresh();
}

void LoadingManager::hide(int show)
{
    auto &s = shows();
    const auto it = std::find_if(s.begin(), s.end(), [show](const Show &x) { return x.number == show; });
    if (it == s.end())
        return;
    s.erase(it);
    refresh();
}

void LoadingManager::reset()
{
    shows().clear();
    OverlayManager::instance()->hideLoading();
}

LoadingGuard::LoadingGuard(const QString &msg, int delayMs) : m_show(LoadingManager::show(msg, delayMs)) {}

LoadingGuard::~LoadingGuard()
{
    release();
}

void LoadingGuard::release()
{
    if (!m_active)
        return;
    m_active = false;
    LoadingManager::hide(m_show);
}
