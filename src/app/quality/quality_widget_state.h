#pragma once
// The high-frequency sets of a category ("考点必刷"): a card per stored set with the progress of
// its run; starts or continues the run, shows a finished run's report, and restarts a finished
// set under a new run id. Placeholders show from creation to the first load's end, and while a
// later load outlasts 300 ms. The cards load again each time a page above the page closes, so
// back from a run or a report they show the run as stored.
#include "app/catalogue/catalogue_content_state.h"
#include "app/quality/quality_set_model.h"
#include "app/startup/app_context.h"
#include "core/nav/route_names.h"

#include <QTimer>
#include <functional>

class QualityWidgetState : public CatalogueContentState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QualitySetModel *sets READ sets CONSTANT)
    // False: the three shimmering placeholder cards show in place of the sets.
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)

public:
    // QML's: the sets and runs of the engine's context.
    explicit QualityWidgetState(QObject *parent = nullptr);
    // context->paperRuns makes the sets and builds their runs.
    explicit QualityWidgetState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    QualitySetModel *sets() { return &m_model; }
    bool isLoaded() const { return m_loaded; }

    // "开始练习" / "继续练习" / "重新练习" of a card.
    Q_INVOKABLE void practise(int row);
    // "查看报告" of a finished card.
    Q_INVOKABLE void showReport(int row);

    // The delay before the placeholders replace the cards of an earlier load (300 ms).
    void setPlaceholderDelay(int ms) { m_placeholderDelayMs = ms; }
    // The run ids of restarted sets (tests).
    void setUuidSource(std::function<QString()> source) { m_uuidSource = std::move(source); }

    static QString failureText(); // "题目载入异常，请联系客服"
    static inline const QString pageRoute = RouteNames::quality;

signals:
    void loadedChanged();
    void startFinished(RunStarter::Outcome outcome);

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;

private:
    static QCoro::Task<void> runPractise(QPointer<QualityWidgetState> self, QualityData set);
    static QCoro::Task<void> runReport(QPointer<QualityWidgetState> self, QString uuid);
    static QCoro::Task<void> restartSet(QPointer<QualityWidgetState> self, qint64 categoryId, int position,
                                        QString from, QString to);
    void setLoaded(bool on);
    QString newUuid() const;

    AppContextLink m_context;
    QualitySetModel m_model;
    QTimer m_placeholderTimer;
    int m_placeholderDelayMs = 300;
    std::function<QString()> m_uuidSource;
    bool m_loaded = false;
};
