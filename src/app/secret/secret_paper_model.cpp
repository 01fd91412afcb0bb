/*
 * Puts a best-score text on the paper cards and merges newly read scores into the rows.
 */
#include "app/secret/secret_paper_model.h"

#include "core/util/extensions.h"

QVariant SecretPaperModel::cardData(const PaperListData &p, int role) const
{
    if (role == ScoreTextRole)
        return p.lastScore ? QStringLiteral("最高成绩 ") + DoubleExtension::gz(*p.lastScore) + QStringLiteral("分")
                           : QString();
    return {};
}

QHash<int, QByteArray> SecretPaperModel::cardRoleNames() const { return {{ScoreTextRole, "scoreText"}}; }

void SecretPaperModel::applyScores(const QMap<qint64, double> &best)
{
    for (PaperListData &p : m_papers) {
        // A paper without an id takes the end iterator, so it is skipped like one the map has no
        // score for.
        const auto it = p.id ? best.find(*p.id) : best.end();
        if (it == best.end())
            continue;
        if (!p.lastScore || *it > *p.lastScore)
            p.lastScore = *it;
    }
    // An empty list would give a last row of -1.
    if (!m_papers.isEmpty())
        emit dataChanged(index(0), index(int(m_papers.size()) - 1), {ScoreTextRole});
}
