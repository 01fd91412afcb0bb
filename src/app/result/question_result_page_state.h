#pragma once
// The result page of a finished run: the summary (gauge, time used, counts), the chapter
// breakdown, the answer card, and the view-only analysis runs it opens. The run is the page's
// route argument "handler"; the page writes nothing to it.
#include "app/startup/app_context.h"
#include "bank/models/chapter_models.h"
#include "practice/result/finished_run.h"
#include "practice/result/result_summary.h"
#include "core/nav/route_names.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QuestionHandler;

class QuestionResultPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The finished run; taken from the route arguments when the page is created.
    Q_PROPERTY(QObject *handler READ handler WRITE setHandler NOTIFY handlerChanged)
    // The cards shown, top to bottom: "summary", "breakdown" (once it has rows), "card".
    Q_PROPERTY(QStringList sections READ sections NOTIFY sectionsChanged)
    // The gauge's value on its 0 to 100 scale, its centre text and the caption under it.
    Q_PROPERTY(double gaugeValue READ gaugeValue NOTIFY figuresChanged)
    Q_PROPERTY(QString centreText READ centreText NOTIFY figuresChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY figuresChanged)
    Q_PROPERTY(int usedMinutes READ usedMinutes NOTIFY figuresChanged)
    Q_PROPERTY(int usedSeconds READ usedSeconds NOTIFY figuresChanged)
    Q_PROPERTY(int answeredCount READ answeredCount NOTIFY figuresChanged)
    Q_PROPERTY(int rightCount READ rightCount NOTIFY figuresChanged)
    Q_PROPERTY(int unansweredCount READ unansweredCount NOTIFY figuresChanged)
    Q_PROPERTY(int wrongCount READ wrongCount NOTIFY figuresChanged)
    // Breakdown rows: [{key, title, bold, hideEmptyIcon, count, correct, accuracy, unanswered,
    // children: [rows]}].
    Q_PROPERTY(QVariantList chapterRows READ chapterRows NOTIFY chapterRowsChanged)
    // Answer card: [{heading, items: [{number, position, state}]}]; state 0 unanswered, 1 right, 2 wrong.
    Q_PROPERTY(QVariantList cardGroups READ cardGroups NOTIFY figuresChanged)
    // A view-only run is being built.
    Q_PROPERTY(bool opening READ opening NOTIFY openingChanged)

public:
    static constexpr const char *errorBookRoute = RouteNames::errorBook.data();
    static constexpr const char *route = RouteNames::questionResult.data();

    // QML's: the context of the engine that made the page.
    explicit QuestionResultPageState(QObject *parent = nullptr);
    // context: the breakdown and the analysis runs of the page (results), the navigator (the run
    // handed over with the route, the way to the error book) and the view states that keep the
    // chapter rows' open flags.
    explicit QuestionResultPageState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);
    ~QuestionResultPageState() override;

    void classBegin() override {}
    void componentComplete() override;

    QObject *handler() const;
    void setHandler(QObject *handler);
    QuestionHandler *currQuestionHandler() const;

    QStringList sections() const;
    double gaugeValue() const { return m_summary.gaugeHundredths / 100.0; }
    QString centreText() const { return m_summary.centreText; }
    QString caption() const { return m_summary.caption; }
    int usedMinutes() const { return m_summary.usedMinutes; }
    int usedSeconds() const { return m_summary.usedSeconds; }
    int answeredCount() const { return m_summary.answered; }
    int rightCount() const { return m_summary.right; }
    int unansweredCount() const { return m_summary.unanswered; }
    int wrongCount() const { return m_summary.wrong; }
    QVariantList chapterRows() const { return m_chapterRows; }
    const QList<ChapterData> &chapterList() const { return m_chapterList; }
    QVariantList cardGroups() const { return m_cardGroups; }
    bool opening() const { return m_opening > 0; }
    // The ids on the answer card, in the run's answer order.
    QList<qint64> cardIds() const { return m_cardIds; }

    // "错题解析": the answers wrong in this run.
    Q_INVOKABLE void openWrongAnalysis();
    // "全部解析": the answers given in this run.
    Q_INVOKABLE void openAllAnalysis();
    // A tap on the answer card: every question of the card, opened at the tapped one.
    Q_INVOKABLE void openCardItem(int position);
    // "清空错题": the error book takes the result page's place.
    Q_INVOKABLE void clearErrors();

    // The expanded flag of the breakdown row at that position ("0", "0/2"), kept in the view-state
    // store for as long as the page is on the navigation stack.
    Q_INVOKABLE bool rowExpanded(const QString &key) const;
    Q_INVOKABLE void setRowExpanded(const QString &key, bool expanded);
    // A tap on the row's header: flips and keeps its flag; answers the new one.
    Q_INVOKABLE bool toggleRowExpanded(const QString &key);

    // Builds the view-only run of those questions under the loading overlay and enters it at
    // the question with focusId (else at its first question); a toast when nothing comes of it.
    QCoro::Task<void> redirectQuestionPage(QList<qint64> questionIds, std::optional<qint64> focusId = std::nullopt);
    // Fills the breakdown (once per handler).
    QCoro::Task<void> initData();

    static QVariantList rowsToVariant(const QList<ChapterData> &rows, const QString &prefix = {});

signals:
    void handlerChanged();
    void sectionsChanged();
    void figuresChanged();
    void chapterRowsChanged();
    void openingChanged();

private:
    void refresh();
    std::optional<FinishedRun> finishedRun() const;

    AppContextLink m_context;
    QPointer<QuestionHandler> m_handler;
    bool m_complete = false;
    bool m_breakdownStarted = false;
    ResultSummary m_summary;
    QList<qint64> m_cardIds;
    QVariantList m_cardGroups;
    QList<ChapterData> m_chapterList;
    QVariantList m_chapterRows;
    int m_opening = 0;
};
