#pragma once
// How the paper pages reach the practising side: the past-paper list, the high-frequency sets,
// and the builders of the runs started from a card (handed to the page's RunStarter, which
// shows the overlay, restarts, resumes and enters). The pages take their PaperRunSource from
// their context: the builders (BuilderPaperRuns) in the application, a double in tests.
#include "practice/run/run_context.h"
#include "catalogue/run_starter.h"
#include "core/models/paper_list_data.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

struct QualityRunRequest
{
    QList<qint64> ids;   // question ids of the set
    qint64 categoryId = 0;
    QString uuid;        // the set's run id
    QString name;        // "高频100题-试卷N"
};

using RunBuild = QCoro::Task<std::unique_ptr<StartableRun>>;

// What the paper pages start and load.
class PaperRunSource
{
public:
    virtual ~PaperRunSource() = default;
    // The category's past papers with their figures, newest year first.
    virtual QCoro::Task<QList<PaperListData>> loadPastPapers(qint64 categoryId) = 0;
    // Past-paper practice (exam false, practice type 3) or the timed exam (type 4).
    virtual RunBuild buildPastPaper(qint64 paperId, qint64 categoryId, bool exam) = 0;
    // Makes or tops up the category's sets in "quality_question_ids_" + category id.
    virtual QCoro::Task<void> prepareQualitySets(qint64 categoryId) = 0;
    // A set's run under its uuid (type 16, that run's answers restored).
    virtual RunBuild buildQualitySet(QualityRunRequest request) = 0;
    // The stored run of a set as a view-only run.
    virtual RunBuild buildQualityReport(QString uuid, qint64 categoryId) = 0;
    // A mock paper of the service as a timed exam (type 17).
    virtual RunBuild buildMockPaper(PaperListData paper, qint64 categoryId) = 0;
};

// The practising side's builders and stores.
class BuilderPaperRuns : public PaperRunSource
{
public:
    // runs: the context each build is handed, asked for at every build.
    explicit BuilderPaperRuns(std::function<RunContext()> runs) : m_runs(std::move(runs)) {}
    QCoro::Task<QList<PaperListData>> loadPastPapers(qint64 categoryId) override;
    RunBuild buildPastPaper(qint64 paperId, qint64 categoryId, bool exam) override;
    QCoro::Task<void> prepareQualitySets(qint64 categoryId) override;
    RunBuild buildQualitySet(QualityRunRequest request) override;
    RunBuild buildQualityReport(QString uuid, qint64 categoryId) override;
    RunBuild buildMockPaper(PaperListData paper, qint64 categoryId) override;

private:
    std::function<RunContext()> m_runs;
};
