/*
 * Reads the handler's accessors into one plain value, which the result code then uses without the
 * handler.
 */
#include "practice/result/finished_run.h"

#include "practice/run/question_handler.h"

FinishedRun FinishedRun::of(const QuestionHandler &run)
{
    FinishedRun f;
    f.detail = run.questionDetail();
    f.questionList = run.questionList();
    f.resultList = run.resultList();
    f.isExam = run.isExam();
    f.usedSec = run.usedSec();
    return f;
}
