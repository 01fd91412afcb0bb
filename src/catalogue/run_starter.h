#pragma once
// The one way a catalogue page starts a practice run:
//   loading overlay (not awaited; hidden on every path out, errors and late completions
//   included) -> optional restart (the page clears the set's history, then its resume key is
//   removed) -> the builder (a throw: the failure toast) -> nothing or no question: the run is
//   discarded and the page's toast shown -> start index from the resume position (the first question whose data id
//   equals it, else 0) -> enterQuestionPage.
// A start while another start of the same starter runs is ignored, so a double click opens
// one run. When the starter goes away while the builder runs, the late run is discarded.
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Preferences;

// What starting needs of a built run; an adapter over the engine's run.
class StartableRun
{
public:
    virtual ~StartableRun() = default;
    // The data ids (bank row ids) of the run's top-level questions, in run order.
    virtual QList<std::optional<qint64>> questionDataIds() const = 0;
    // QuestionDetailData.sortType (2: unanswered questions first).
    virtual std::optional<int> sortType() const = 0;
    // Drops the registered run without navigating.
    virtual void discard() = 0;
    // Starts the run's ticker and opens the question page at index; false when refused.
    virtual bool enterQuestionPage(int index) = 0;
};

class QuestionHandler;
// The engine's run as a StartableRun (none for nullptr). The adapter does not own the run.
std::unique_ptr<StartableRun> startableRun(QuestionHandler *run);

struct RunStartOptions
{
    // Restart: awaited before the builder; afterwards resumeKey (when set) is removed.
    std::function<QCoro::Task<void>()> restart;
    // The preference holding the data id of the question last shown ("chapter_12"). None: the
    // run opens at its first question.
    std::optional<QString> resumeKey;
    // Runs that open at their first question whatever is stored (the stored value is kept).
    std::function<bool(const StartableRun &)> ignoreResume;
    // Shown when the builder yields nothing or a run without questions.
    QString emptyToast = QStringLiteral("题目获取失败！");
    // Shown when the builder or the restart throws (a bank statement that failed, say); empty:
    // emptyToast. A page whose "nothing" text speaks of missing questions sets its own here.
    QString failureToast;
    // Loading overlay text; empty: the default.
    QString loadingText;
    // False: no loading overlay (a start that only rebuilds a stored run).
    bool showLoading = true;
};

class RunStarter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    enum class Outcome {
        Entered, // the question page was opened
        Busy,    // another start was running: nothing done
        Empty,   // nothing or no question: toast shown, run discarded
        Failed,  // the builder or the restart threw: toast shown
        Dropped, // the starter went away meanwhile: the run was discarded
    };
    Q_ENUM(Outcome)

    using Builder = std::function<QCoro::Task<std::unique_ptr<StartableRun>>()>;
    // A builder of the engine's runs (QuestionDatabase, ChapterBuilders, PaperBuilders...).
    using HandlerBuilder = std::function<QCoro::Task<QuestionHandler *>()>;

    explicit RunStarter(QObject *parent = nullptr);
    ~RunStarter() override;

    bool busy() const;
    // The preferences the resume positions live in; default Preferences::shared().
    void setPreferences(Preferences *prefs);

    QCoro::Task<Outcome> start(Builder build, RunStartOptions options = {});
    QCoro::Task<Outcome> startHandler(HandlerBuilder build, RunStartOptions options = {});

    // Index of the first id equal to stored; 0 when none is stored or none matches.
    static int startIndex(const QList<std::optional<qint64>> &dataIds, std::optional<qint64> stored);

signals:
    void busyChanged();
    void finished(RunStarter::Outcome outcome);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
