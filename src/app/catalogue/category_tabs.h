#pragma once
// The category tab row of a catalogue page: the current exam's categories in the service's
// order, kept when the page's feature flag admits them, the one whose id is the current
// category marked. A tap makes that category current (TabBarController), nothing else.
#include "core/models/category_list_data.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class CategoryTabs : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // The page's tab filter.
    Q_PROPERTY(Filter filter READ filter WRITE setFilter NOTIFY filterChanged)
    // The current category (TabBarController.currCategoryId).
    Q_PROPERTY(int currentCategoryId READ currentCategoryId NOTIFY currentCategoryIdChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Filter { NoFilter, Zti, Quality, TopError, Secret };
    Q_ENUM(Filter)
    enum Roles { CategoryIdRole = Qt::UserRole + 1, NameRole, SelectedRole };

    explicit CategoryTabs(QObject *parent = nullptr);

    Filter filter() const { return m_filter; }
    void setFilter(Filter f);
    int currentCategoryId() const;
    int count() const { return int(m_tabs.size()); }

    static bool admits(const CategoryListData &category, Filter filter);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A tap on a tab: makes the category current; the current one again changes nothing.
    Q_INVOKABLE void select(int categoryId);
    // The category id of the tab at row (0 when out of range).
    Q_INVOKABLE int categoryIdAt(int row) const;

signals:
    void filterChanged();
    void currentCategoryIdChanged();
    void countChanged();

private:
    void rebuild();
    void markChanged();

    struct Tab
    {
        qint64 id;
        QString name;
    };
    QList<Tab> m_tabs;
    Filter m_filter = NoFilter;
};
