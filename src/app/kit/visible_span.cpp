#include "app/kit/visible_span.h"

#include <QMetaProperty>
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
        // Queued: the target's height may be bound to the view's content height, which placing
        // the view changes; placing it from within that binding would feed the binding itself.
        m_height = connect(m_target, &QQuickItem::heightChanged, this, &VisibleSpan::update, Qt::QueuedConnection);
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
    placeView();
}

void VisibleSpan::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    disconnect(m_origin);
    m_view = view;
    if (m_view) {
        // Flickable's originY is no property of QQuickItem: reached through its meta-object.
        const QMetaObject *meta = m_view->metaObject();
        const int origin = meta->indexOfProperty("originY");
        if (origin >= 0 && meta->property(origin).hasNotifySignal())
            m_origin = connect(m_view, meta->property(origin).notifySignal(), this,
                               metaObject()->method(metaObject()->indexOfMethod("placeView()")));
    }
    emit viewChanged();
    placeView();
}

void VisibleSpan::placeView()
{
    if (!m_view)
        return;
    // Moving the view makes and removes rows, which moves its origin (an estimate from the rows
    // it has made) and calls in here again: that is taken as another round of the loop below.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    m_view->setY(m_top);
    m_view->setHeight(std::max<qreal>(1, m_bottom - m_top));
    // Where the rows on screen stay where they are: scrolled as far as the span has moved.
    const qreal kept = m_view->property("contentY").toReal() + (m_top - m_placedTop);
    QList<qreal> tried;
    for (int round = 0; round < 8; ++round) {
        m_placeAgain = false;
        const qreal contentY = m_view->property("originY").toReal() + m_top;
        const auto same = [contentY](qreal y) { return qAbs(y - contentY) < 0.5; };
        if (same(m_view->property("contentY").toReal()))
            break;
        if (std::any_of(tried.cbegin(), tried.cend(), same) || round == 7) {
            // Each place moves the origin to fit another: of those, the one nearest to where
            // the rows on screen stay.
            tried.append(contentY);
            const qreal best = *std::min_element(tried.cbegin(), tried.cend(), [kept](qreal a, qreal b) {
                return qAbs(a - kept) < qAbs(b - kept);
            });
            m_view->setProperty("contentY", best);
            break;
        }
        tried.append(contentY);
        m_view->setProperty("contentY", contentY);
        if (!m_placeAgain)
            break;
    }
    m_placedTop = m_top;
    m_placing = false;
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
