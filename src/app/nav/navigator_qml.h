#pragma once
// The navigator as the QML singleton Navigator (the same object C++ uses), and its page stack.
#include "core/nav/navigator.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

struct NavigatorForeign
{
    Q_GADGET
    QML_FOREIGN(Navigator)
    QML_NAMED_ELEMENT(Navigator)
    QML_SINGLETON
public:
    static Navigator *create(QQmlEngine *, QJSEngine *)
    {
        Navigator *n = Navigator::instance();
        QQmlEngine::setObjectOwnership(n, QQmlEngine::CppOwnership);
        return n;
    }
};

struct NavigatorStackForeign
{
    Q_GADGET
    QML_FOREIGN(NavigatorStack)
    QML_ANONYMOUS
};
