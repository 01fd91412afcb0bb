#pragma once
// Practice types (the ids of paperTypeMap) that runs carry in their header and paper record,
// and the run flags derived from them.
#include "bank/models/question_models.h"

namespace PracticeType {
constexpr int Daily = 1;             // 每日一练
constexpr int Chapter = 2;           // 章节练习
constexpr int PastPaperPractice = 3; // 历年真题, practice mode
constexpr int PastPaperExam = 4;     // 历年真题, exam mode
constexpr int SmartPaper = 5;        // 智能组卷
constexpr int AnswerAnalysis = 7;    // 答案解析 (view-only)
constexpr int Special = 8;           // 专项练习
constexpr int ErrorReview = 9;       // 错题重练
constexpr int TopError = 11;         // 高频错题
constexpr int Quality = 16;          // 高频考点
constexpr int MockPaper = 17;        // 考前密卷: mock papers keep their own type, apart from past-paper exams
constexpr int ChapterQuiz = 19;      // 章节测验
constexpr int RePractice = 24;       // 重新练习 (favourites)
constexpr int LevelTest = 26;        // 水平测试
constexpr int MockContest = 27;      // 模考大赛
} // namespace PracticeType

// Exam-style: the run was opened as an exam, and is not a smart paper or chapter quiz that
// shows its analysis. Judging, colours, the analysis panel and the automatic advance follow
// this, never isExam alone.
inline bool isExamStyleRun(bool isExam, const QuestionDetailData &detail)
{
    if (!isExam)
        return false;
    const bool analysedType = detail.type == PracticeType::SmartPaper || detail.type == PracticeType::ChapterQuiz;
    return !(analysedType && detail.showAnalysis.value_or(false));
}
