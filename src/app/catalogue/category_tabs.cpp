/*
 * Lists the categories of the current exam as tabs, narrowed by a filter, and marks the selected
 * one. The exam and the selection belong to the AppState of the context; this model keeps only a
 * copy of the ids and names. A new exam or filter rebuilds that copy, while a new selection just
 * refreshes the selected role. select() writes to the AppState, and the change returns through its
 * signal to markChanged().
 */
#include "app/catalogue/category_tabs.h"

#include "core/models/app_state.h"

CategoryTabs::CategoryTabs(QObject *parent) : CategoryTabs(nullptr, parent) {}

CategoryTabs::CategoryTabs(std::shared_ptr<const AppContext> context, QObject *parent)
    : QAbstractListModel(parent), m_context(std::move(context))
{
    m_context.whenKnown(this, [this](const AppContext &c) { follow(c); });
}

void CategoryTabs::classBegin()
{
    m_context.begin(this);
}

void CategoryTabs::follow(const AppContext &context)
{
    AppState &st = *context.appState;
    connect(&st, &AppState::currExamChanged, this, &CategoryTabs::rebuild);
    connect(&st, &AppState::currCategoryIdChanged, this, &CategoryTabs::markChanged);
    // The signals report later changes only, so the exam already there is read once here.
    rebuild();
}

void CategoryTabs::setFilter(Filter f)
{
    if (f == m_filter)
        return;
    m_filter = f;
    rebuild();
    emit filterChanged();
}

int CategoryTabs::currentCategoryId() const
{
    return int(m_context.get(this).appState->currCategoryId());
}

bool CategoryTabs::admits(const CategoryListData &c, Filter filter)
{
    switch (filter) {
    case NoFilter: return true;
    case Zti: return c.enableZti;
    case Quality: return c.enableQuality;
    case TopError: return c.enableTopError;
    case Secret: return c.enableSecret;
    }
    // Reached only by a value outside the enum, which filters nothing.
    return true;
}

void CategoryTabs::rebuild()
{
    QList<Tab> tabs;
    // Without an exam the list ends up empty.
    if (const auto &exam = m_context.get(this).appState->currExam())
        for (const CategoryListData &c : exam->cats)
            if (admits(c, m_filter))
                tabs.append({c.id, c.name});
    // Compared before the move below replaces the old list; countChanged() is emitted only when
    // the sizes differ.
    const bool countChange = tabs.size() != m_tabs.size();
    beginResetModel();
    m_tabs = std::move(tabs);
    endResetModel();
    if (countChange)
        emit countChanged();
}

void CategoryTabs::markChanged()
{
    // The previously selected id is not remembered here, so the whole range is refreshed. An empty
    // list has no last row to name, but the id's own signal still goes out.
    if (!m_tabs.isEmpty())
        emit dataChanged(index(0), index(int(m_tabs.size()) - 1), {SelectedRole});
    emit currentCategoryIdChanged();
}

int CategoryTabs::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tabs.size());
}

QVariant CategoryTabs::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tabs.size())
        return {};
    const Tab &t = m_tabs[index.row()];
    switch (role) {
    case CategoryIdRole: return int(t.id);
    case Qt::DisplayRole:
    case NameRole: return t.name;
    // Compared with the live id on each read, so no selected flag is stored that could go stale.
    case SelectedRole: return t.id == m_context.get(this).appState->currCategoryId();
    }
    return {};
}

QHash<int, QByteArray> CategoryTabs::roleNames() const
{
    return {{CategoryIdRole, "categoryId"}, {NameRole, "name"}, {SelectedRole, "selected"}};
}

void CategoryTabs::select(int categoryId)
{
    m_context.get(this).appState->setCurrCategoryId(categoryId); // same id: no signal, no reload
}

int CategoryTabs::categoryIdAt(int row) const
{
    // A row outside the list gives 0 instead of an id.
    return row >= 0 && row < m_tabs.size() ? int(m_tabs[row].id) : 0;
}
