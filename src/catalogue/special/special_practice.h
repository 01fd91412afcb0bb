#pragma once
// What the special-practice page loads: the feature-card figures, the answer-state counts, the
// question types with their totals, the test points with the user's progress, and the question
// ids each answer-state tile practises. The service requests go through a SpecialSource, which the
// page takes from its context.
#include "practice/run/run_context.h"
#include "bank/models/topic_models.h"
#include "catalogue/run_starter.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// One figure of a feature card.
struct ExpandCardInfoData
{
    QString unit;
    QString label;
    qint64 value = 0;
};

// A feature card: the practice type it stands for (16, 17, 11) and its two figures.
struct ExpandCardData
{
    int id = 0;
    QString image;
    QString color;   // "#AARRGGBB"
    QString route;
    QList<ExpandCardInfoData> values;
};

// One test point with the user's progress on it.
struct TopicData
{
    qint64 topicId = 0;
    QString name;
    qint64 count = 0;   // questions of the category filed under it
    qint64 done = 0;    // of them, answered at least once
    qint64 correct = 0; // of them, right at their newest answer
};

// The answer-state counts; none where a store could not say.
struct QuestionStateCounts
{
    std::optional<qint64> com;
    std::optional<qint64> total;
    std::optional<qint64> errorTotal;
    std::optional<qint64> collectTotal;
};

// The service requests of the special-practice page.
class SpecialSource
{
public:
    virtual ~SpecialSource() = default;
    // "qmr_top_error_generate": the question ids of the category's top-error set; none when the
    // request failed or the reply's code is not 0.
    virtual QCoro::Task<std::optional<QList<qint64>>> topErrorIds(qint64 categoryId) = 0;
    // "qmr_secret_paper": the number of entries of the reply's list; none on failure.
    virtual QCoro::Task<std::optional<int>> secretPaperCount(qint64 categoryId) = 0;
};

// The service (WebApi).
class ServiceSpecialSource : public SpecialSource
{
public:
    QCoro::Task<std::optional<QList<qint64>>> topErrorIds(qint64 categoryId) override;
    QCoro::Task<std::optional<int>> secretPaperCount(qint64 categoryId) override;
};

class SpecialPractice
{
public:
    enum TopicFilter { Unpractised = 0, NotMastered = 1, Mastered = 2, AllTopics = 3 };
    static constexpr int maxTopics = 100;

    // The integer ids of a reply's data list; anything else (texts, fractions, objects) is left
    // out. None when data is not a list.
    static std::optional<QList<qint64>> integerIds(const Json &data);

    // ---- feature cards ----
    // The cards the category's flags allow, in table order, with zero figures; empty when
    // fewer than two are allowed or the category is unknown.
    static QList<ExpandCardData> enabledCards(qint64 categoryId);
    // Card 16: the questions the stored sets hold (a short set counts what it holds) and the
    // accuracy of every high-frequency run (rounded up).
    static QCoro::Task<ExpandCardData> qualityFigures(ExpandCardData card, qint64 categoryId, RunContext context);
    // Card 17: the service's papers and the best last score of the mock-paper runs. service
    // must outlive the task.
    static QCoro::Task<ExpandCardData> secretFigures(SpecialSource &service, ExpandCardData card, qint64 categoryId);
    // Card 11: the stored top-error run's size and accuracy, else the service's set size.
    static QCoro::Task<ExpandCardData> topErrorFigures(SpecialSource &service, ExpandCardData card, qint64 categoryId);

    // ---- counts and lists ----
    // A bank statement that fails makes these fail (the page shows its failure); without an
    // open bank they answer what the stores alone know.
    // errorTotal stays none when the error book cannot be read; collectTotal is 0 then.
    static QCoro::Task<QuestionStateCounts> questionStateCounts(qint64 categoryId);
    // One entry per question type of the category's top-level active questions.
    static QCoro::Task<QList<TypeData>> questionTypes(qint64 categoryId);
    // The test points in the order of their first filing, at most maxTopics.
    static QCoro::Task<QList<TopicData>> topics(qint64 categoryId);
    // Folds the filings with the newest result per bank row id.
    static QList<TopicData> foldTopics(const QList<QuestionTopicData> &filings, const QMap<qint64, int> &results);

    // ---- test-point helpers ----
    static int mastery(const TopicData &t); // Unpractised, NotMastered or Mastered
    // The topics under the filter, by count then id, both largest first.
    static QList<TopicData> filtered(const QList<TopicData> &all, int filter);
    static qint64 accuracy(const TopicData &t); // correct / done in percent, nearest
    static QString filterLabel(int filter);

    // ---- ids of the answer-state tiles ("done", "undone", "error", "collect") ----
    static QCoro::Task<QList<qint64>> stateIds(QString state, qint64 categoryId);
    static QString stateLabel(const QString &state);        // "已做题" ...
    static QString stateRefusal(const QString &state);      // "当前暂无已做题" ...
    // The run name of special practice: label + "-" + the local date of the run clock.
    static QString runName(const QString &label, const RunContext &runs);

    static QString failureToast(); // "试题载入失败，请联系客服"
};
