/*
 * Derives from a finished run what a view-only run needs: the earlier answers, the header and the
 * index to open at. build() uses the first two, while openingIndex searches the new run's own
 * list, because grouping by type changes the positions.
 */
#include "practice/result/analysis_run.h"

#include "practice/run/practice_type.h"

#include <QSet>

namespace AnalysisRun {

namespace {

QuestionResultData asEarlierAnswer(const QuestionResultData &r)
{
    QuestionResultData copy = r;
    copy.subList.clear();
    copy.rightList.clear();
    return copy;
}

} // namespace

EarlierAnswers answersFor(const FinishedRun &run, const QList<qint64> &questionIds)
{
    const QSet<qint64> wanted(questionIds.cbegin(), questionIds.cend());
    EarlierAnswers answers;
    // Answers and questions are paired by position, so the walk ends with the shorter list.
    const qsizetype n = std::min(run.resultList.size(), run.questionList.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QuestionResultData &r = run.resultList[i];
        if (r.id == 0 || !wanted.contains(r.id))
            continue;
        answers.insert(r.id, asEarlierAnswer(r));
        const QList<QuestionListData> &children = run.questionList[i].subList;
        for (qsizetype k = 0; k < r.subList.size(); ++k) {
            const QuestionResultData &child = r.subList[k];
            // A child answer without a data id borrows the one of the question's child at the same
            // position; with neither there is no key to file it under, and it is left out.
            std::optional<qint64> key = child.dataId;
            if (!key && k < children.size())
                key = children[k].dataId;
            if (key)
                answers.insert(*key, asEarlierAnswer(child));
        }
    }
    return answers;
}

QuestionDetailData header(const FinishedRun &run)
{
    QuestionDetailData detail(run.detail.categoryId, false, std::nullopt, PracticeType::AnswerAnalysis);
    detail.isTemp = true;
    return detail;
}

int openingIndex(const QList<QuestionListData> &newRunQuestions, std::optional<qint64> questionId)
{
    if (questionId)
        for (int i = 0; i < newRunQuestions.size(); ++i)
            if (newRunQuestions[i].id == questionId)
                return i;
    return 0;
}

} // namespace AnalysisRun
