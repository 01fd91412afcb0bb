#pragma once
// The error book of a category ("我的错题"): the removal setting, the counters of all, today's
// and the last seven days' errors (each practises its span), and the distribution by chapter
// or past paper. Route-aware: it loads when first shown and again whenever the user comes back
// to the page (after an error re-practice the counts are lower at once).
#include "app/errorbook/review_index_state.h"
#include "progress/stores/error_question_database.h"

#include <QVariantMap>

class ErrorIndexState : public ReviewIndexState
{
    Q_OBJECT
    QML_ELEMENT
    // The counters: distinct questions in the error book, created today, in the last 7 days.
    Q_PROPERTY(int total READ total NOTIFY totalsChanged)
    Q_PROPERTY(int todayTotal READ todayTotal NOTIFY totalsChanged)
    Q_PROPERTY(int day7 READ day7 NOTIFY totalsChanged)
    // The same three counters under the spans that practise them ("all", "today", "day7").
    Q_PROPERTY(QVariantMap spanCounts READ spanCounts NOTIFY totalsChanged)
    // "答对自动移除错题" and its number of right answers (1 or 3).
    Q_PROPERTY(bool successRemove READ successRemove NOTIFY settingChanged)
    Q_PROPERTY(int successRemoveNum READ successRemoveNum NOTIFY settingChanged)

public:
    // QML's: the navigator, view states and settings of the engine's context.
    explicit ErrorIndexState(QObject *parent = nullptr);
    // context: as a ReviewIndexState's, and the settings of the removal switch.
    explicit ErrorIndexState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    int total() const { return int(m_totals.total); }
    int todayTotal() const { return int(m_totals.todayTotal); }
    int day7() const { return int(m_totals.day7); }
    const ErrorTotals &totals() const { return m_totals; }
    QVariantMap spanCounts() const;
    bool successRemove() const;
    int successRemoveNum() const;

    // "全部错题" ("all"), "今日错题" ("today"), "七日错题" ("day7").
    Q_INVOKABLE void practiseSpan(const QString &span);
    QCoro::Task<RunStarter::Outcome> practiseSpanTask(QString span);
    // The removal switch and its two choices; saved at once.
    Q_INVOKABLE void setSuccessRemove(bool on);
    Q_INVOKABLE void setSuccessRemoveNum(int n);

signals:
    void totalsChanged();
    void settingChanged();

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;
    QCoro::Task<QList<ChapterData>> readTree(qint64 categoryId) override;
    QCoro::Task<QList<ReviewPaperGroup>> readPapers(qint64 categoryId) override;
    QCoro::Task<QList<qint64>> idsOfChapters(qint64 categoryId, QList<qint64> chapterIds) override;
    QCoro::Task<QList<qint64>> idsOfPaper(qint64 categoryId, qint64 paperId) override;
    QCoro::Task<QuestionHandler *> buildRun(QList<qint64> ids, qint64 categoryId) override;

private:
    void followSettings(const AppContext &context);
    QCoro::Task<void> fetchTotal(int ticket);
    ErrorTotals m_totals;
};
