#pragma once
// The overlay manager as the QML singleton OverlayManager (the same object C++ uses).
#include "core/ui/overlay_manager.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

struct OverlayManagerForeign
{
    Q_GADGET
    QML_FOREIGN(OverlayManager)
    QML_NAMED_ELEMENT(OverlayManager)
    QML_SINGLETON
public:
    static OverlayManager *create(QQmlEngine *, QJSEngine *)
    {
        OverlayManager *m = OverlayManager::instance();
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }
};
