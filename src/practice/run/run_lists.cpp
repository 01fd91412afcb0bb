// Building a run's two parallel lists (questions and their answer records) from the header's
// groups and the earlier answers, with the options shuffled where the header asks for it, and
// the paper record a saved practice run starts with.
#include "practice/run/question_handler.h"

#include "practice/run/run_environment.h"
#include "practice/run/run_internals.h"
#include "progress/stores/paper_database.h"

#include <algorithm>

using RunInternals::optNum;
using RunInternals::optText;

// ---------------------------------------------------------------- option shuffle

namespace OptionShuffle {

// Lists the option letters in list order; an option without one yields an empty string, so
// positions still match.
QStringList letters(const QuestionListData &question)
{
    QStringList out;
    for (const QuestionOptionData &o : question.optionList)
        out << o.seq.value_or(QString());
    return out;
}

// Renames and reorders the options by the record's letter map, making the map first if needed, and
// returns the right letters under their new names. With A,B,C,D drawn as C,A,D,B, the old B
// becomes A and comes first, followed by the old D, A and C; a right answer of A,C becomes C,D.
QStringList apply(QuestionListData &question, QuestionResultData &record, bool shuffle, RunEnvironment &env)
{
    // Splitting an empty answer gives one empty entry, not an empty list; code that counts right
    // letters has to skip it.
    QStringList right = question.answerOption.value_or(QString()).split(QLatin1Char(','));
    const int type = question.typeOr(0);
    const bool choice = type == QuestionType::Single || type == QuestionType::Multiple
                        || type == QuestionType::Indefinite;
    // A map already in the record is applied even when shuffling is off: the ticked letters of an
    // earlier answer refer to that arrangement.
    if (shuffle || record.randMap) {
        // A new map is drawn just for choice questions with options; an existing one is never
        // redrawn.
        if (!record.randMap && choice && !question.optionList.isEmpty()) {
            const QStringList before = letters(question);
            QStringList after = before;
            env.shuffle(after);
            QMap<QString, QString> map;
            for (qsizetype k = 0; k < before.size(); ++k)
                map.insert(before[k], after[k]);
            // Kept in the record so that the same arrangement can be rebuilt when the answer is
            // restored.
            record.randMap = map;
        }
        if (record.randMap) {
            const QMap<QString, QString> &map = *record.randMap;
            // Position by position over the shorter of options and entries; the map's entries
            // follow the bank's letter order, as the options do.
            const QList<QString> values = map.values();
            const qsizetype n = std::min<qsizetype>(values.size(), question.optionList.size());
            for (qsizetype k = 0; k < n; ++k)
                question.optionList[k].seq = values[k];
            // The letters now stand in shuffled order; sorting by them makes the options read A,
            // B, C again while their contents have moved.
            std::stable_sort(question.optionList.begin(), question.optionList.end(),
                             [](const QuestionOptionData &a, const QuestionOptionData &b) {
                                 return a.seq.value_or(QString()) < b.seq.value_or(QString());
                             });
            for (QString &letter : right) {
                // Looks up the original letter; one without an entry, or with an empty one, keeps
                // its name.
                auto it = map.constFind(letter);
                if (it != map.cend() && !it.value().isEmpty())
                    letter = it.value();
            }
        }
    }
    // Renaming can break the order: A,C under A→D and C→B gives D,B, returned as B,D.
    std::sort(right.begin(), right.end());
    return right;
}

} // namespace OptionShuffle

// ---------------------------------------------------------------- the lists

QCoro::Task<void> QuestionHandler::initQuestionList(QuestionDetailData detail, std::optional<EarlierAnswers> results)
{
    // Header, counters, flags.
    m_detail = std::move(detail);
    // handleSubmit and endExam do nothing until this is set.
    m_initialised = true;
    if (m_usedSec != 0) {
        m_usedSec = 0;
        emit usedSecChanged();
    }
    m_questions.clear();
    m_results.clear();
    if (m_detail.isZti)
        m_isExam = true;
    if (m_detail.isTemp.value_or(false))
        setIsRecite(true);
    m_openedDate = m_context.env().todayText();
    const bool shuffle = m_detail.randOption.value_or(false);
    // Must outlive the reference below, which binds to it when there are no earlier answers.
    const EarlierAnswers none;
    const EarlierAnswers &earlier = results ? *results : none;

    // The parallel lists, group by group.
    int position = 0;
    for (const QuestionGroupData &group : m_detail.groups) {
        // Taken by copy: index, options and letters are changed here, while the groups in the
        // header stay as they came.
        for (QuestionListData question : group.questionList) {
            question.type = group.qtype;
            // Must come before the question is moved into its list, since recordFor also sets its
            // hasResult and reorders its options.
            QuestionResultData record = recordFor(question, group.qtype, earlier, shuffle);
            question.index = position++;
            m_questions.append(std::move(question));
            m_results.append(std::move(record));
        }
    }
    // Runs before the signals, so that listeners see the final order.
    if (m_detail.sortType == 2)
        putUnansweredFirst();
    emit headerChanged();
    emit listsChanged();
    emit answersChanged();

    // The run in progress; one it replaces goes once no page holds it.
    QuestionHandler *before = m_context.port->runInProgress();
    m_context.port->setRunInProgress(this);
    if (before && before != this)
        releaseLater(before);

    // The paper record of a saved practice run, once per uuid.
    if (!m_detail.isSave || m_detail.isTemp.value_or(false) || m_detail.isZti)
        co_return;
    QPointer<QuestionHandler> self(this);
    try {
        co_await insertPaperRecord();
    } catch (...) {
        // A run whose record could not be written is taken out of progress again, and the error
        // goes on to the caller.
        if (self)
            unregister();
        throw;
    }
}

// Restores the earlier answer or makes an empty record, then fits it to the question: children,
// right letters and scores are rebuilt either way. It changes the question too.
QuestionResultData QuestionHandler::recordFor(QuestionListData &question, int type, const EarlierAnswers &earlier,
                                              bool shuffle)
{
    QuestionResultData record;
    const qint64 qid = question.id.value_or(0);
    // Questions are looked up by id, their children further down by dataId, both in the same map;
    // a question without an id counts as new.
    auto found = question.id ? earlier.constFind(qid) : earlier.cend();
    if (found != earlier.cend()) {
        question.hasResult = true;
        record = found.value();
        record.dataId = question.dataId;
    } else {
        question.hasResult = false;
        record = QuestionResultData(qid, type);
        record.dataId = question.dataId;
        record.chapterId = question.chapterId;
        record.checked = QStringList();
    }
    QList<QuestionResultData> children;
    for (qsizetype k = 0; k < question.subList.size(); ++k) {
        QuestionListData &child = question.subList[k];
        QuestionResultData childRecord;
        auto childFound = child.dataId ? earlier.constFind(*child.dataId) : earlier.cend();
        if (childFound != earlier.cend()) {
            childRecord = childFound.value();
        } else {
            childRecord = QuestionResultData(child.id.value_or(0), child.typeOr(0));
            childRecord.dataId = child.dataId;
            childRecord.checked = QStringList();
        }
        child.index = int(k);
        // A question-and-answer child carries no score, so creditOf gives it 0 even when it is
        // marked right.
        childRecord.score = child.typeOr(0) == QuestionType::QuestionAnswer ? std::nullopt
                                                                            : std::optional<double>(child.score);
        childRecord.rightList = OptionShuffle::apply(child, childRecord, shuffle, m_context.env());
        children.append(std::move(childRecord));
    }
    if (!question.subList.isEmpty()) {
        record.subList = std::move(children);
        // A case question stands as its children do (judged once all are answered); a
        // restored one whose children came without answers keeps its own result.
        if (RunScoring::anyChildAnswered(record) || found == earlier.cend())
            record.result = RunScoring::caseResult(record);
    }
    // The right letters are recomputed for a restored record as well, so that they agree with its
    // letter map.
    record.rightList = OptionShuffle::apply(question, record, shuffle, m_context.env());
    record.score = type == QuestionType::QuestionAnswer ? std::nullopt : std::optional<double>(question.score);
    return record;
}

void QuestionHandler::putUnansweredFirst()
{
    // Each record moves with its question.
    QList<qsizetype> order(m_questions.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // Works on indices because the test reads m_questions, which must stay intact until the order
    // is known. With hasResult true, false, true, false the order becomes 1, 3, 0, 2: stable
    // within both halves.
    std::stable_partition(order.begin(), order.end(), [&](qsizetype i) { return !m_questions[i].hasResult; });
    QList<QuestionListData> questions;
    QList<QuestionResultData> records;
    questions.reserve(order.size());
    records.reserve(order.size());
    for (qsizetype i : order) {
        questions.append(std::move(m_questions[i]));
        records.append(std::move(m_results[i]));
    }
    m_questions = std::move(questions);
    m_results = std::move(records);
    // The index must equal the position in the list, so it is renumbered after the move.
    for (qsizetype i = 0; i < m_questions.size(); ++i)
        m_questions[i].index = int(i);
}

// Writes the opening record unless one with this uuid exists, so reopening a stored run does not
// reset its score and counters.
QCoro::Task<void> QuestionHandler::insertPaperRecord()
{
    QPointer<QuestionHandler> self(this);
    const std::optional<Paper> existing = co_await PaperDatabase::getWithUuid(m_detail.id.value_or(QString()));
    if (!self || existing)
        co_return;
    co_await PaperDatabase::insert(paperRecord(std::nullopt), m_context.records);
}

// Builds the full record for two moments: without an outcome the opening one, with zeros,
// last_index and the project fields; with an outcome the handed-in one, with its score, counts and
// time used.
Json QuestionHandler::paperRecord(const std::optional<RunScore> &handedIn) const
{
    const bool opening = !handedIn;
    // When the catalogue has no such category, category_name is written as null but category_id is
    // kept.
    const std::optional<CategoryListData> category = m_context.catalogue->category(m_detail.categoryId);
    Json paper;
    paper["uuid"] = json::s(m_detail.id.value_or(QString()));
    paper["name"] = optText(m_detail.name);
    paper["type"] = m_detail.type;
    paper["question_ids"] = json::s(RunScoring::questionIdText(m_questions));
    paper["level"] = optNum(m_detail.level);
    paper["last_score"] = opening ? Json(0) : Json(handedIn->score);
    paper["score"] = optNum(m_detail.score);
    paper["total"] = optNum(m_detail.total);
    paper["success"] = opening ? 0 : handedIn->success;
    paper["error"] = opening ? 0 : handedIn->error;
    paper["used_sec"] = opening ? 0 : m_usedSec;
    if (opening)
        paper["last_index"] = 0;
    paper["paper_name"] = optText(m_detail.paperName);
    paper["paper_id"] = optNum(m_detail.paperId);
    paper["chapter_name"] = optText(m_detail.chapterName);
    paper["chapter_id"] = optNum(m_detail.chapterId);
    paper["category_name"] = category ? Json(json::s(category->name)) : Json(nullptr);
    paper["category_id"] = m_detail.categoryId;
    if (opening)
        paper["project_name"] = optText(m_detail.projectName);
    // The date comes from initQuestionList, so a run opened before midnight and handed in after it
    // carries the day it was opened.
    paper["complete_at"] = json::s(m_openedDate);
    if (opening)
        paper["project_id"] = optNum(m_detail.projectId);
    return paper;
}
