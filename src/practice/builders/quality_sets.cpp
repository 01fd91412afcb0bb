#include "practice/builders/quality_sets.h"

QString QualitySets::prefKey(qint64 categoryId)
{
    return QStringLiteral("quality_question_ids_") + QString::number(categoryId);
}

QCoro::Task<bool> QualitySets::generateQualityQuestionByCategory(qint64 categoryId)
{
    Q_UNUSED(categoryId);
    co_return true;
}

QList<QualitySet> QualitySets::storedSets(qint64 categoryId)
{
    Q_UNUSED(categoryId);
    return {};
}

void QualitySets::storeSets(qint64 categoryId, const QList<QualitySet> &sets)
{
    Q_UNUSED(categoryId);
    Q_UNUSED(sets);
}
