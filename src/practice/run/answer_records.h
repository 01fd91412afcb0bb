#pragma once
// The change records an answer leaves: the "add_result" record of the question answered, the
// case question's own record as its children are answered, and the key of the error-book
// removal counter of error re-practice.
#include "bank/models/question_models.h"
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace AnswerRecords {

// The properties of the "add_result" record of one judged answer. parentId: the case
// question's id while one of its children is answered, else 0.
Json answer(const QuestionDetailData &detail, const QuestionResultData &result, const std::optional<qint64> &dataId,
            qint64 parentId, const QDateTime &now);
// The case question's own record, queued once its last open child is answered and again
// whenever a changed child answer turns its judgement: right (1) when every child is right,
// wrong (0, error mark set) when one is wrong, so every figure read from the records counts the
// case as the run does (a case with an open child has no record of its own: not answered). A
// restored case is written to the run its stored record belongs to.
Json parent(const QuestionDetailData &detail, const QuestionResultData &parent, const QDateTime &now);

// Error re-practice: the counter preference key of a question id.
QString removalCounterKey(qint64 questionId);

} // namespace AnswerRecords
