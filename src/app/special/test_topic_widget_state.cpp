/*
 * Shows the special-practice page of a category and starts runs from it. A load runs four loaders
 * at once, each filling its own member and signalling its own part; the getters turn those members
 * into texts and picture addresses each time they are read. A tap on a question type goes straight
 * to the run starter, while an answer state or test point first needs an id lookup. During a
 * lookup or a start, further practice taps are answered with Busy. After a wait the page pointer
 * is checked before members are touched, and the loaders check the load's ticket too.
 */
#include "app/special/test_topic_widget_state.h"
#include "bank/models/paper_type.h"

#include "core/nav/navigator.h"
#include "core/preferences.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "practice/assembly/question_database.h"
#include "practice/run/practice_type.h"
#include "practice/run/resume_keys.h"
#include "practice/run/run_context.h"
#include "progress/stores/result_database.h"
#include "core/util/unawaited.h"

#include "app/kit/contrast.h"

#include <QFile>
#include <QHash>
#include <QPointer>

namespace {

const QString kImages = QStringLiteral(":/Quorvel/assets/image/");

// The darkest tone of a card picture where its texts stand (measured once per picture): the
// texts are drawn in the card's colour, made darker where that colour would not stand out 3:1
// against it.
QColor pictureTone(const QString &image)
{
    static QHash<QString, QColor> measured;
    auto it = measured.constFind(image);
    if (it == measured.constEnd())
        it = measured.insert(image, Contrast::darkestIn(QStringLiteral(":/Quorvel/") + image,
                                                        TestTopicWidgetState::featureCardSize(),
                                                        TestTopicWidgetState::featureCardTextArea()));
    return *it;
}

} // namespace

TestTopicWidgetState::TestTopicWidgetState(QObject *parent) : TestTopicWidgetState(nullptr, parent) {}

TestTopicWidgetState::TestTopicWidgetState(std::shared_ptr<const AppContext> context, QObject *parent)
    : CatalogueContentState(parent), m_context(std::move(context))
{
    setRoute(pageRoute);
}

QVariantList TestTopicWidgetState::cards() const
{
    QVariantList out;
    for (const ExpandCardData &c : m_cards) {
        QVariantList values;
        for (const ExpandCardInfoData &v : c.values)
            values << QVariantMap{{"value", v.value}, {"unit", v.unit}, {"label", v.label}};
        const QColor figures = Contrast::readableOn(QColor(c.color), pictureTone(c.image));
        // A card whose id has no paper type keeps an empty title.
        const PaperTypeRow *type = findPaperType(c.id);
        out << QVariantMap{{"id", c.id},
                           {"title", type ? type->label : QString()},
                           {"image", c.image},
                           {"color", c.color},
                           {"textColor", figures.name(QColor::HexArgb)},
                           {"values", values}};
    }
    return out;
}

// Null stands for a count that is not known as well as for an unrecognised state. The undone
// figure is derived and needs both of its parts: 500 in total with 120 done gives 380.
std::optional<qint64> TestTopicWidgetState::stateCount(const QString &state) const
{
    if (state == QLatin1String("done"))
        return m_counts.com;
    if (state == QLatin1String("undone")) {
        if (!m_counts.total || !m_counts.com)
            return std::nullopt;
        return *m_counts.total - *m_counts.com;
    }
    if (state == QLatin1String("error"))
        return m_counts.errorTotal;
    if (state == QLatin1String("collect"))
        return m_counts.collectTotal;
    return std::nullopt;
}

QString TestTopicWidgetState::countText(const QString &state) const
{
    // The undone figure turns negative when more questions are answered than the total holds, as
    // in 100 - 103; the tile then shows 0.
    return QString::number(std::max<qint64>(0, stateCount(state).value_or(0))) + QStringLiteral("题");
}

QVariantList TestTopicWidgetState::stateTiles() const
{
    QVariantList out;
    int icon = 4; // type_icon_4 to type_icon_7
    // The order of the keys also picks the pictures: done gets icon 4, undone 5, error 6 and
    // collect 7. Moving a key changes its icon.
    for (const char *key : {"done", "undone", "error", "collect"}) {
        const QString state = QString::fromLatin1(key);
        out << QVariantMap{{"state", state},
                           {"label", SpecialPractice::stateLabel(state)},
                           {"countText", countText(state)},
                           {"icon", QStringLiteral("qrc") + kImages + QStringLiteral("type_icon_%1.svg").arg(icon++)}};
    }
    return out;
}

QString TestTopicWidgetState::typeIcon(int type)
{
    // type_icon_t_<type + 1>; a type without a picture of its own gets the neutral one.
    const QString own = kImages + QStringLiteral("type_icon_t_%1.svg").arg(type + 1);
    // QFile needs the ":/" form of a resource path and QML the "qrc:/" form, so the prefix is
    // added only after the check. Type 0 looks for number 1, which leaves number 0 free for the
    // neutral picture.
    return QStringLiteral("qrc") + (QFile::exists(own) ? own : kImages + QStringLiteral("type_icon_t_0.svg"));
}

QVariantList TestTopicWidgetState::types() const
{
    QVariantList out;
    for (const TypeData &t : m_types) {
        const QString label = QuestionDatabase::typeLabel(t.type);
        // A row without a type is passed on as 0, while its label is still looked up from the
        // unset value.
        out << QVariantMap{{"type", t.type.value_or(0)},
                           {"label", label},
                           {"icon", typeIcon(t.type.value_or(0))},
                           {"totalText", QString::number(t.total) + QStringLiteral("道")}};
    }
    return out;
}

QVariantList TestTopicWidgetState::topics() const
{
    QVariantList out;
    int n = 0;
    // Numbers count the filtered rows from 1, so the row that practiseTopic expects is the number
    // less one.
    for (const TopicData &t : shownTopics())
        out << QVariantMap{{"number", ++n},
                           {"name", t.name},
                           {"doneText", QString::number(t.done) + QLatin1Char('/') + QString::number(t.count)},
                           {"correctText", QString::number(t.correct)},
                           {"accuracyText", QString::number(SpecialPractice::accuracy(t)) + QLatin1Char('%')}};
    return out;
}

QStringList TestTopicWidgetState::filterLabels() const
{
    QStringList out;
    // The position in the list is the filter value itself, and AllTopics is the last value, hence
    // the inclusive bound. setTopicFilter accepts the same range.
    for (int f = 0; f <= SpecialPractice::AllTopics; ++f)
        out << SpecialPractice::filterLabel(f);
    return out;
}

// Filtering happens when the topics are read, so storing the value and signalling is enough;
// m_topics keeps the full list. A value out of range or equal to the current one changes nothing
// and sends no signal.
void TestTopicWidgetState::setTopicFilter(int filter)
{
    if (filter < 0 || filter > SpecialPractice::AllTopics || filter == m_topicFilter)
        return;
    m_topicFilter = filter; // kept across loads and category changes
    emit topicsChanged();
}

QCoro::Task<void> TestTopicWidgetState::load(qint64 categoryId, int ticket)
{
    // The four loaders run side by side; each shows its part as soon as it has it. Answers of a
    // load that a newer one superseded (another category) are dropped.
    QPointer<TestTopicWidgetState> self(this);
    // A QCoro task starts running when it is created, so making all four before the first co_await
    // is what lets them overlap. Awaiting each one where it is made would run them one after the
    // other.
    auto cards = loadCards(categoryId, ticket);
    auto counts = loadCounts(categoryId, ticket);
    auto topics = loadTopics(categoryId, ticket);
    auto types = loadTypes(categoryId, ticket);
    co_await std::move(cards);
    co_await std::move(counts);
    co_await std::move(topics);
    co_await std::move(types);
    if (self && isCurrent(ticket))
        finishLoad(ticket);
}

QCoro::Task<void> TestTopicWidgetState::loadCards(qint64 categoryId, int ticket)
{
    QPointer<TestTopicWidgetState> self(this);
    // Held for every card: the page may go (and its context with it) while a figure is read.
    const std::shared_ptr<SpecialSource> service = m_context.get(this).special;
    // The cards are shown at once with their starting values, before any figure has been read.
    m_cards = SpecialPractice::enabledCards(categoryId);
    emit cardsChanged();
    // One card after the other; a card whose figures cannot be read keeps its zeros (and the
    // page shows the failure), the others are still asked for.
    for (int i = 0; i < m_cards.size(); ++i) {
        const ExpandCardData card = m_cards.at(i);
        ExpandCardData filled = card;
        try {
            // The figures of the Quality card come from the run context, the others from the
            // service. A card that is neither Quality nor MockPaper is read as a top-error card.
            // Using m_context through this is possible in each round because the previous round
            // ended with the check of self.
            if (card.id == PracticeType::Quality) {
                auto t = SpecialPractice::qualityFigures(card, categoryId, *m_context.get(this).runs);
                filled = co_await std::move(t);
            } else if (card.id == PracticeType::MockPaper) {
                auto t = SpecialPractice::secretFigures(*service, card, categoryId);
                filled = co_await std::move(t);
            } else {
                auto t = SpecialPractice::topErrorFigures(*service, card, categoryId);
                filled = co_await std::move(t);
            }
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            failLoad(ticket, QStringLiteral("special practice: card %1").arg(card.id), e);
        }
        // The ticket check protects the index too: a newer load may have replaced m_cards with a
        // shorter list during the wait.
        if (!self || !isCurrent(ticket))
            co_return;
        m_cards[i] = filled;
    }
    // One signal after the loop makes the figures of all cards appear together, including those
    // left at their starting values by a failure.
    emit cardsChanged();
}

QCoro::Task<void> TestTopicWidgetState::loadCounts(qint64 categoryId, int ticket)
{
    QPointer<TestTopicWidgetState> self(this);
    QuestionStateCounts c;
    try {
        auto t = SpecialPractice::questionStateCounts(categoryId);
        c = co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            failLoad(ticket, QStringLiteral("special practice: answer-state counts"), e);
        co_return;
    }
    if (!self || !isCurrent(ticket))
        co_return;
    // Taken before the assignment replaces the whole struct, so that it can be put back.
    const auto keptError = m_counts.errorTotal;
    m_counts = c;
    if (!c.errorTotal)
        m_counts.errorTotal = keptError; // an unreadable error book keeps the last figure
    emit countsChanged();
}

QCoro::Task<void> TestTopicWidgetState::loadTopics(qint64 categoryId, int ticket)
{
    QPointer<TestTopicWidgetState> self(this);
    // The old list goes before the wait, so that after a change of category its test points are
    // not shown, or started, under the new one.
    m_topicLoading = true;
    m_topics.clear();
    emit topicsChanged();
    QList<TopicData> topics;
    try {
        auto t = SpecialPractice::topics(categoryId);
        topics = co_await std::move(t);
    } catch (const std::exception &e) {
        // The section stays hidden; the page shows the failure.
        if (self)
            failLoad(ticket, QStringLiteral("special practice: test points"), e);
        co_return;
    }
    // A superseded load leaves list and flag alone, since by now they belong to the newer load.
    if (!self || !isCurrent(ticket))
        co_return;
    m_topics = std::move(topics);
    m_topicLoading = false;
    emit topicsChanged();
}

// Unlike the test points, the earlier types stay on show until the new ones arrive, and also when
// reading them fails.
QCoro::Task<void> TestTopicWidgetState::loadTypes(qint64 categoryId, int ticket)
{
    QPointer<TestTopicWidgetState> self(this);
    QList<TypeData> types;
    try {
        auto t = SpecialPractice::questionTypes(categoryId);
        types = co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            failLoad(ticket, QStringLiteral("special practice: question types"), e);
        co_return;
    }
    if (!self || !isCurrent(ticket))
        co_return;
    m_types = std::move(types);
    emit typesChanged();
}

void TestTopicWidgetState::openCard(int index)
{
    if (index < 0 || index >= m_cards.size())
        return;
    m_context.get(this).navigator->push(m_cards.at(index).route);
}

void TestTopicWidgetState::practiseState(const QString &state)
{
    Unawaited::start(practiseStateTask(state), QStringLiteral("Special practice"), SpecialPractice::failureToast());
}

void TestTopicWidgetState::practiseType(int row)
{
    if (row < 0 || row >= m_types.size())
        return;
    // The task takes its row by value, so a reload that replaces m_types meanwhile does not affect
    // the run.
    Unawaited::start(practiseTypeTask(m_types.at(row)), QStringLiteral("Special practice"), SpecialPractice::failureToast());
}

void TestTopicWidgetState::practiseTopic(int row)
{
    // The row counts in the filtered list, not in m_topics: if only the third and fifth test
    // points pass the filter, row 1 is the fifth. Check and access use the same copy.
    const QList<TopicData> shown = shownTopics();
    if (row < 0 || row >= shown.size())
        return;
    Unawaited::start(practiseTopicTask(shown.at(row)), QStringLiteral("Special practice"), SpecialPractice::failureToast());
}

// Turns a list of ids into a special-practice run. The list and name are taken by value because a
// coroutine may still need them after its caller has moved on. useDataId and withHistory go
// unchanged to the question lookup: answer-state runs pass false for both, test points true.
QCoro::Task<RunStarter::Outcome> TestTopicWidgetState::startIds(QList<qint64> ids, QString name, bool useDataId,
                                                                  bool withHistory)
{
    QuestionByIdsOptions options;
    options.ids = std::move(ids);
    options.categoryId = categoryId();
    options.practiceType = PracticeType::Special;
    options.name = std::move(name);
    options.useDataId = useDataId;
    options.withHistory = withHistory;
    RunStartOptions o;
    o.emptyToast = SpecialPractice::failureToast();
    // Builders and options go in as named objects: GCC 12 destroys temporaries made inside a
    // co_await expression twice.
    RunStarter::HandlerBuilder build = [options, runs = *m_context.get(this).runs]() -> QCoro::Task<QuestionHandler *> {
        auto t = QuestionDatabase::getQuestionByIds(options, runs);
        co_return co_await std::move(t);
    };
    auto task = starter().startHandler(std::move(build), std::move(o));
    co_return co_await std::move(task);
}

QCoro::Task<RunStarter::Outcome> TestTopicWidgetState::lookUpAndStart(IdLookup lookUp, QString name, bool useDataId,
                                                                        bool withHistory)
{
    QPointer<TestTopicWidgetState> self(this);
    QList<qint64> ids;
    // The starter is not busy yet during the lookup, so this flag is what makes the practice tasks
    // refuse a second tap. It has to be set before the first wait and cleared on both the failure
    // and the success path.
    m_preparing = true;
    try {
        // Declared inside the try block, so the guard has ended before the catch block shows its
        // toast.
        LoadingGuard overlay;
        auto t = lookUp();
        ids = co_await std::move(t);
    } catch (const std::exception &e) {
        // A failed lookup must not leave the page refusing every later tap.
        qWarning() << "special practice: the run's questions could not be looked up:" << e.what();
        if (!self)
            co_return RunStarter::Outcome::Dropped;
        m_preparing = false;
        ToastManager::show(SpecialPractice::failureToast());
        emit startFinished(RunStarter::Outcome::Failed);
        co_return RunStarter::Outcome::Failed;
    }
    // With the page gone, the run is dropped before any member is used, even though the ids were
    // found.
    if (!self)
        co_return RunStarter::Outcome::Dropped;
    // From here on the starter's own busy() turns further taps away.
    m_preparing = false;
    if (ids.isEmpty())
        co_return RunStarter::Outcome::Empty;
    auto task = startIds(std::move(ids), std::move(name), useDataId, withHistory);
    const auto outcome = co_await std::move(task);
    if (self)
        emit self->startFinished(outcome);
    co_return outcome;
}

QCoro::Task<RunStarter::Outcome> TestTopicWidgetState::practiseStateTask(QString state)
{
    if (starter().busy() || m_preparing)
        co_return RunStarter::Outcome::Busy;
    // An unknown count is treated like zero, so a tap before the counts have arrived gets the
    // refusal as well.
    if (stateCount(state).value_or(0) <= 0) {
        ToastManager::show(SpecialPractice::stateRefusal(state));
        co_return RunStarter::Outcome::Empty;
    }
    // Copied into a local so that the lookup keeps the category of the tap.
    const qint64 categoryId = this->categoryId();
    IdLookup lookUp = [state, categoryId]() -> QCoro::Task<QList<qint64>> {
        auto t = SpecialPractice::stateIds(state, categoryId);
        co_return co_await std::move(t);
    };
    QString name = SpecialPractice::runName(SpecialPractice::stateLabel(state), *m_context.get(this).runs);
    // Every question starts unanswered; these runs open at their first question.
    auto task = lookUpAndStart(std::move(lookUp), std::move(name), false, false);
    co_return co_await std::move(task);
}

// Needs no id lookup, since the questions are chosen by category and type while the run is built.
// It therefore goes to the starter directly and only reads m_preparing, never sets it.
QCoro::Task<RunStarter::Outcome> TestTopicWidgetState::practiseTypeTask(TypeData type)
{
    if (starter().busy() || m_preparing)
        co_return RunStarter::Outcome::Busy;
    QPointer<TestTopicWidgetState> self(this);
    // An unset type counts as 0 both in the resume key and in the question lookup, so the two stay
    // in step; the run's name still comes from the unset value.
    const int t = type.type.value_or(0);
    const RunContext runs = *m_context.get(this).runs;
    const qint64 categoryId = this->categoryId();
    RunStartOptions o;
    o.emptyToast = SpecialPractice::failureToast();
    // Shared by question type within the category: every special-practice run stores the shown
    // question here.
    o.resumeKey = ResumeKeys::questionType(categoryId, t);
    TypeRunOptions options;
    options.categoryId = categoryId;
    options.name = SpecialPractice::runName(QuestionDatabase::typeLabel(type.type), runs);
    options.total = int(type.total);
    options.type = t;
    RunStarter::HandlerBuilder build = [options, runs]() -> QCoro::Task<QuestionHandler *> {
        auto task = QuestionDatabase::getQuestionByType(options, runs);
        co_return co_await std::move(task);
    };
    auto task = starter().startHandler(std::move(build), std::move(o));
    const auto outcome = co_await std::move(task);
    if (self)
        emit self->startFinished(outcome);
    co_return outcome;
}

QCoro::Task<RunStarter::Outcome> TestTopicWidgetState::practiseTopicTask(TopicData topic)
{
    if (starter().busy() || m_preparing)
        co_return RunStarter::Outcome::Busy;
    const qint64 topicId = topic.topicId;
    IdLookup lookUp = [topicId]() -> QCoro::Task<QList<qint64>> {
        // Despite the function's name, the id handed over here is that of the test point, not the
        // page's category.
        auto t = TopicDatabase::getQuestionIdsByCategoryId(topicId);
        co_return co_await std::move(t);
    };
    QString name = SpecialPractice::runName(topic.name, *m_context.get(this).runs);
    // Bank row ids; the special-practice answers of these questions are restored.
    auto task = lookUpAndStart(std::move(lookUp), std::move(name), true, true);
    co_return co_await std::move(task);
}
