#include "app/catalogue/card_rows_model.h"

#include <algorithm>

void CardRowsModel::setPerRow(int n)
{
    n = std::max(1, n);
    if (n == m_perRow)
        return;
    beginResetModel();
    m_perRow = n;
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
        // Cards come and go as whole lists; a change of what a card shows changes its row only.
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
            endResetModel();
            emit countsChanged();
        });
    }
    endResetModel();
    emit sourcesChanged();
    emit countsChanged();
}

void CardRowsModel::rebuild()
{
    beginResetModel();
    endResetModel();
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
    emit dataChanged(index(base + from.row() / m_perRow), index(base + to.row() / m_perRow), {CardsRole});
}

int CardRowsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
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
    const int start = (row < firstRows ? row : row - firstRows - 1) * m_perRow;
    const int end = std::min(count(source), start + m_perRow);
    const QHash<int, QByteArray> roles = source ? source->roleNames() : QHash<int, QByteArray>();
    for (int r = start; r < end; ++r) {
        const QModelIndex at = source->index(r, 0);
        QVariantMap card;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            card.insert(QString::fromLatin1(it.value()), source->data(at, it.key()));
        card.insert(QStringLiteral("row"), r);
        cards.append(card);
    }
    return cards;
}

QHash<int, QByteArray> CardRowsModel::roleNames() const
{
    return {{HeadingRole, "heading"}, {SectionRole, "section"}, {CardsRole, "cards"}};
}
