#pragma once
// How the paper pages reach the practising side: the past-paper list, the high-frequency sets,
// and the builders of the runs started from a card (handed to the page's RunStarter, which
// shows the overlay, restarts, resumes and enters). The functions can be replaced (tests, the
// demo); the defaults call the builders.
#include "catalogue/run_starter.h"
#include "core/models/paper_list_data.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

struct QualityRunRequest
{
    QList<qint64> ids;   // question ids of the set
    qint64 categoryId = 0;
    QString uuid;        // the set's run id
    QString name;        // "高频100题-试卷N"
};

using RunBuild = QCoro::Task<std::unique_ptr<StartableRun>>;

struct PaperRunHooks
{
    // The category's past papers with their figures, newest year first.
    std::function<QCoro::Task<QList<PaperListData>>(qint64 categoryId)> loadPastPapers;
    // Past-paper practice (exam false, practice type 3) or the timed exam (type 4).
    std::function<RunBuild(qint64 paperId, qint64 categoryId, bool exam)> buildPastPaper;
    // Makes or tops up the category's sets in "quality_question_ids_" + category id.
    std::function<QCoro::Task<void>(qint64 categoryId)> prepareQualitySets;
    // A set's run under its uuid (type 16, that run's answers restored).
    std::function<RunBuild(QualityRunRequest request)> buildQualitySet;
    // The stored run of a set as a view-only run.
    std::function<RunBuild(QString uuid, qint64 categoryId)> buildQualityReport;
    // A mock paper of the service as a timed exam (type 17).
    std::function<RunBuild(PaperListData paper, qint64 categoryId)> buildMockPaper;
};

class PaperRuns
{
public:
    // The functions in use; any left empty falls back to the default.
    static PaperRunHooks &hooks();
    static PaperRunHooks defaults();

    static QCoro::Task<QList<PaperListData>> loadPastPapers(qint64 categoryId);
    static RunBuild buildPastPaper(qint64 paperId, qint64 categoryId, bool exam);
    static QCoro::Task<void> prepareQualitySets(qint64 categoryId);
    static RunBuild buildQualitySet(QualityRunRequest request);
    static RunBuild buildQualityReport(QString uuid, qint64 categoryId);
    static RunBuild buildMockPaper(PaperListData paper, qint64 categoryId);
};
