/*
 * Turns judged answers into the properties of change records. Both builders take the run-level
 * values from the header through one shared helper, overlay the fields of the question's record
 * and serialise with toMap. Nothing is queued here: the caller supplies the time and hands the
 * Json to its sink.
 */
#include "practice/run/answer_records.h"

#include "practice/run/run_scoring.h"
#include "progress/sync/record_data.h"

namespace AnswerRecords {

namespace {

UserResult runValues(const QuestionDetailData &detail, const QDateTime &now)
{
    UserResult u;
    u.uuid = detail.id.value_or(QString());
    u.chapterId = detail.chapterId;
    u.chapterName = detail.chapterName;
    u.paperId = detail.paperId;
    u.paperName = detail.paperName;
    u.categoryId = detail.categoryId;
    u.paperType = detail.type;
    u.isHistory = true;
    u.createdAt = now;
    return u;
}

std::optional<Json> randMapJson(const QuestionResultData &r)
{
    // No map gives no value, while an empty map gives an empty object.
    if (!r.randMap)
        return std::nullopt;
    Json m = Json::object();
    for (auto it = r.randMap->cbegin(); it != r.randMap->cend(); ++it)
        m[json::s(it.key())] = json::s(it.value());
    return m;
}

} // namespace

Json answer(const QuestionDetailData &detail, const QuestionResultData &result, const std::optional<qint64> &dataId,
            qint64 parentId, const QDateTime &now)
{
    UserResult u = runValues(detail, now);
    u.topicId = result.id;
    u.parentId = parentId;
    u.dataId = dataId;
    u.randMap = randMapJson(result);
    // A missing judgement is written as wrong: result 0, with the error mark set.
    u.result = result.result.value_or(false) ? 1 : 0;
    u.type = result.type;
    u.checked = result.checked;
    u.answer = result.answer;
    u.isError = !result.result.value_or(false);
    return u.toMap();
}

Json parent(const QuestionDetailData &detail, const QuestionResultData &parent, const QDateTime &now)
{
    UserResult u = runValues(detail, now);
    // Must follow runValues, as it replaces the header's id set there; the chapter and paper
    // fields stay the current header's.
    if (parent.isHistory && parent.historyUuid)
        u.uuid = *parent.historyUuid;
    // An open case would be written as wrong here, so call this only once a judgement exists.
    const bool right = RunScoring::judgement(parent).value_or(false);
    u.topicId = parent.id;
    u.parentId = 0;
    u.dataId = parent.dataId;
    u.randMap = randMapJson(parent);
    u.result = right ? 1 : 0;
    u.type = parent.type;
    u.checked = parent.checked;
    u.answer = parent.answer;
    u.isError = !right;
    return u.toMap();
}

QString removalCounterKey(qint64 questionId) { return QStringLiteral("error_remove_num_%1").arg(questionId); }

} // namespace AnswerRecords
