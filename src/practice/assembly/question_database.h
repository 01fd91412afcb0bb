#pragma once
// Run assembly: what every practice-set builder shares (run ids, keying the earlier answers,
// grouping by question type, handing the set to a new run) and the builders that work from
// given question ids or a stored run. The fixed tables of question-type labels and smart-paper
// difficulty choices live here too.
//
// Every builder answers a run that its caller owns (enter it or discard() it) or nullptr when
// the bank yields no question (the caller shows its toast). Store failures read as nothing
// found; a failing bank query reaches the caller.
#include "bank/file/bank_handle.h"
#include "bank/models/question_models.h"
#include "practice/run/question_handler.h"
#include "practice/run/run_context.h"
#include "progress/stores/history_database.h"
#include "progress/stores/result_database.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>

class SqliteDatabase;

struct QuestionByIdsOptions
{
    QList<qint64> ids;            // question ids, or bank row ids with useDataId
    qint64 categoryId = 0;
    int practiceType = 0;         // 8, 11, 16, 24 by the current callers
    std::optional<QString> name;
    bool useDataId = false;
    QString uuid;                 // non-empty: the run id, and that run's history is restored
    bool withHistory = true;
};

// A view-only run of given questions showing the answers one finished run gave them.
struct TempRunOptions
{
    QList<qint64> ids;     // question ids, in the order the run shows them
    qint64 categoryId = 0;
    QString uuid;          // the finished run whose answers are shown
};

// Error re-practice of given questions.
struct ErrorReviewOptions
{
    QList<qint64> ids;          // question ids
    qint64 categoryId = 0;
    bool successRemove = false; // enough right answers take a question out of the error book
};

// A finished run rebuilt for its report.
struct ResultRunOptions
{
    QString uuid;          // the stored run
    qint64 categoryId = 0;
};

// Special practice of one question type.
struct TypeRunOptions
{
    qint64 categoryId = 0;
    QString name;          // the run's name
    int total = 0;         // the question total its header shows
    int type = 0;          // the question type; -2 every type
};

class QuestionDatabase
{
public:
    // ---- tables ----

    // Question type -> label, ascending by type ("全部试题" for -2 ... "案例分析" for 6).
    static const QList<std::pair<int, QString>> &typeMap();
    // The label of a type, empty text for none or an unknown type.
    static QString typeLabel(std::optional<int> type);
    struct LevelChoice
    {
        QString label;
        int value = 0;
    };
    // "随机" 0, "简单" 1, "中等" 2, "困难" 3.
    static const QList<LevelChoice> &levelList();

    // ---- shared assembly steps ----

    // A new version-4 UUID for a run header, from the context's id source.
    static QString newRunId(const RunContext &context);
    // The open question bank, taken again after every await (the connection may be replaced).
    static QCoro::Task<BankHandle> bank();
    // History rows -> earlier answers (History::toHistory), keyed by topic id for top-level rows
    // and by data id for child rows; a child row without data id is skipped; of two rows with
    // one key the later wins.
    static EarlierAnswers keyHistory(const QList<History> &rows);
    // Answer rows (history or not) of one run -> earlier answers with isHistory false and no
    // data id; keyed as keyHistory.
    static EarlierAnswers keyResults(const QList<Result> &rows);
    // One group per question type in order of first appearance (a question without a type
    // counts as 0); sortGroups orders the groups by ascending type.
    static QList<QuestionGroupData> groupByType(const QList<QuestionListData> &questions, bool sortGroups);
    // Ascending question id (stable).
    static void sortByQuestionId(QList<QuestionListData> &questions);
    // Creates the run with the context, awaits its initQuestionList and answers it. A failure
    // deletes the run (it is unregistered) and reaches the caller.
    static QCoro::Task<QuestionHandler *> handOver(QuestionDetailData header, EarlierAnswers results, RunContext context);

    // ---- builders ----

    // A set of given questions (special practice, top errors, high-frequency sets, favourites):
    // those of the ids the bank holds as questions; its total is their number.
    static QCoro::Task<QuestionHandler *> getQuestionByIds(QuestionByIdsOptions options, RunContext context);
    // A view-only run showing the answers one finished run gave these questions.
    static QCoro::Task<QuestionHandler *> generateTempByQuestionIds(TempRunOptions options, RunContext context);
    // Error re-practice of the given questions; never nothing (no match: a run without groups).
    static QCoro::Task<QuestionHandler *> generateErrorReviewByQuestionIds(ErrorReviewOptions options, RunContext context);
    // A finished run rebuilt for its report (view-only).
    static QCoro::Task<QuestionHandler *> generateResultByUuid(ResultRunOptions options, RunContext context);
    // Special practice of one question type (-2: every type); nothing when the category has no
    // question of it.
    static QCoro::Task<QuestionHandler *> getQuestionByType(TypeRunOptions options, RunContext context);
};
