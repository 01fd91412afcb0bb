/*
 * Presents chapters as expandable rows in two levels, the lower one being further instances of
 * this class. setRows() fills the rows, their open flags and their child models together, so one
 * row index is good for all three. Open flags are read from the view-state store during setRows()
 * and written back by tapRow(). Requests to practise start in the row that was tapped and climb
 * through the parent, which adds its own row to the path.
 */
#include "app/chapter/chapter_rows_model.h"

#include "app/catalogue/view_state_store.h"
#include "catalogue/chapter_practice.h"
#include "core/util/ratio.h"

ChapterRowsModel::ChapterRowsModel(QObject *parent)
    : ChapterRowsModel(Config{}, nullptr, parent)
{
}

ChapterRowsModel::ChapterRowsModel(Config config, ViewStateStore *store, QObject *parent)
    : QAbstractListModel(parent), m_config(std::move(config)), m_store(store)
{
}

ChapterRowsModel::~ChapterRowsModel() = default;

QString ChapterRowsModel::placeOf(int row) const
{
    return ViewStateStore::place(m_config.scope, row);
}

void ChapterRowsModel::setRows(QList<ChapterRow> rows)
{
    // The same number of rows (a reload): the rows are updated in place, so the views and the
    // child models at each place stay; otherwise the list is reset.
    const bool inPlace = rows.size() == m_rows.size();
    if (!inPlace)
        beginResetModel();
    // A reset has to be announced before the rows change, and rowCount() must not report the new
    // size earlier than that.
    m_rows = std::move(rows);
    m_expanded.clear();
    // The former child models are set aside, so the loop can take back those whose place still has
    // sub-chapters.
    std::vector<std::unique_ptr<ChapterRowsModel>> old = std::move(m_children);
    m_children.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool hasChildren = !m_rows[i].children.isEmpty() && m_config.topLevel;
        // Only a row with sub-chapters reads its flag; a leaf is closed even if an earlier row at
        // its place was stored as open.
        m_expanded.append(hasChildren && m_store && m_store->readBool(m_config.route, placeOf(i), false));
        std::unique_ptr<ChapterRowsModel> child;
        if (hasChildren) {
            // A reused child keeps its scope and its connection to row i, which stay right because
            // it returns to the same index.
            if (inPlace && i < int(old.size()) && old[i]) {
                child = std::move(old[i]);
            } else {
                Config c = m_config;
                // A child never builds children of its own, so nesting ends at the second level.
                c.topLevel = false;
                // The child's scope is the parent row's place: row 3 of "chapters" gives
                // "chapters/3", and row 1 inside it is stored under "chapters/3/1".
                c.scope = placeOf(i);
                child = std::make_unique<ChapterRowsModel>(c, m_store, nullptr);
                forwardChild(i, child.get());
            }
            child->setRows(m_rows[i].children);
        }
        // A leaf gets a null entry, so that m_children has one entry for each row.
        m_children.push_back(std::move(child));
    }
    if (!inPlace)
        endResetModel();
    else if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    // Views may still hold a model they showed until the next turn of the event loop.
    for (auto &m : old)
        if (m)
            m.release()->deleteLater();
    // An in-place update has the same number of rows, so count has not changed.
    if (!inPlace)
        emit countChanged();
}

void ChapterRowsModel::forwardChild(int row, ChapterRowsModel *child)
{
    connect(child, &ChapterRowsModel::practiseRequested, this,
            [this, row](QList<int> path, qint64 id) {
                // Row 1 of a child emits [1]; the parent at row 3 turns it into [3, 1] before
                // passing it on.
                path.prepend(row);
                emit practiseRequested(path, id);
            });
}

ChapterRowsModel *ChapterRowsModel::childModel(int row) const
{
    return row >= 0 && row < int(m_children.size()) ? m_children[row].get() : nullptr;
}

int ChapterRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString ChapterRowsModel::countText(bool showProgress, int count, int done)
{
    // With 3 of 10 answered this gives "3/10题"; without progress just "10题".
    if (showProgress)
        return QString::number(done) + QLatin1Char('/') + QString::number(count) + QStringLiteral("题");
    return QString::number(count) + QStringLiteral("题");
}

QString ChapterRowsModel::accuracyText(int correct, int done)
{
    return QStringLiteral("正确率：") + QString::number(Ratio::percent(correct, done)) + QLatin1Char('%');
}

QString ChapterRowsModel::buttonText(bool showProgress, int count, int done)
{
    if (!showProgress)
        return QStringLiteral("练习");
    // The finished test comes before done > 0, since a finished chapter with answers would
    // otherwise be offered as one to continue.
    if (ChapterPractice::isFinished(done, count))
        return QStringLiteral("重新练习");
    if (done > 0)
        return QStringLiteral("继续练习");
    return QStringLiteral("开始练习");
}

QVariant ChapterRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int i = index.row();
    const ChapterRow &r = m_rows[i];
    switch (role) {
    case ChapterIdRole: return r.chapterId;
    case Qt::DisplayRole:
    case NameRole: return r.name;
    case CountRole: return r.count;
    case DoneRole: return r.done;
    case CorrectRole: return r.correct;
    case CountTextRole: return countText(m_config.showProgress, r.count, r.done);
    case AccuracyTextRole: return m_config.showProgress ? accuracyText(r.correct, r.done) : QString();
    case ButtonTextRole: return buttonText(m_config.showProgress, r.count, r.done);
    case IsCompleteRole: return ChapterPractice::isFinished(r.done, r.count);
    case HasChildrenRole: return !r.children.isEmpty() && m_children[i] != nullptr;
    case HideEmptyIconRole: return !m_config.topLevel;
    case TintedRole: return m_config.tinted;
    case BoldRole: return m_config.topLevel;
    case ExpandedRole: return m_expanded.value(i);
    // The cast to QObject * gives QML a plain object pointer, null for a leaf.
    case ChildrenRole: return QVariant::fromValue<QObject *>(m_children[i].get());
    }
    return {};
}

QHash<int, QByteArray> ChapterRowsModel::roleNames() const
{
    return {
        {ChapterIdRole, "chapterId"},     {NameRole, "name"},
        {CountRole, "count"},             {DoneRole, "done"},
        {CorrectRole, "correct"},         {CountTextRole, "countText"},
        {AccuracyTextRole, "accuracyText"}, {ButtonTextRole, "buttonText"},
        {IsCompleteRole, "isComplete"},   {HasChildrenRole, "hasChildren"},
        {HideEmptyIconRole, "hideEmptyIcon"}, {TintedRole, "tinted"},
        {BoldRole, "bold"},               {ExpandedRole, "expanded"},
        {ChildrenRole, "childRows"},
    };
}

bool ChapterRowsModel::isExpanded(int row) const
{
    return m_expanded.value(row);
}

void ChapterRowsModel::tapRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Rows of the second level have no child model, so a tap on their line goes straight to
    // practise().
    if (!childModel(row)) {
        practise(row);
        return;
    }
    m_expanded[row] = !m_expanded[row];
    // The flag is stored at once, so the next setRows() finds it; without a store it lasts only
    // until then.
    if (m_store)
        m_store->write(m_config.route, placeOf(row), m_expanded[row]);
    // Naming the one role that changed spares the views from reading the others again.
    emit dataChanged(index(row), index(row), {ExpandedRole});
}

void ChapterRowsModel::practise(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // The path starts with this model's own row only; a parent model prepends the row above it.
    emit practiseRequested({row}, m_rows[row].chapterId);
}

void ChapterRowsModel::setViewStateStore(ViewStateStore *store)
{
    m_store = store;
}
