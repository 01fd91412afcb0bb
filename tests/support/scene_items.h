#pragma once
// Finding and reaching items of a running scene as a user would: by objectName among what is
// visible, scrolled into view the way the wheel would.
#include <QCoreApplication>
#include <QList>
#include <QQuickItem>

namespace SceneItems {

inline void collect(QQuickItem *root, QList<QQuickItem *> &out)
{
    out << root;
    for (QQuickItem *c : root->childItems())
        collect(c, out);
}

// Visible all the way up and not empty: the pages under the top one keep their items.
inline QList<QQuickItem *> visibleItems(QQuickItem *root)
{
    QList<QQuickItem *> all, out;
    if (root)
        collect(root, all);
    for (QQuickItem *i : all)
        if (i->isVisible() && i->width() > 0 && i->height() > 0)
            out << i;
    return out;
}

inline QQuickItem *findVisible(QQuickItem *root, const QString &name)
{
    for (QQuickItem *i : visibleItems(root))
        if (i->objectName() == name)
            return i;
    return nullptr;
}

// Scrolls every flickable holding the item until the item's centre is in its view.
inline void scrollIntoView(QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        const QPointF c = item->mapToItem(p, QPointF(item->width() / 2, item->height() / 2));
        if (c.y() < 0 || c.y() > p->height()) {
            const qreal y = p->property("contentY").toReal() + c.y() - p->height() / 2;
            p->setProperty("contentY", qMax<qreal>(0, y));
            QCoreApplication::processEvents();
        }
    }
}

} // namespace SceneItems
