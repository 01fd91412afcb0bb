#pragma once
// The value types that carry questions through the application: one question with its options
// and child questions, the header of a practice run with its groups, and one answer in a run.
//
// fromJson/fromPaper read string-keyed maps (bank rows or decoded JSON). Keys are strict unless
// noted: an integer key holds an integer (or is missing/null: none), a text key holds text;
// anything else throws BankModelError.
#include "bank/models/bank_text.h"
#include "bank/models/model_parse.h"
#include "core/json.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// Question types as the bank stores them.
namespace QuestionType {
constexpr int All = -2;          // a filter value
constexpr int Introduction = -1; // a type introduction, not a question
constexpr int Single = 0;
constexpr int Multiple = 1;
constexpr int Indefinite = 2;
constexpr int TrueFalse = 3;
constexpr int FillIn = 4;
constexpr int QuestionAnswer = 5;
constexpr int Case = 6;
inline bool hasOptions(int type) { return type >= Single && type <= TrueFalse; }
} // namespace QuestionType

// One option of a choice question.
struct QuestionOptionData
{
    std::optional<QString> seq;     // "seq": the option letter
    std::optional<qint64> id;       // "id"
    BankText content;               // "content": option HTML
    std::optional<qint64> topicId;  // "topicId": the topicId of its question

    static QuestionOptionData fromJson(const Json &map);
    Json toJson() const;
};

// One question, or one child question of a case question.
struct QuestionListData
{
    std::optional<qint64> id;          // "questionId": the question's identity
    std::optional<qint64> dataId;      // "id": the bank row id
    std::optional<qint64> topicId;     // "topicId": options are attached by it
    std::optional<qint64> parentId;    // "parentId": 0 for a top-level question
    std::optional<qint64> categoryId;  // "categoryId"
    std::optional<int> level;          // "level": difficulty
    BankText analysisText;               // analysis HTML
    std::optional<QString> answerOption; // correct letters, comma-separated
    std::optional<QString> topicName;    // test-point name
    std::optional<qint64> com;           // answer count kept in the bank row
    std::optional<qint64> success;       // correct count kept in the bank row
    std::optional<int> belong;
    std::optional<qint64> sort;
    std::optional<qint64> paperId;
    std::optional<QString> paperName;
    std::optional<qint64> chapterId;
    std::optional<QString> chapterName;
    double score = 0.0;                  // "score", converted
    QList<qint64> chapterPath = topLevelPath(); // "chapterPath", converted ("12,0,15")
    std::optional<int> type;             // question type
    BankText content;                    // question HTML
    QList<QuestionOptionData> optionList;
    QList<QuestionListData> subList;     // child questions of a case question

    // Set while a run is shown.
    std::optional<int> index;            // the question's number in the run
    bool hasResult = false;
    bool isCollect = false;
    QVariant statistic;                  // the question's answer statistics; null until loaded
    QVariant commentList;                // the question's comments; null until loaded
    bool detailLoading = false;
    bool detailLoaded = false;

    static QuestionListData fromJson(const Json &map);
    // A question named by a paper's question list: only "id" is read, as the question id.
    static QuestionListData fromPaper(const Json &map);
    // The bank-row keys (and "optionList"/"subList"), as fromJson reads them.
    Json toJson() const;

    int typeOr(int fallback) const { return type.value_or(fallback); }
    // {0}, the path of a question filed nowhere; one list shared by the questions that take it.
    static QList<qint64> topLevelPath();

    // Identity is the question id alone.
    friend bool operator==(const QuestionListData &a, const QuestionListData &b) { return a.id == b.id; }
};

inline size_t qHash(const QuestionListData &q, size_t seed = 0)
{
    return q.id ? qHash(*q.id, seed) : qHash(-1, seed);
}

// The questions of one question type inside a run.
struct QuestionGroupData
{
    int qtype = 0;
    std::optional<int> questionTotal;
    QList<QuestionListData> questionList;

    QuestionGroupData() = default;
    explicit QuestionGroupData(int type, QList<QuestionListData> list = {})
        : qtype(type), questionList(std::move(list)) {}

    // From a paper group map ("qtype", "questionTotal", "questionList", "groupName",
    // "groupDesc", "questionScore").
    static QuestionGroupData fromPaper(const Json &map);
};

// The header of one practice run.
struct QuestionDetailData
{
    qint64 categoryId = 0;
    bool isZti = false;     // exam-style run
    std::optional<QString> name;
    int type = 0;           // practice type (paperTypeMap id)

    std::optional<int> answerTime;   // minutes
    std::optional<qint64> chapterId;
    std::optional<QString> chapterName;
    std::optional<double> choiceScore;
    std::optional<int> choiceType;
    std::optional<QString> id;       // the run's UUID
    bool isSave = true;
    std::optional<bool> isTemp;
    std::optional<double> lastScore;
    std::optional<int> level;
    std::optional<qint64> paperId;
    std::optional<QString> paperName;
    std::optional<bool> randOption;
    std::optional<double> score;
    std::optional<bool> showAnalysis;
    std::optional<int> sortType;     // 2 = unanswered first
    std::optional<bool> successRemove;
    std::optional<int> total;

    QList<QuestionGroupData> groups;
    std::optional<qint64> projectId;
    std::optional<QString> projectName;

    QuestionDetailData() = default;
    QuestionDetailData(qint64 categoryId, bool isZti, std::optional<QString> name, int type)
        : categoryId(categoryId), isZti(isZti), name(std::move(name)), type(type) {}
};

// The user's answer to one question inside a run.
struct QuestionResultData
{
    qint64 id = 0;       // the question id
    int type = 0;        // question type
    std::optional<QString> answer;
    std::optional<qint64> chapterId;
    std::optional<QStringList> checked;
    std::optional<qint64> dataId;
    bool isHistory = false;
    // A restored answer: the run its stored record belongs to (a case question's record is
    // written there again when a later child changes its judgement).
    std::optional<QString> historyUuid;
    std::optional<QMap<QString, QString>> randMap;
    std::optional<bool> result;      // none = unanswered
    std::optional<double> score;

    QStringList rightList;
    QList<QuestionResultData> subList;

    QuestionResultData() = default;
    QuestionResultData(qint64 id, int type) : id(id), type(type) {}
};
