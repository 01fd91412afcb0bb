#pragma once
// Finished runs written out in a line: one letter per answer, in run order.
//   r / w   right / wrong in this run        R / W   restored right / wrong
//   -       unanswered                       [..]    a case question with those children
// Question i (from 0) has the question id 100 + i and the data id 500 + i; children of a case
// question get the data ids 900 + 10 * i + k.
#include "practice/result/finished_run.h"

#include <QString>

namespace RunFixture {

inline QuestionResultData answer(QChar c, qint64 id, int type)
{
    QuestionResultData r(id, type);
    if (c == u'r' || c == u'R')
        r.result = true;
    else if (c == u'w' || c == u'W')
        r.result = false;
    r.isHistory = c.isUpper();
    return r;
}

// types: the question type of each top-level question (a case question is always 6);
// missing entries are single choice.
inline FinishedRun run(const QString &spec, int practiceType = 1, QList<int> types = {},
                       std::optional<qint64> chapterId = std::nullopt)
{
    FinishedRun run;
    run.detail = QuestionDetailData(7, false, QStringLiteral("run"), practiceType);
    run.detail.id = QStringLiteral("uuid-1");
    for (qsizetype p = 0; p < spec.size(); ++p) {
        const int i = int(run.questionList.size());
        QuestionListData q;
        q.id = 100 + i;
        q.dataId = 500 + i;
        q.chapterId = chapterId;
        q.index = i;
        QuestionResultData r;
        if (spec[p] == u'[') {
            q.type = QuestionType::Case;
            r = QuestionResultData(100 + i, QuestionType::Case);
            int k = 0;
            for (++p; p < spec.size() && spec[p] != u']'; ++p, ++k) {
                QuestionListData child;
                child.id = 3000 + 10 * i + k;
                child.dataId = 900 + 10 * i + k;
                child.type = QuestionType::Single;
                q.subList.append(child);
                QuestionResultData cr = answer(spec[p], *child.id, QuestionType::Single);
                cr.dataId = child.dataId;
                cr.isHistory = false;
                r.subList.append(cr);
                if (cr.result && !r.result)
                    r.result = true; // the parent record turns right with its first child
            }
        } else {
            q.type = types.value(i, QuestionType::Single);
            r = answer(spec[p], 100 + i, *q.type);
        }
        r.dataId = q.dataId;
        r.chapterId = chapterId;
        run.questionList.append(q);
        run.resultList.append(r);
    }
    // One group per type, in order of first appearance.
    for (const QuestionListData &q : run.questionList) {
        auto it = std::find_if(run.detail.groups.begin(), run.detail.groups.end(),
                               [&](const QuestionGroupData &g) { return g.qtype == *q.type; });
        if (it == run.detail.groups.end())
            run.detail.groups.append(QuestionGroupData(*q.type, {q}));
        else
            it->questionList.append(q);
    }
    return run;
}

} // namespace RunFixture
