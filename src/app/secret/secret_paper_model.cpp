#include "app/secret/secret_paper_model.h"

#include "core/util/extensions.h"

QVariant SecretPaperModel::data(const QModelIndex &index, int role) const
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
        return p.com.value_or(0);
    case ScoreTextRole:
        return p.lastScore ? QStringLiteral("最高成绩 ") + DoubleExtension::gz(*p.lastScore) + QStringLiteral("分")
                           : QString();
    }
    return {};
}

QHash<int, QByteArray> SecretPaperModel::roleNames() const
{
    return {{PaperIdRole, "paperId"},
            {NameRole, "name"},
            {LevelRole, "level"},
            {ParticipantsRole, "participants"},
            {ScoreTextRole, "scoreText"}};
}

void SecretPaperModel::reset(QList<PaperListData> papers)
{
    beginResetModel();
    m_papers = std::move(papers);
    endResetModel();
}

void SecretPaperModel::applyScores(const QMap<qint64, double> &best)
{
    for (PaperListData &p : m_papers) {
        const auto it = p.id ? best.find(*p.id) : best.end();
        if (it == best.end())
            continue;
        if (!p.lastScore || *it > *p.lastScore)
            p.lastScore = *it;
    }
    if (!m_papers.isEmpty())
        emit dataChanged(index(0), index(int(m_papers.size()) - 1), {ScoreTextRole});
}
