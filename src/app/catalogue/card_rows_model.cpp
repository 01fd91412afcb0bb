/*
 * Folds the cards of two source models into one flat list of rows, with a heading row between the
 * sections that is there even when both are empty. No cards are stored: data() works out which
 * source rows a list row covers and reads them on request. Only the row count is kept, in m_rows,
 * and it changes solely between the begin and end calls that tell the views. Changes in a source
 * arrive through the connections made in setSource() and lead to rebuild() or sourceDataChanged().
 */
#include "app/catalogue/card_rows_model.h"

#include <algorithm>

void CardRowsModel::setPerRow(int n)
{
    // rowsOf() divides by this number, so it must not fall below 1.
    n = std::max(1, n);
    if (n == m_perRow)
        return;
    // Another width moves cards between rows throughout the list, hence a full reset.
    beginResetModel();
    m_perRow = n;
    m_rows = computedRows();
    endResetModel();
    emit perRowChanged();
}

void CardRowsModel::setSource(QPointer<QAbstractItemModel> &slot, QAbstractItemModel *model)
{
    if (slot == model)
        return;
    beginResetModel();
    if (slot)
        disconnect(slot, nullptr, this, nullptr);
    slot = model;
    if (model) {
        // Cards come and go as whole lists: the rows are laid out again in place, so that a view
        // keeps its place; a change of what a card shows changes its row only.
        connect(model, &QAbstractItemModel::modelReset, this, &CardRowsModel::rebuild);
        connect(model, &QAbstractItemModel::layoutChanged, this, &CardRowsModel::rebuild);
        connect(model, &QAbstractItemModel::rowsInserted, this, &CardRowsModel::rebuild);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &CardRowsModel::rebuild);
        connect(model, &QAbstractItemModel::rowsMoved, this, &CardRowsModel::rebuild);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this, model](const QModelIndex &from, const QModelIndex &to) { sourceDataChanged(model, from, to); });
        // A source going away is asked nothing more.
        connect(model, &QObject::destroyed, this, [this, &slot] {
            beginResetModel();
            slot = nullptr;
            m_rows = computedRows();
            endResetModel();
            emit countsChanged();
        });
    }
    m_rows = computedRows();
    endResetModel();
    emit sourcesChanged();
    emit countsChanged();
}

void CardRowsModel::rebuild()
{
    // The sources hold their new cards already; the rows change, grow or shrink at the end.
    const int before = m_rows;
    const int after = computedRows();
    // With 3 to a row, 4 and 5 cards make 2 + 1 + 2 = 5 rows. If the first source grows to 7
    // cards, the total is 6: row 5 is inserted at the end, and rows 0 to 4 are reported as
    // changed, which also covers the heading's move from row 2 to row 3.
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_rows = after;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_rows = after;
        endRemoveRows();
    }
    if (std::min(before, after) > 0)
        emit dataChanged(index(0), index(std::min(before, after) - 1));
    emit countsChanged();
}

int CardRowsModel::firstRowOf(const QAbstractItemModel *source) const
{
    return source == m_first ? 0 : rowsOf(firstCount()) + 1;
}

void CardRowsModel::sourceDataChanged(const QAbstractItemModel *source, const QModelIndex &from, const QModelIndex &to)
{
    if (!from.isValid() || !to.isValid())
        return;
    const int base = firstRowOf(source);
    // With 3 to a row and 4 cards in the first source, the second starts at row 3, so a change of
    // its cards 4 to 7 touches rows 4 and 5. The limit keeps the signal within the rows the views
    // know of.
    const int last = std::min(base + to.row() / m_perRow, m_rows - 1);
    if (base + from.row() / m_perRow <= last)
        emit dataChanged(index(base + from.row() / m_perRow), index(last), {CardsRole});
}

int CardRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CardRowsModel::computedRows() const
{
    // Part-filled rows count as whole ones; two empty sources give 0 + 1 + 0 = 1.
    return rowsOf(firstCount()) + 1 + rowsOf(secondCount());
}

QVariant CardRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int firstRows = rowsOf(firstCount());
    const int row = index.row();
    const bool heading = row == firstRows;
    if (role == HeadingRole)
        return heading;
    if (role == SectionRole)
        return row < firstRows ? 0 : 1;
    if (role != CardsRole)
        return {};
    QVariantList cards;
    if (heading)
        return cards;
    const QAbstractItemModel *source = row < firstRows ? m_first.data() : m_second.data();
    // With 3 to a row, 2 first rows and 5 cards in the second source, row 4 starts at (4 - 2 - 1)
    // * 3 = 3 and ends at min(5, 6) = 5, so it holds cards 3 and 4. A missing source counts 0
    // cards, and the loop does not run.
    const int start = (row < firstRows ? row : row - firstRows - 1) * m_perRow;
    const int end = std::min(count(source), start + m_perRow);
    const QHash<int, QByteArray> roles = source ? source->roleNames() : QHash<int, QByteArray>();
    for (int r = start; r < end; ++r) {
        const QModelIndex at = source->index(r, 0);
        QVariantMap card;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            card.insert(QString::fromLatin1(it.value()), source->data(at, it.key()));
        // Inserted after the roles, so it replaces a source role of the same name.
        card.insert(QStringLiteral("row"), r);
        cards.append(card);
    }
    return cards;
}

QHash<int, QByteArray> CardRowsModel::roleNames() const
{
    return {{HeadingRole, "heading"}, {SectionRole, "section"}, {CardsRole, "cards"}};
}
