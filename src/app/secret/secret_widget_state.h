#pragma once
// The pre-exam mock papers of a category ("考前密卷"): the current papers, locked until 10:00 of
// the day two months before the exam, and the earlier papers under "往期密卷", each with the
// user's best score and "开始考试". A one-second watch, started when the view loads on that day
// or on one of the three days before it, lifts the lock at the opening time and stops; it
// shows no countdown.
#include "app/catalogue/catalogue_content_state.h"
#include "app/secret/secret_paper_model.h"
#include "app/startup/app_context.h"
#include "catalogue/papers/secret_papers.h"
#include "core/util/clock.h"

#include <QDateTime>
#include <QTimer>
#include <functional>

class SecretWidgetState : public CatalogueContentState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SecretPaperModel *currentPapers READ currentPapers CONSTANT)
    Q_PROPERTY(SecretPaperModel *pastPapers READ pastPapers CONSTANT)
    // The opening time of the current papers has passed: their lock is lifted.
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(bool watchRunning READ watchRunning NOTIFY watchRunningChanged)

public:
    // The exam date in place of the context's ExamDateSource (tests).
    using ExamDateOverride = std::function<std::optional<QDateTime>()>;

    // QML's: everything below from the engine's context.
    explicit SecretWidgetState(QObject *parent = nullptr);
    // context: the exam date (examDates), the clock the watch reads and the mock-paper runs
    // (paperRuns).
    explicit SecretWidgetState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);
    ~SecretWidgetState() override;

    SecretPaperModel *currentPapers() { return &m_current; }
    SecretPaperModel *pastPapers() { return &m_past; }
    bool isOpen() const { return m_isOpen; }
    bool watchRunning() const { return m_watch.isActive(); }
    // "开始考试" of a card; current says which section.
    Q_INVOKABLE void startExam(bool current, int row);

    // Seams for tests: the clock (the watch's "now" and "today"; default: the context's), the
    // exam date (default: the context's, the partner calendar of the current exam) and the
    // watch's period (1000 ms).
    void setClock(std::shared_ptr<const Clock> clock) { m_clock = std::move(clock); }
    void setExamDateSource(ExamDateOverride source) { m_examDate = std::move(source); }
    void setWatchInterval(int ms) { m_watch.setInterval(ms); }

    static QString failureText(); // "试题载入失败，请联系客服"

    // The card rows in a space availableWidth wide: cards of 300 with 20 between them, as many
    // to a row as fit (one at least). rowWidth: the width of a row of count cards (a row of one
    // card when there are none); rowsX: where the rows and the "往期密卷" heading start so that
    // the wider of the two sections is centred (0 when it does not fit).
    Q_INVOKABLE static double rowWidth(double availableWidth, int count);
    // How many cards a row of availableWidth holds (one at least).
    Q_INVOKABLE static int cardsPerRow(double availableWidth);
    Q_INVOKABLE static double rowsX(double availableWidth, int currentCount, int pastCount);

signals:
    void isOpenChanged();
    void watchRunningChanged();
    void startFinished(RunStarter::Outcome outcome);

protected:
    // The opening time, then the papers, then their scores.
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;

private:
    static QCoro::Task<void> runExam(QPointer<SecretWidgetState> self, PaperListData paper);
    // Sets isOpen and starts the watch; false without an exam date.
    bool fetchExamTime();
    void tick();
    void stopWatch();
    void setOpen();
    // The clock set by setClock, else the context's.
    QDateTime now() const;

    AppContextLink m_context;
    SecretPaperModel m_current;
    SecretPaperModel m_past;
    QTimer m_watch;
    QDateTime m_openingTime;
    std::shared_ptr<const Clock> m_clock;
    ExamDateOverride m_examDate;
    bool m_isOpen = false;
};
