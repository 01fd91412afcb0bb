#pragma once
// The past papers of a category: a card per paper with its practise button (practice, resumed
// at the question last shown, restarted once every question was answered) and "考试模式" (a
// timed exam from the first question). The cards load again each time a page above the page
// closes, so back from a run they show its progress and the exam's score.
#include "app/catalogue/catalogue_content_state.h"
#include "app/startup/app_context.h"
#include "app/zti/zti_paper_model.h"
#include "core/nav/route_names.h"

class ZtiWidgetState : public CatalogueContentState
{
    Q_OBJECT
    QML_ELEMENT
    // The paper cards, in list order (newest year first).
    Q_PROPERTY(ZtiPaperModel *papers READ papers CONSTANT)

public:
    // QML's: the papers and runs of the engine's context.
    explicit ZtiWidgetState(QObject *parent = nullptr);
    // context->paperRuns lists the papers and builds their runs.
    explicit ZtiWidgetState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    ZtiPaperModel *papers() { return &m_model; }

    // The practise button of a card.
    Q_INVOKABLE void practise(int row);
    // "考试模式" of a card.
    Q_INVOKABLE void startExam(int row);

    static QString resumeKey(qint64 paperId); // "zti_" + paper id
    static QString failureText();             // "试题载入失败，请联系客服"
    static inline const QString pageRoute = RouteNames::zti;

signals:
    // A start ended; for tests and the log.
    void startFinished(RunStarter::Outcome outcome);

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;

private:
    static QCoro::Task<void> runPractise(QPointer<ZtiWidgetState> self, PaperListData paper);
    static QCoro::Task<void> runExam(QPointer<ZtiWidgetState> self, PaperListData paper);
    static QCoro::Task<void> clearPractice(qint64 paperId);

    AppContextLink m_context;
    ZtiPaperModel m_model;
};
