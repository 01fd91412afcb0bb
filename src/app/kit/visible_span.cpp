#include "app/kit/visible_span.h"

#include <QQuickWindow>
#include <algorithm>

VisibleSpan::VisibleSpan(QObject *parent) : QObject(parent) {}

void VisibleSpan::setTarget(QQuickItem *item)
{
    if (m_target == item)
        return;
    disconnect(m_windowChange);
    disconnect(m_height);
    m_target = item;
    if (m_target) {
        m_windowChange = connect(m_target, &QQuickItem::windowChanged, this, &VisibleSpan::watchWindow);
        m_height = connect(m_target, &QQuickItem::heightChanged, this, &VisibleSpan::update);
    }
    watchWindow(m_target ? m_target->window() : nullptr);
    emit targetChanged();
}

void VisibleSpan::setMargin(qreal margin)
{
    margin = std::max<qreal>(0, margin);
    if (margin == m_margin)
        return;
    m_margin = margin;
    emit marginChanged();
    update();
}

std::pair<qreal, qreal> VisibleSpan::spanOf(const QQuickItem *item, qreal margin)
{
    if (!item || item->height() <= 0)
        return {0, 0};
    QRectF visible = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->clip())
            continue;
        visible = visible.intersected(p->mapRectToScene(QRectF(0, 0, p->width(), p->height())));
    }
    if (const QQuickWindow *w = item->window())
        visible = visible.intersected(QRectF(0, 0, w->width(), w->height()));
    if (visible.isEmpty())
        return {0, 0};
    const QRectF local = item->mapRectFromScene(visible);
    const qreal top = std::clamp(local.top() - margin, 0.0, item->height());
    const qreal bottom = std::clamp(local.bottom() + margin, top, item->height());
    return {top, bottom};
}

void VisibleSpan::update()
{
    const auto [top, bottom] = spanOf(m_target, m_margin);
    if (qFuzzyCompare(1 + top, 1 + m_top) && qFuzzyCompare(1 + bottom, 1 + m_bottom))
        return;
    m_top = top;
    m_bottom = bottom;
    emit spanChanged();
}

void VisibleSpan::watchWindow(QQuickWindow *window)
{
    if (m_window != window) {
        disconnect(m_frame);
        m_window = window;
        if (m_window)
            m_frame = connect(m_window, &QQuickWindow::afterAnimating, this, &VisibleSpan::update);
    }
    update();
}
