/*
 * Serves the cards of a paper list to QML: data() and roleNames() handle the shared roles here and
 * pass the rest to the page's cardData() and cardRoleNames(), while reset() swaps in a whole new
 * list.
 */
#include "app/catalogue/paper_card_model.h"

#include <algorithm>

QVariant PaperCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_papers.size())
        return {};
    const PaperListData &p = m_papers.at(index.row());
    switch (role) {
    case PaperIdRole:
        return p.id.value_or(0);
    case NameRole:
        return p.name && !p.name->isEmpty() ? *p.name : QStringLiteral("--");
    case LevelRole:
        return int(p.level.value_or(3));
    case ParticipantsRole:
        // A count below 0 (a stored or sent figure that cannot be meant) reads 0.
        return std::max<qint64>(0, p.com.value_or(0));
    }
    return cardData(p, role);
}

QHash<int, QByteArray> PaperCardModel::roleNames() const
{
    // The page's names go in first, so a shared role inserted under the same number would replace
    // the page's entry.
    QHash<int, QByteArray> names = cardRoleNames();
    names.insert(PaperIdRole, "paperId");
    names.insert(NameRole, "name");
    names.insert(LevelRole, "level");
    names.insert(ParticipantsRole, "participants");
    return names;
}

void PaperCardModel::reset(QList<PaperListData> papers)
{
    beginResetModel();
    m_papers = std::move(papers);
    endResetModel();
}
