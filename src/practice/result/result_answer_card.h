#pragma once
// The result page's answer card: which answers it shows, grouped by the run's question-type
// groups, numbered across the groups, each item coloured as in practice (right, wrong,
// unanswered) whatever kind of run it was.
#include "practice/result/finished_run.h"

#include <QList>
#include <QString>

struct ResultCardItem
{
    enum State { Unanswered = 0, Right = 1, Wrong = 2 };
    int number = 0;       // running number, from 1, across the groups
    int position = 0;     // position among the card's questions (and in ids)
    qint64 questionId = 0;
    State state = Unanswered;
};

struct ResultCardGroup
{
    QString heading;      // "单选题（3道）"
    QList<ResultCardItem> items;
};

struct ResultAnswerCard
{
    QList<qint64> ids;    // the card's question ids, in the run's answer order
    QList<ResultCardGroup> groups;

    static ResultAnswerCard of(const FinishedRun &run);
    // The label of a question type on the card; "单选题" for a type without one.
    static QString typeLabel(int type);
};

// The id lists the two analysis buttons open, in the run's answer order.
namespace AnalysisIds {
QList<qint64> wrongInRun(const FinishedRun &run);    // "错题解析"
QList<qint64> answeredInRun(const FinishedRun &run); // "全部解析"
} // namespace AnalysisIds
