#pragma once
// Finding and reaching items of a running scene as a user would: by objectName among what is
// visible, scrolled into view the way the wheel would.
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPointer>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <optional>

namespace SceneItems {

// The item named name in a grab of the window, in the grab's device pixels; empty when there is
// no such item.
inline QRect boxInShot(QQuickWindow *window, const char *name, const QImage &shot)
{
    auto *item = window->findChild<QQuickItem *>(QString::fromLatin1(name));
    if (!item)
        return {};
    const qreal dpr = shot.devicePixelRatio();
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect();
}

// How far apart two colours are: the sum of their channels' differences.
inline int colourDistance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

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

// Which items findItem looks among: all of them, or those shown (the item and every parent
// visible, whatever its size).
enum class Among { All, Visible };

// The first item named name in root's tree (root included, parents before their children),
// nullptr when there is none.
inline QQuickItem *findItem(QQuickItem *root, const QString &name, Among among = Among::All)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && (among == Among::All || root->isVisible()))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *hit = findItem(child, name, among))
            return hit;
    return nullptr;
}

// The first item named name that a user could see: shown, and not empty.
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

// The item a left press at the scene point would reach, found the way the window delivers it:
// children before their parent, the topmost first, skipping what is hidden, disabled or clipped
// away, down to the first item that takes the left button.
inline QQuickItem *pressTarget(QQuickItem *item, const QPointF &scenePoint)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !item->contains(local))
        return nullptr;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (QQuickItem *hit = pressTarget(*it, scenePoint))
            return hit;
    if ((item->acceptedMouseButtons() & Qt::LeftButton) && item->contains(local))
        return item;
    return nullptr;
}

// The window point at the item's centre when a press there reaches the item (or something inside
// it), nullopt while something else lies on top there.
inline std::optional<QPoint> reachablePoint(QQuickWindow *window, QQuickItem *item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QQuickItem *hit = pressTarget(window->contentItem(), at);
    if (hit && (hit == item || item->isAncestorOf(hit)))
        return at.toPoint();
    return std::nullopt;
}

// What a press at the item's centre reaches instead, named with its parents, as a failure
// message: "<item>" is covered by <class>(<objectName>) < ...
inline QString coveredBy(QQuickWindow *window, QQuickItem *item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QStringList chain;
    for (QQuickItem *i = pressTarget(window->contentItem(), at); i && chain.size() < 6; i = i->parentItem())
        chain << QStringLiteral("%1(%2)").arg(QString::fromLatin1(i->metaObject()->className()), i->objectName());
    return QStringLiteral("\"%1\" is covered by %2")
        .arg(item->objectName(), chain.isEmpty() ? QStringLiteral("nothing") : chain.join(QStringLiteral(" < ")));
}

// The window point to tap the item at, waiting until a press there would reach it. Positioners
// place their children when the next frame is prepared, so right after the content changed a
// press can still land on what lay there before; a user only ever taps what a painted frame
// shows. nullopt when the item stays covered or goes away, with why said in *why.
inline std::optional<QPoint> tapPoint(QQuickWindow *window, QQuickItem *item, QString *why = nullptr,
                                      int timeoutMs = 5000)
{
    const QPointer<QQuickItem> guard(item);
    std::optional<QPoint> at;
    if (QTest::qWaitFor([&] { return guard && (at = reachablePoint(window, item)); }, timeoutMs) && guard)
        return at;
    if (why)
        *why = guard ? coveredBy(window, item) : QStringLiteral("the item went away before it could be tapped");
    return std::nullopt;
}

// Taps the item with the left button at tapPoint(); false when there is no item, or it stays
// covered or goes away, with why said in *why.
inline bool tap(QQuickWindow *window, QQuickItem *item, QString *why = nullptr)
{
    if (!item) {
        if (why)
            *why = QStringLiteral("no such item");
        return false;
    }
    const std::optional<QPoint> at = tapPoint(window, item, why);
    if (!at)
        return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, *at);
    return true;
}

} // namespace SceneItems

// Taps the item, or fails the running test with what kept it from being tapped. The name is
// taken before the tap: a tap may close what it lands on.
#define SCENE_TAP(window, item, name)                                                                                  \
    do {                                                                                                               \
        const QString sceneTapName_ = (name);                                                                          \
        QString sceneTapWhy_;                                                                                          \
        const bool sceneTapped_ = SceneItems::tap((window), (item), &sceneTapWhy_);                                    \
        QVERIFY2(sceneTapped_, qPrintable(sceneTapName_ + QStringLiteral(": ") + sceneTapWhy_));                       \
    } while (false)
