#include "core/ui/loading_manager.h"

#include "core/ui/overlay_manager.h"

#include <QTimer>

namespace {
bool g_pending = false;
}

QString LoadingManager::defaultText()
{
    return QStringLiteral("正在加载中\n请稍候…");
}

QString LoadingManager::maskTag()
{
    return QStringLiteral("loadingMask");
}

bool LoadingManager::pending()
{
    return g_pending;
}

void LoadingManager::show(const QString &msg, int delayMs)
{
    g_pending = true;
    OverlayManager *overlay = OverlayManager::instance();

    // The catch layer takes pointer input at once. It is not closed by a click: input stays
    // blocked until this show's delay has run out.
    DialogOptions options;
    options.maskColor = Qt::transparent;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.animate = false;
    // Nobody awaits the layer's result: the task runs detached until the layer closes.
    overlay->showDialog(maskTag(), QString(), {}, std::move(options));

    const QString text = msg.isEmpty() ? defaultText() : msg;
    QTimer::singleShot(std::max(0, delayMs), overlay, [overlay, text] {
        if (g_pending)
            overlay->showLoading(text);
        overlay->closeDialog(maskTag(), false);
    });
}

void LoadingManager::hide()
{
    g_pending = false;
    OverlayManager::instance()->hideLoading();
}

LoadingGuard::LoadingGuard(const QString &msg, int delayMs)
{
    LoadingManager::show(msg, delayMs);
}

LoadingGuard::~LoadingGuard()
{
    release();
}

void LoadingGuard::release()
{
    if (!m_active)
        return;
    m_active = false;
    LoadingManager::hide();
}
