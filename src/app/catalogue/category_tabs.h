#pragma once
// The category tab row of a catalogue page: the current exam's categories in the service's
// order, kept when the page's feature flag admits them, the one whose id is the current
// category marked. A tap makes that category current (TabBarController), nothing else.
#include "app/startup/app_context.h"
#include "core/models/category_list_data.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class CategoryTabs : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The page's tab filter.
    Q_PROPERTY(Filter filter READ filter WRITE setFilter NOTIFY filterChanged)
    // The current category (TabBarController.currCategoryId).
    Q_PROPERTY(int currentCategoryId READ currentCategoryId NOTIFY currentCategoryIdChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Filter { NoFilter, Zti, Quality, TopError, Secret };
    Q_ENUM(Filter)
    enum Roles { CategoryIdRole = Qt::UserRole + 1, NameRole, SelectedRole };

    // QML's: the user state of the engine's context.
    explicit CategoryTabs(QObject *parent = nullptr);
    // context: the exam whose categories are listed and the current category.
    explicit CategoryTabs(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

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

    // A row QML makes lists and follows the exam from here, once its engine is known.
    void classBegin() override;
    void componentComplete() override {}

signals:
    void filterChanged();
    void currentCategoryIdChanged();
    void countChanged();

private:
    void follow(const AppContext &context);
    void rebuild();
    void markChanged();

    AppContextLink m_context;

    struct Tab
    {
        qint64 id;
        QString name;
    };
    QList<Tab> m_tabs;
    Filter m_filter = NoFilter;
};
