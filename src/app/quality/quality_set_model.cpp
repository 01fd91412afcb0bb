/*
 * Serves stored sets as cards, computing texts, progress and stage from the set whenever a view
 * asks for a role. Single cards are addressed by the set's stored position, which rowOf translates
 * to a row, and their changes are announced with dataChanged.
 */
#include "app/quality/quality_set_model.h"

#include "core/util/ratio.h"

int QualitySetModel::stage(const QualityData &d)
{
    // Tested first, as a finished set with answers would otherwise count as stage 1.
    if (d.finished())
        return 2;
    return d.done > 0 ? 1 : 0;
}

QString QualitySetModel::accuracyText(const QualityData &d)
{
    return QStringLiteral("正确率：") + QString::number(Ratio::percent(d.correct, d.done)) + QLatin1Char('%');
}

QVariant QualitySetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_sets.size())
        return {};
    const QualityData &d = m_sets.at(index.row());
    switch (role) {
    case TitleRole:
        return d.title;
    case LabelRole:
        return d.label;
    case ProgressRole:
        // A total of 0 gives 0 instead of a division by zero, and a count above the total stays at
        // 1; 30 of 100 gives 0.3.
        return d.total > 0 ? qBound(0.0, double(d.done) / double(d.total), 1.0) : 0.0;
    case CountTextRole:
        return QStringLiteral("%1/%2题").arg(d.done).arg(d.total);
    case AccuracyTextRole:
        return accuracyText(d);
    case StageRole:
        return stage(d);
    case PractiseLabelRole:
        switch (stage(d)) {
        case 0:
            return QStringLiteral("开始练习");
        case 1:
            return QStringLiteral("继续练习");
        default:
            return QStringLiteral("重新练习");
        }
    case UuidRole:
        return d.uuid;
    }
    return {};
}

QHash<int, QByteArray> QualitySetModel::roleNames() const
{
    return {{TitleRole, "title"},         {LabelRole, "label"},       {ProgressRole, "progress"},
            {CountTextRole, "countText"}, {AccuracyTextRole, "accuracyText"}, {StageRole, "stage"},
            {PractiseLabelRole, "practiseLabel"}, {UuidRole, "uuid"}};
}

void QualitySetModel::reset(QList<QualityData> sets)
{
    beginResetModel();
    m_sets = std::move(sets);
    endResetModel();
}

int QualitySetModel::rowOf(int position) const
{
    for (int row = 0; row < m_sets.size(); ++row)
        if (m_sets.at(row).position == position)
            return row;
    // Callers take -1 as a card not shown and change nothing.
    return -1;
}

void QualitySetModel::update(const QualityData &set)
{
    const int row = rowOf(set.position);
    if (row < 0)
        return;
    m_sets[row] = set;
    // No roles are named, so views read them all again: texts, progress and stage may have changed
    // together.
    emit dataChanged(index(row), index(row));
}

void QualitySetModel::setUuid(int position, const QString &uuid)
{
    const int row = rowOf(position);
    if (row < 0)
        return;
    m_sets[row].uuid = uuid;
    // No other role is computed from the uuid.
    emit dataChanged(index(row), index(row), {UuidRole});
}
