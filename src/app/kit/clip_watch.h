#pragma once
// Whether an item lies at least partly inside every clipping item above it. The software
// renderer draws a path (a Shape) that falls wholly outside its clip with no clip at all, so a
// path scrolled out of a view would show over whatever lies beyond the view; the kit's path
// boxes hide themselves while they are out. Exposed to QML as ClipWatch.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

class ClipWatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool inside READ inside NOTIFY insideChanged)
public:
    explicit ClipWatch(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *item);
    // True while the target is not wholly outside one of its clipping ancestors; always true
    // where the renderer clips paths itself.
    bool inside() const { return m_inside; }

    // Whether the item's box meets what every clipping ancestor leaves visible (scene coordinates).
    static bool insideClips(const QQuickItem *item);

signals:
    void targetChanged();
    void insideChanged();

private:
    void watchWindow(QQuickWindow *window);
    void check();

    QPointer<QQuickItem> m_target;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChange;
    QMetaObject::Connection m_frame;
    bool m_inside = true;
};
