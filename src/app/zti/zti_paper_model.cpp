/*
 * Supplies the practice label, finished flag and score text that a paper card shows, and refreshes
 * a card when its answered count changes.
 */
#include "app/zti/zti_paper_model.h"

#include "core/util/extensions.h"

QString ZtiPaperModel::practiseLabel(const PaperListData &p)
{
    // Tested first because a finished paper also has answers: of 20 questions, 20 done restarts, 7
    // continues and 0 starts.
    if (finished(p))
        return QStringLiteral("重新练习");
    return p.doneCount < 1 ? QStringLiteral("开始练习") : QStringLiteral("继续练习");
}

QVariant ZtiPaperModel::cardData(const PaperListData &p, int role) const
{
    switch (role) {
    case PractiseLabelRole:
        return practiseLabel(p);
    case FinishedRole:
        return finished(p);
    case LastScoreRole:
        return p.lastScore ? DoubleExtension::gz(*p.lastScore) : QString();
    }
    return {};
}

QHash<int, QByteArray> ZtiPaperModel::cardRoleNames() const
{
    return {{PractiseLabelRole, "practiseLabel"}, {FinishedRole, "finished"}, {LastScoreRole, "lastScore"}};
}

void ZtiPaperModel::setDoneCount(qint64 paperId, qint64 done)
{
    for (int row = 0; row < m_papers.size(); ++row) {
        if (m_papers[row].id != paperId)
            continue;
        m_papers[row].doneCount = done;
        const QModelIndex i = index(row);
        // The score role is left out because this count does not affect it.
        emit dataChanged(i, i, {PractiseLabelRole, FinishedRole});
    }
}
