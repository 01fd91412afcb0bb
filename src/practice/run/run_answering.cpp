// Answering a run: judging, the records an answer leaves, the error-book removal counters and
// the decision to move on. Kept apart from the run's building and ending.
#include "practice/run/answer_records.h"
#include "practice/run/practice_type.h"
#include "practice/run/question_handler.h"
#include "practice/run/run_environment.h"

#include "core/preferences.h"
#include "progress/stores/record_sink.h"

#include <algorithm>

QuestionResultData *QuestionHandler::recordAt(int index, std::optional<int> child)
{
    return child ? childResultAt(index, *child) : resultAt(index);
}

const QuestionListData *QuestionHandler::questionAt(int index, std::optional<int> child) const
{
    if (index < 0 || index >= m_questions.size())
        return nullptr;
    const QuestionListData &q = m_questions[index];
    if (!child)
        return &q;
    return *child >= 0 && *child < q.subList.size() ? &q.subList[*child] : nullptr;
}

bool QuestionHandler::takesAnswers(int index, std::optional<int> child) const
{
    const QuestionListData *q = questionAt(index, child);
    if (!q || index >= m_results.size())
        return false;
    const QuestionResultData &top = m_results[index];
    if (child && *child >= top.subList.size())
        return false;
    const int type = q->typeOr(QuestionType::Single);
    if (type == QuestionType::Introduction || !RunScoring::isQuestion(top))
        return false;
    // A case question is answered through its children.
    return !(type == QuestionType::Case && !child);
}

std::optional<bool> QuestionHandler::judgementAt(int index) const
{
    if (index < 0 || index >= m_results.size())
        return std::nullopt;
    return RunScoring::judgement(m_results[index]);
}

void QuestionHandler::setTicked(int index, std::optional<int> child, QStringList letters)
{
    QuestionResultData *r = recordAt(index, child);
    if (!r || isEnded() || !takesAnswers(index, child))
        return;
    std::sort(letters.begin(), letters.end());
    r->checked = std::move(letters);
    notifyAnswerChanged(index);
}

bool QuestionHandler::setAnswerText(int index, std::optional<int> child, const QString &text)
{
    QuestionResultData *r = recordAt(index, child);
    if (!r || r->answer || isEnded() || !takesAnswers(index, child))
        return false;
    r->answer = text;
    notifyAnswerChanged(index);
    return true;
}

QuestionHandler::AnswerOutcome QuestionHandler::answer(int index, std::optional<int> child, const Answer &x)
{
    AnswerOutcome out;
    // A view-only run (an analysis, a past report) shows the answers; it takes none.
    if (!m_initialised || isEnded() || isTemp() || !takesAnswers(index, child))
        return out;
    if (!x.checked && !x.mastered)
        return out;
    QuestionResultData *r = recordAt(index, child);
    const QuestionListData *q = questionAt(index, child);
    // Once judged, only an exam takes the answer again (its choices may be changed).
    if (r->result && (!m_isExam || x.mastered))
        return out;
    if (x.checked && m_isRecite && !isExamStyle())
        return out;

    QuestionResultData &top = m_results[index];
    const std::optional<bool> before = RunScoring::judgement(top);

    if (x.checked) {
        QStringList letters = *x.checked;
        std::sort(letters.begin(), letters.end());
        r->checked = letters;
    }
    const bool right = x.mastered ? *x.mastered : r->checked.value_or(QStringList()) == r->rightList;
    r->result = right;
    if (child)
        top.result = RunScoring::caseResult(top);

    const QDateTime now = m_context.env().now();
    if (m_detail.type == PracticeType::ErrorReview) {
        keepRemovalCounter(*r);
        // A case question stands in the error book by its own record: it counts towards leaving
        // it once every child is answered, and all of them right.
        const auto answered = [](const QuestionResultData &c) { return c.result.has_value(); };
        if (child && std::all_of(top.subList.cbegin(), top.subList.cend(), answered))
            keepRemovalCounter(top);
    } else {
        RecordSink &sink = m_context.sink();
        if (sink.addRecord(AnswerRecords::answer(m_detail, *r, q->dataId, child ? top.id : 0, now),
                           QStringLiteral("add_result")))
            ++out.recordsQueued;
        // The case question's own record follows its judgement: none while a child is open,
        // written once the last child is answered and again whenever a changed answer (in an
        // exam) turns it.
        const std::optional<bool> after = RunScoring::judgement(top);
        if (child && after && after != before
            && sink.addRecord(AnswerRecords::parent(m_detail, top, now), QStringLiteral("add_result")))
            ++out.recordsQueued;
    }

    out.taken = true;
    out.right = right;
    out.questionResult = RunScoring::judgement(top);
    out.questionChanged = !child || out.questionResult != before;

    const AppSetting setting = m_context.settings->answering();
    const bool advance = isExamStyle() || (right && setting.successNext) || (!right && setting.errorNext);
    if (advance) {
        if (!child)
            out.next = AnswerOutcome::Next::Question;
        else if (*child < m_questions[index].subList.size() - 1)
            out.next = AnswerOutcome::Next::Child;
    }
    notifyAnswerChanged(index);
    return out;
}

void QuestionHandler::keepRemovalCounter(const QuestionResultData &result)
{
    if (!result.result.value_or(false) || !m_detail.successRemove.value_or(false))
        return;
    Preferences &prefs = m_context.preferences();
    const QString key = AnswerRecords::removalCounterKey(result.id);
    const qint64 n = prefs.getInt(key).value_or(0) + 1;
    if (n < m_context.settings->answering().successRemoveNum) {
        prefs.setInt(key, n);
        return;
    }
    Json props = Json::object();
    props["topic_id"] = result.id;
    m_context.sink().addRecord(props, QStringLiteral("del_error"));
    prefs.remove(key);
}
