#include "app/zti/zti_paper_model.h"

#include "core/util/extensions.h"

QString ZtiPaperModel::practiseLabel(const PaperListData &p)
{
    if (finished(p))
        return QStringLiteral("重新练习");
    return p.doneCount < 1 ? QStringLiteral("开始练习") : QStringLiteral("继续练习");
}

QVariant ZtiPaperModel::data(const QModelIndex &index, int role) const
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
    case PractiseLabelRole:
        return practiseLabel(p);
    case FinishedRole:
        return finished(p);
    case LastScoreRole:
        return p.lastScore ? DoubleExtension::gz(*p.lastScore) : QString();
    }
    return {};
}

QHash<int, QByteArray> ZtiPaperModel::roleNames() const
{
    return {{PaperIdRole, "paperId"},         {NameRole, "name"},
            {LevelRole, "level"},             {ParticipantsRole, "participants"},
            {PractiseLabelRole, "practiseLabel"}, {FinishedRole, "finished"},
            {LastScoreRole, "lastScore"}};
}

void ZtiPaperModel::reset(QList<PaperListData> papers)
{
    beginResetModel();
    m_papers = std::move(papers);
    endResetModel();
}

void ZtiPaperModel::setDoneCount(qint64 paperId, qint64 done)
{
    for (int row = 0; row < m_papers.size(); ++row) {
        if (m_papers[row].id != paperId)
            continue;
        m_papers[row].doneCount = done;
        const QModelIndex i = index(row);
        emit dataChanged(i, i, {PractiseLabelRole, FinishedRole});
    }
}
