#pragma once
// How the paper pages reach the practising side: the past-paper list, the high-frequency sets,
// and the runs started from a card. Each start builds the run and, when it holds questions,
// opens the question page at the position the run resumes from. The functions can be replaced
// (tests, the demo); the defaults call the builders.
#include "core/models/paper_list_data.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

// What came of a start.
enum class RunStart {
    Entered,     // the question page was opened
    NotBuilt,    // the builder yielded nothing
    NoQuestions, // the run held no question (the paper's questions are missing from the bank)
};

struct QualityRunRequest
{
    QList<qint64> ids;   // question ids of the set
    qint64 categoryId = 0;
    QString uuid;        // the set's run id
    QString name;        // "高频100题-试卷N"
};

struct PaperRunHooks
{
    // The category's past papers with their figures, newest year first.
    std::function<QCoro::Task<QList<PaperListData>>(qint64 categoryId)> loadPastPapers;
    // Past-paper practice (resumes at "zti_" + paper id) and the timed exam (first question).
    std::function<QCoro::Task<RunStart>(qint64 paperId, qint64 categoryId)> startPastPractice;
    std::function<QCoro::Task<RunStart>(qint64 paperId, qint64 categoryId)> startPastExam;
    // Makes or tops up the category's sets in "quality_question_ids_" + category id.
    std::function<QCoro::Task<void>(qint64 categoryId)> prepareQualitySets;
    // A set's run under its uuid (resumes at "quality_" + uuid).
    std::function<QCoro::Task<RunStart>(QualityRunRequest request)> startQualitySet;
    // The finished run of a set as a view-only run.
    std::function<QCoro::Task<RunStart>(QString uuid, qint64 categoryId)> openQualityReport;
    // A mock paper of the service as a timed exam (first question).
    std::function<QCoro::Task<RunStart>(PaperListData paper, qint64 categoryId)> startMockPaper;
};

class PaperRuns
{
public:
    // The functions in use; any left empty falls back to the default.
    static PaperRunHooks &hooks();
    static PaperRunHooks defaults();

    static QCoro::Task<QList<PaperListData>> loadPastPapers(qint64 categoryId);
    static QCoro::Task<RunStart> startPastPractice(qint64 paperId, qint64 categoryId);
    static QCoro::Task<RunStart> startPastExam(qint64 paperId, qint64 categoryId);
    static QCoro::Task<void> prepareQualitySets(qint64 categoryId);
    static QCoro::Task<RunStart> startQualitySet(QualityRunRequest request);
    static QCoro::Task<RunStart> openQualityReport(QString uuid, qint64 categoryId);
    static QCoro::Task<RunStart> startMockPaper(PaperListData paper, qint64 categoryId);
};
