#pragma once
// The letters a user taps to answer a choice question right or wrong, read from the bank row
// itself, not from the engine that judges the answer.
#include "bank/models/question_models.h"

#include <QStringList>

namespace AnswerLetters {

// The correct letters ("A,C" → A, C).
inline QStringList right(const QuestionListData &q)
{
    QStringList out = q.answerOption.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &s : out)
        s = s.trimmed();
    return out;
}

// The first option letter that is not correct; empty when every option is.
inline QString wrong(const QuestionListData &q)
{
    const QStringList correct = right(q);
    for (const QuestionOptionData &o : q.optionList)
        if (!correct.contains(o.seq.value_or(QString())))
            return o.seq.value_or(QString());
    return QString();
}

} // namespace AnswerLetters
