#pragma once
// The part of an item that its clipping ancestors (a scrolling view, the window) leave visible,
// as a vertical span in the item's own coordinates, followed frame by frame. A long list placed
// inside a page that scrolls as a whole uses it to make only the rows on screen: the list view
// sits over the visible span and shows the rows there. Exposed to QML as VisibleSpan.
//
// Given a view (a ListView inside the target, not interactive), the span places it: the view
// covers the span (y = top, at least 1 high) and scrolls to the same place (contentY = originY +
// top). The view's origin moves as rows of other heights than estimated are made, which is
// followed here; a binding of contentY on originY would depend on its own effect. Where the
// estimate flips between places, the one that keeps the rows on screen still is taken.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

class VisibleSpan : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    // Extra room kept on each side of what is visible (item units), so rows are ready before
    // they scroll in.
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    // The visible span [top, bottom) in target coordinates, within 0 and the target's height;
    // empty (top == bottom) when nothing of it is visible.
    Q_PROPERTY(qreal top READ top NOTIFY spanChanged)
    Q_PROPERTY(qreal bottom READ bottom NOTIFY spanChanged)
    // The list view kept over the span; none by default.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
public:
    explicit VisibleSpan(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *item);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    qreal top() const { return m_top; }
    qreal bottom() const { return m_bottom; }
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);

    // The span of item left visible by its clipping ancestors and the window, widened by margin
    // on each side and kept within the item (item coordinates).
    static std::pair<qreal, qreal> spanOf(const QQuickItem *item, qreal margin);

    // Recomputes now (also done before every frame).
    Q_INVOKABLE void update();

signals:
    void targetChanged();
    void marginChanged();
    void spanChanged();
    void viewChanged();

private:
    void watchWindow(QQuickWindow *window);
    Q_SLOT void placeView();

    QPointer<QQuickItem> m_target;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChange;
    QMetaObject::Connection m_frame;
    QMetaObject::Connection m_height;
    QPointer<QQuickItem> m_view;
    QMetaObject::Connection m_origin;
    bool m_placing = false;
    bool m_placeAgain = false;
    qreal m_placedTop = 0;
    qreal m_margin = 0;
    qreal m_top = 0;
    qreal m_bottom = 0;
};
