#pragma once
// The special-practice view of a category ("专项练习"): the feature cards of the high-frequency
// sets, mock papers and top-error set; the answer-state and question-type tiles; the test points
// with their mastery filters. Every tile and test point starts a special-practice run (type 8).
// Route-aware: it loads when first shown and again whenever a page above it closes.
#include "app/catalogue/catalogue_content_state.h"
#include "app/startup/app_context.h"
#include "catalogue/special/special_practice.h"
#include "core/nav/route_names.h"

#include <QRect>
#include <QSize>
#include <QVariantList>

class TestTopicWidgetState : public CatalogueContentState
{
    Q_OBJECT
    QML_ELEMENT
    // The feature cards: "id", "title" (the practice type's name), "image", "color", "textColor"
    // (the figures' colour, readable on the picture) and "values".
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList stateTiles READ stateTiles NOTIFY countsChanged)
    Q_PROPERTY(QVariantList types READ types NOTIFY typesChanged)
    Q_PROPERTY(bool topicLoading READ topicLoading NOTIFY topicsChanged)
    Q_PROPERTY(int topicFilter READ topicFilter WRITE setTopicFilter NOTIFY topicsChanged)
    Q_PROPERTY(QVariantList topics READ topics NOTIFY topicsChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)

public:
    static inline const QString pageRoute = RouteNames::testTopic;
    // QML's: everything below from the engine's context.
    explicit TestTopicWidgetState(QObject *parent = nullptr);
    // context->special answers the feature cards' service requests, context->runs is handed to
    // the runs and figures of the cards, and context->navigator opens a card's page.
    explicit TestTopicWidgetState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    QVariantList cards() const;
    // A feature card as the view lays it out (SpecialFeatureCard: 130 high, its picture
    // stretched over it) and the part of it its title, figures and captions cover, with a few
    // units to spare: x 24 on, the title from y 16, the figures down to 16 above the bottom.
    static QSize featureCardSize() { return {360, 130}; }
    static QRect featureCardTextArea() { return {20, 12, 240, 106}; }
    QVariantList stateTiles() const;
    // The address of a question type's tile picture.
    static QString typeIcon(int type);
    QVariantList types() const;
    QVariantList topics() const;
    bool topicLoading() const { return m_topicLoading; }
    int topicFilter() const { return m_topicFilter; }
    void setTopicFilter(int filter);
    QStringList filterLabels() const;

    const QList<ExpandCardData> &cardList() const { return m_cards; }
    const QuestionStateCounts &counts() const { return m_counts; }
    const QList<TypeData> &typeList() const { return m_types; }
    const QList<TopicData> &topicList() const { return m_topics; }
    QList<TopicData> shownTopics() const { return SpecialPractice::filtered(m_topics, m_topicFilter); }
    // "N题" of a tile; "0题" where the count is unknown.
    QString countText(const QString &state) const;

    Q_INVOKABLE void openCard(int index);
    // "done", "undone", "error", "collect".
    Q_INVOKABLE void practiseState(const QString &state);
    Q_INVOKABLE void practiseType(int row);
    // A row of the shown (filtered) list.
    Q_INVOKABLE void practiseTopic(int row);

    QCoro::Task<RunStarter::Outcome> practiseStateTask(QString state);
    QCoro::Task<RunStarter::Outcome> practiseTypeTask(TypeData type);
    QCoro::Task<RunStarter::Outcome> practiseTopicTask(TopicData topic);

signals:
    void cardsChanged();
    void countsChanged();
    void typesChanged();
    void topicsChanged();
    void startFinished(RunStarter::Outcome outcome);

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;

private:
    QCoro::Task<void> loadCards(qint64 categoryId, int ticket);
    QCoro::Task<void> loadCounts(qint64 categoryId, int ticket);
    QCoro::Task<void> loadTopics(qint64 categoryId, int ticket);
    QCoro::Task<void> loadTypes(qint64 categoryId, int ticket);
    QCoro::Task<RunStarter::Outcome> startIds(QList<qint64> ids, QString name, bool useDataId, bool withHistory);
    using IdLookup = std::function<QCoro::Task<QList<qint64>>()>;
    // Looks the ids up under the loading overlay, then starts the run of them.
    QCoro::Task<RunStarter::Outcome> lookUpAndStart(IdLookup lookUp, QString name, bool useDataId, bool withHistory);
    std::optional<qint64> stateCount(const QString &state) const;

    AppContextLink m_context;
    QList<ExpandCardData> m_cards;
    QuestionStateCounts m_counts;
    QList<TypeData> m_types;
    QList<TopicData> m_topics;
    bool m_topicLoading = true;
    int m_topicFilter = 0;
    // An id lookup before the starter runs: further taps are ignored meanwhile.
    bool m_preparing = false;
};
