/*
 * Recomputes once per frame whether the target is still visible through its clipping ancestors. A
 * new target or a change of its window goes through watchWindow(), which moves the frame
 * connection to the current window, and check() emits only when the answer differs. Frames are
 * followed only under the software renderer.
 */
#include "app/kit/clip_watch.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

ClipWatch::ClipWatch(QObject *parent)
    : QObject(parent)
{
}

void ClipWatch::setTarget(QQuickItem *item)
{
    if (m_target == item)
        return;
    if (m_target)
        disconnect(m_windowChange);
    m_target = item;
    if (m_target)
        m_windowChange = connect(m_target, &QQuickItem::windowChanged, this, &ClipWatch::watchWindow);
    watchWindow(m_target ? m_target->window() : nullptr);
    emit targetChanged();
}

bool ClipWatch::insideClips(const QQuickItem *item)
{
    QRectF visible = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->clip())
            continue;
        // The visible box shrinks from ancestor to ancestor, so two clips that each meet the item
        // but not one another give false.
        visible = visible.intersected(p->mapRectToScene(QRectF(0, 0, p->width(), p->height())));
        if (visible.isEmpty())
            return false;
    }
    return true;
}

void ClipWatch::watchWindow(QQuickWindow *window)
{
    if (m_window != window) {
        disconnect(m_frame);
        m_window = window;
        // Other renderers clip paths like any other item: nothing to watch there.
        if (m_window && m_window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            m_frame = connect(m_window, &QQuickWindow::afterAnimating, this, &ClipWatch::check);
    }
    check();
}

void ClipWatch::check()
{
    const bool inside = !m_target || !m_window
                        || m_window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software
                        || insideClips(m_target);
    if (inside == m_inside)
        return;
    m_inside = inside;
    emit insideChanged();
}
