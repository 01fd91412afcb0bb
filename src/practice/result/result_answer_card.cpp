/*
 * Builds the answer card from a finished run in two passes. The first walks the answers and keeps
 * those that belong on the card, which fixes the ids and their positions. The second walks the
 * run's type groups and finds the position of a group's question through its data id. Numbers
 * follow the groups while positions follow the answers, so the two can differ for the same item.
 */
#include "practice/result/result_answer_card.h"

#include "practice/assembly/question_database.h"

#include <QHash>
#include <QSet>

QString ResultAnswerCard::typeLabel(int type)
{
    const QString label = QuestionDatabase::typeLabel(type);
    return label.isEmpty() ? QuestionDatabase::typeLabel(QuestionType::Single) : label;
}

ResultAnswerCard ResultAnswerCard::of(const FinishedRun &run)
{
    ResultAnswerCard card;
    const int practiceType = run.detail.type;
    // For these two practice types restored and unanswered questions stay off the card; other
    // types keep them.
    const bool onlyThisRun = practiceType == 2 || practiceType == 8;

    // The card's answers and, position by position, their questions.
    QList<const QuestionResultData *> answers;
    QList<const QuestionListData *> questions;
    const qsizetype n = std::min(run.resultList.size(), run.questionList.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QuestionResultData &r = run.resultList[i];
        if (!AnswerClass::isQuestion(r) || r.id == 0)
            continue;
        if (onlyThisRun && !AnswerClass::answeredInRun(r))
            continue;
        // The three lists grow together, so one position addresses the answer, its question and
        // its id. The pointers lead into run and are used only within this call.
        answers.append(&r);
        questions.append(&run.questionList[i]);
        card.ids.append(r.id);
    }
    const QSet<qint64> idSet(card.ids.cbegin(), card.ids.cend());
    QHash<qint64, int> positionByDataId;
    // When two questions share a data id, the first position is kept.
    for (int i = 0; i < questions.size(); ++i)
        if (questions[i]->dataId && !positionByDataId.contains(*questions[i]->dataId))
            positionByDataId.insert(*questions[i]->dataId, i);

    int number = 0;
    for (const QuestionGroupData &group : run.detail.groups) {
        QList<const QuestionListData *> onCard;
        for (const QuestionListData &q : group.questionList)
            if (q.id && idSet.contains(*q.id))
                onCard.append(&q);
        if (onCard.isEmpty())
            continue;
        ResultCardGroup g;
        g.heading = typeLabel(group.qtype) + QStringLiteral("（%1道）").arg(onCard.size());
        for (const QuestionListData *q : onCard) {
            if (!q->dataId)
                continue;
            const auto it = positionByDataId.constFind(*q->dataId);
            if (it == positionByDataId.constEnd())
                continue;
            ResultCardItem item;
            // The number moves on only when an item is really placed and is not reset between
            // groups: after a group with items 1 to 3 the next one starts at 4.
            item.number = ++number;
            item.position = it.value();
            item.questionId = card.ids[item.position];
            const std::optional<bool> result = AnswerClass::effectiveResult(*answers[item.position]);
            item.state = !result ? ResultCardItem::Unanswered
                                 : (*result ? ResultCardItem::Right : ResultCardItem::Wrong);
            g.items.append(item);
        }
        card.groups.append(g);
    }
    return card;
}

namespace AnalysisIds {

QList<qint64> wrongInRun(const FinishedRun &run)
{
    QList<qint64> ids;
    // The qualified name matters: inside this namespace a bare wrongInRun is the list function,
    // not the test of one answer.
    for (const QuestionResultData &r : run.resultList)
        if (r.id != 0 && AnswerClass::wrongInRun(r))
            ids.append(r.id);
    return ids;
}

QList<qint64> answeredInRun(const FinishedRun &run)
{
    QList<qint64> ids;
    for (const QuestionResultData &r : run.resultList)
        if (r.id != 0 && AnswerClass::answeredInRun(r))
            ids.append(r.id);
    return ids;
}

} // namespace AnalysisIds
