#pragma once
// The current category chosen by the pages' category tabs.
#include "core/models/app_state.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

class TabBarController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int currCategoryId READ currCategoryIdInt WRITE setCurrCategoryIdInt NOTIFY currCategoryIdChanged)
    // CategoryListData::toVariantMap of the current category, empty when none.
    Q_PROPERTY(QVariantMap currCategory READ currCategoryVariant NOTIFY currCategoryChanged)

public:
    static TabBarController *instance();
    static TabBarController *create(QQmlEngine *, QJSEngine *);

    qint64 currCategoryId() const { return AppState::instance().currCategoryId(); }
    void setCurrCategoryId(qint64 id) { AppState::instance().setCurrCategoryId(id); }
    // The first current category whose id is currCategoryId, none when there is none.
    std::optional<CategoryListData> currCategory() const { return AppState::instance().currCategory(); }

    int currCategoryIdInt() const { return int(currCategoryId()); }
    void setCurrCategoryIdInt(int id) { setCurrCategoryId(id); }
    QVariantMap currCategoryVariant() const;

signals:
    void currCategoryIdChanged();
    void currCategoryChanged();

private:
    TabBarController();
};
