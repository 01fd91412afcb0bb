/*
 * Gathers the figures and lists of the special-practice page from the question bank, the user's
 * stores and the service. enabledCards makes cards with zero figures, and the three figure
 * functions each take a card by value, fill its values by position and return it. topics reads
 * filings and answers and folds them into the counts that mastery, accuracy and filtered work on.
 * Nothing is kept here between calls. Where a function goes through bankOrNull, a bank that does
 * not open means empty or zero results, while a failing statement still throws to the caller.
 */
#include "catalogue/special/special_practice.h"

#include "bank/query/question_queries.h"
#include "catalogue/papers/secret_papers.h"
#include "catalogue/special/top_error_set.h"
#include "core/models/app_state.h"
#include "core/net/webapi.h"
#include "core/preferences.h"
#include "core/util/ratio.h"
#include "practice/builders/quality_sets.h"
#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/stores/collect_database.h"
#include "progress/stores/error_question_database.h"
#include "progress/stores/history_database.h"
#include "progress/stores/paper_database.h"
#include "progress/stores/result_database.h"
#include "progress/stores/store_support.h"
#include "core/nav/route_names.h"

#include <QDebug>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// The order of values is a contract: the figure functions write to values[0] and values[1] by
// index, so the first label and unit must belong to the first figure. Route and image are read up
// to their terminating zero. Labels and units go through UTF-8 because they hold Chinese text.
ExpandCardData card(int id, const char *image, const char *color, const char *route, const char *label1,
                    const char *unit1, const char *label2, const char *unit2)
{
    ExpandCardData c;
    c.id = id;
    c.image = QString::fromLatin1(image);
    c.color = QString::fromLatin1(color);
    c.route = QString::fromLatin1(route);
    c.values = {ExpandCardInfoData{QString::fromUtf8(unit1), QString::fromUtf8(label1), 0},
                ExpandCardInfoData{QString::fromUtf8(unit2), QString::fromUtf8(label2), 0}};
    return c;
}

// The signed-in user's snapshot, or none (signed out, file unreadable).
SqliteDatabase *snapshotOrNull()
{
    // Turns the exception into a null pointer that callers hand straight to the bank queries. The
    // pointer is borrowed, not owned.
    try {
        return &SnapshotDatabaseProvider::db().database();
    } catch (const std::exception &) {
        return nullptr;
    }
}

QCoro::Task<BankHandle> bankOrNull()
{
    // Guards only the opening of the bank. Statements run later in the caller, outside this try,
    // so their exceptions pass through. The empty handle tests false.
    try {
        BankHandle db = co_await StoreSupport::bank();
        co_return db;
    } catch (const std::exception &e) {
        qWarning() << "special practice: no question bank:" << e.what();
        co_return BankHandle();
    }
}

} // namespace

std::optional<QList<qint64>> SpecialPractice::integerIds(const Json &data)
{
    // None and an empty list differ: a reply of [] gives an empty list, an object or a text gives
    // none.
    if (!data.is_array())
        return std::nullopt;
    QList<qint64> ids;
    // Order and duplicates are kept. A float with a whole value also counts as an id, so [12,
    // 12.0, 12.5, "12"] gives 12, 12. The bound of 9.0e15 lies just below 2^53, up to which a
    // double holds each integer exactly, and the finite check comes first so that NaN and infinity
    // are never cast.
    for (const Json &v : data) {
        // Only JSON integers are ids; a text, a fraction or anything else never reaches a query.
        if (v.is_number_integer())
            ids.append(v.get<qint64>());
        else if (v.is_number_float() && std::isfinite(v.get<double>()) && v.get<double>() == std::floor(v.get<double>())
                 && std::fabs(v.get<double>()) < 9.0e15)
            ids.append(qint64(v.get<double>()));
        else
            qWarning().noquote() << "top-error set: id dropped, not an integer:" << QString::fromStdString(v.dump());
    }
    return ids;
}

QCoro::Task<std::optional<QList<qint64>>> ServiceSpecialSource::topErrorIds(qint64 categoryId)
{
    Json query = Json::object();
    query["categoryId"] = categoryId;
    query["belongs"] = "0,1,2";
    WebApi api;
    auto request = api.getData(QStringLiteral("qmr_top_error_generate"), std::move(query));
    const Reply reply = co_await std::move(request);
    // A successful reply whose data is not a list also ends as none, through integerIds.
    if (!reply.ok())
        co_return std::nullopt;
    co_return SpecialPractice::integerIds(reply.data);
}

QCoro::Task<std::optional<int>> ServiceSpecialSource::secretPaperCount(qint64 categoryId)
{
    Json query = Json::object();
    query["categoryId"] = categoryId;
    WebApi api;
    auto request = api.getData(QStringLiteral("qmr_secret_paper"), std::move(query));
    const Reply reply = co_await std::move(request);
    if (!reply.ok())
        co_return std::nullopt;
    // The papers the mock-paper page shows, not every item of the reply.
    const SecretPaperLists lists = SecretPapers::split(reply.data);
    // Both groups count: 3 current and 5 past papers give 8.
    co_return int(lists.current.size() + lists.past.size());
}

QList<ExpandCardData> SpecialPractice::enabledCards(qint64 categoryId)
{
    QList<ExpandCardData> cards;
    const auto category = AppState::instance().getCategoryById(categoryId);
    if (!category)
        return cards;
    if (category->enableQuality)
        cards << card(PracticeType::Quality, "assets/image/test_topic_icon_3.svg", "#FF733706", RouteNames::quality.data(),
                      "考点题数", "题", "正确率", "%");
    if (category->enableSecret)
        cards << card(PracticeType::MockPaper, "assets/image/test_topic_icon_1.svg", "#CC4780FF", RouteNames::secret.data(),
                      "密卷", "套", "最高分", "分");
    if (category->enableTopError)
        cards << card(PracticeType::TopError, "assets/image/test_topic_icon_2.svg", "#FF067337", RouteNames::topError.data(),
                      "总错题", "题", "正确率", "%");
    // Applies after all three flags are read: a category with only the mock papers enabled gets no
    // cards at all, one with two flags gets both.
    if (cards.size() < 2)
        cards.clear(); // a single card is never shown
    return cards;
}

QCoro::Task<ExpandCardData> SpecialPractice::qualityFigures(ExpandCardData card, qint64 categoryId, RunContext context)
{
    // Has to finish before storedSets is read below, so that the count covers the sets this call
    // leaves stored.
    auto generate = QualitySets::generateQualityQuestionByCategory(categoryId, context);
    co_await std::move(generate);
    // The questions the stored sets hold: a set is short when its pool had fewer left.
    qint64 questions = 0;
    for (const QualitySet &set : QualitySets::storedSets(context.preferences(), categoryId))
        questions += set.ids.size();
    card.values[0].value = questions;
    auto read = PaperDatabase::getWithType(PracticeType::Quality, categoryId);
    const QList<Paper> runs = co_await std::move(read);
    qint64 success = 0, error = 0;
    // Adds up answers over all runs before dividing, so a long run weighs more than a short one. 9
    // right of 10 and 10 right of 30 make 19 of 40, 47.5 percent, shown as 48.
    for (const Paper &p : runs) {
        success += p.success;
        error += p.error;
    }
    card.values[1].value = Ratio::percent(success, success + error, Ratio::Rounding::Up);
    co_return card;
}

QCoro::Task<ExpandCardData> SpecialPractice::secretFigures(SpecialSource &service, ExpandCardData card, qint64 categoryId)
{
    auto fetch = service.secretPaperCount(categoryId);
    const std::optional<int> papers = co_await std::move(fetch);
    // Mock-paper runs are recorded under their own practice type, apart from past-paper exams.
    auto read = PaperDatabase::getWithType(PracticeType::MockPaper, categoryId);
    const QList<Paper> runs = co_await std::move(read);
    qint64 best = 0;
    // A run without a last score counts as 0. The best is cut to a whole number: 86.5 gives 86,
    // and a later 86.2 passes the comparison but is cut to 86 again.
    for (const Paper &p : runs) {
        const double last = p.lastScore.value_or(0);
        if (last > double(best))
            best = qint64(std::trunc(last));
    }
    // Both figures depend on the service's answer: when the request failed, the best score stays
    // at zero as well, even if runs were read.
    if (papers) {
        card.values[0].value = *papers;
        card.values[1].value = best;
    }
    co_return card;
}

QCoro::Task<ExpandCardData> SpecialPractice::topErrorFigures(SpecialSource &service, ExpandCardData card, qint64 categoryId)
{
    auto read = PaperDatabase::getWithType(PracticeType::TopError, categoryId);
    const QList<Paper> runs = co_await std::move(read);
    // A stored run settles both figures without asking the service. With total 50, 30 right and 10
    // wrong the card shows 50 and 75 percent, because unanswered questions are not in the divisor.
    if (!runs.isEmpty()) {
        const Paper &p = runs.first();
        card.values[0].value = p.total;
        card.values[1].value = Ratio::percent(p.success, p.success + p.error, Ratio::Rounding::Up);
        co_return card;
    }
    auto fetch = TopErrorSet::fetch(service, categoryId);
    const auto ids = co_await std::move(fetch);
    // Counts the ids left after fetch has checked them against the bank, not the raw reply.
    // Accuracy keeps its zero, as there is no run to take it from.
    if (ids)
        card.values[0].value = ids->size();
    co_return card;
}

QCoro::Task<QuestionStateCounts> SpecialPractice::questionStateCounts(qint64 categoryId)
{
    QuestionStateCounts c;
    {
        auto t = CollectDatabase::getCollectTotalByCategoryId(categoryId);
        c.collectTotal = co_await std::move(t);
    }
    {
        auto t = ErrorQuestionDatabase::getTotalErrorWithCategoryId(categoryId);
        const auto totals = co_await std::move(t);
        if (totals)
            c.errorTotal = totals->total;
    }
    BankHandle db = co_await bankOrNull();
    if (db) {
        // A statement the bank cannot answer is the load's failure, not a count of 0.
        const CategoryTotal t = QuestionQueries::getTotalByCategoryId(*db, snapshotOrNull(), categoryId);
        c.com = t.com;
        c.total = t.total;
    }
    // com and total are none when the bank did not open or the query gave no value; both cases
    // become 0. errorTotal gets no such default, so the caller must handle none there.
    if (!c.com)
        c.com = 0;
    if (!c.total)
        c.total = 0;
    co_return c;
}

QCoro::Task<QList<TypeData>> SpecialPractice::questionTypes(qint64 categoryId)
{
    BankHandle db = co_await bankOrNull();
    // The caller cannot tell this empty list from a category without questions; only the log shows
    // the difference.
    if (!db)
        co_return QList<TypeData>();
    co_return QuestionQueries::getTotalByCategoryIdGroupByType(*db, categoryId);
}

// A question filed under two topics counts in both. Filings (q1, T5), (q2, T3), (q1, T3) with
// results q1 = 1 and q2 = 0 give T5 count 1, done 1, correct 1 and T3 count 2, done 2, correct 1.
// Any result other than 1 counts as done but not correct.
QList<TopicData> SpecialPractice::foldTopics(const QList<QuestionTopicData> &filings, const QMap<qint64, int> &results)
{
    QList<TopicData> out;
    // Maps a topic id to its position in out. Positions stay valid while out grows; pointers or
    // references to its elements might not.
    QHash<qint64, qsizetype> index;
    for (const QuestionTopicData &f : filings) {
        auto it = index.find(f.topicId);
        if (it == index.end()) {
            TopicData t;
            t.topicId = f.topicId;
            t.name = f.topicName;
            out.append(t);
            it = index.insert(f.topicId, out.size() - 1);
        }
        // Taken only after the possible append above, which may move the elements.
        TopicData &t = out[*it];
        ++t.count;
        const auto r = results.find(f.questionId);
        if (r != results.end()) {
            ++t.done;
            if (*r == 1)
                ++t.correct;
        }
    }
    // Cut after the counting, so the topics that remain have their full figures. Which ones remain
    // depends on first appearance, not on size.
    if (out.size() > maxTopics)
        out.resize(maxTopics);
    return out;
}

QCoro::Task<QList<TopicData>> SpecialPractice::topics(qint64 categoryId)
{
    // The inner block releases the bank handle before the history read is awaited.
    QList<QuestionTopicData> filings;
    {
        BankHandle db = co_await bankOrNull();
        if (!db)
            co_return QList<TopicData>();
        filings = QuestionQueries::getTopicListByCategoryId(*db, categoryId);
    }
    // May hold an id more than once, since each filing adds its question.
    QList<qint64> rowIds;
    rowIds.reserve(filings.size());
    for (const auto &f : filings)
        rowIds.append(f.questionId);
    QMap<qint64, int> results;
    if (!rowIds.isEmpty()) {
        auto read = HistoryDatabase::getWithIds(rowIds, true, std::nullopt, std::nullopt, categoryId);
        // The contains check in the loop matters because QMap::insert replaces an existing value,
        // which would let an older answer win.
        const QList<History> rows = co_await std::move(read);
        // Newest first, one per id: the first row met for a data id decides.
        for (const History &h : rows)
            if (h.dataId && !results.contains(*h.dataId))
                results.insert(*h.dataId, h.result);
    }
    co_return foldTopics(filings, results);
}

// Returns TopicFilter values, so filtered can compare them with its filter directly. For 10
// questions, 6 done fails the first test (60 < 70) and 7 done passes it. Of those 7, 4 correct
// fails (40 < 42) and 5 correct passes (50 >= 42).
int SpecialPractice::mastery(const TopicData &t)
{
    if (t.done <= 0)
        return Unpractised;
    // done / count >= 0.7 and correct / done >= 0.6, in integers.
    const bool enoughDone = t.done * 10 >= t.count * 7;
    const bool enoughRight = t.correct * 10 >= t.done * 6;
    return enoughDone && enoughRight ? Mastered : NotMastered;
}

QList<TopicData> SpecialPractice::filtered(const QList<TopicData> &all, int filter)
{
    QList<TopicData> out;
    // A filter number outside the enum matches no topic and gives an empty list.
    for (const TopicData &t : all)
        if (filter == AllTopics || mastery(t) == filter)
            out.append(t);
    // Equal counts fall back to the larger id: (count 5, id 2), (5, 9), (8, 1) come out as ids 1,
    // 9, 2.
    std::stable_sort(out.begin(), out.end(), [](const TopicData &a, const TopicData &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.topicId > b.topicId;
    });
    return out;
}

// For display only; mastery compares the exact counts. 28 correct of 47 done shows 60 percent, yet
// misses the 0.6 limit there (280 < 282).
qint64 SpecialPractice::accuracy(const TopicData &t)
{
    return Ratio::percent(t.correct, t.done);
}

QString SpecialPractice::filterLabel(int filter)
{
    switch (filter) {
    case Unpractised: return QStringLiteral("未练习");
    case NotMastered: return QStringLiteral("未熟练掌握");
    case Mastered: return QStringLiteral("已掌握");
    case AllTopics: return QStringLiteral("全部");
    }
    return {};
}

// state is taken by value so that the coroutine owns its text across the awaits. An unknown state
// gives an empty list, and so does "undone" when the bank does not open. "done" and "error"
// collect the topicId of each stored row.
QCoro::Task<QList<qint64>> SpecialPractice::stateIds(QString state, qint64 categoryId)
{
    QList<qint64> ids;
    if (state == QLatin1String("done")) {
        auto t = ResultDatabase::getWithCategoryId(categoryId, ResultGrouping::TopicId);
        for (const Result &r : co_await std::move(t))
            ids.append(r.topicId);
    } else if (state == QLatin1String("undone")) {
        BankHandle db = co_await bankOrNull();
        if (db)
            ids = QuestionQueries::getUnComIdsByCategoryId(*db, snapshotOrNull(), categoryId);
    } else if (state == QLatin1String("error")) {
        auto t = ErrorQuestionDatabase::getWithCategoryId(categoryId);
        for (const ErrorQuestionData &e : co_await std::move(t))
            ids.append(e.topicId);
    } else if (state == QLatin1String("collect")) {
        auto t = CollectDatabase::getCollectIdsByCategoryId(categoryId);
        ids = co_await std::move(t);
    }
    co_return ids;
}

QString SpecialPractice::stateLabel(const QString &state)
{
    if (state == QLatin1String("done"))
        return QStringLiteral("已做题");
    if (state == QLatin1String("undone"))
        return QStringLiteral("未做题");
    if (state == QLatin1String("error"))
        return QStringLiteral("错题");
    if (state == QLatin1String("collect"))
        return QStringLiteral("收藏题");
    return {};
}

// For an unknown state the label is empty and only the fixed beginning remains.
QString SpecialPractice::stateRefusal(const QString &state)
{
    return QStringLiteral("当前暂无") + stateLabel(state);
}

// The date text comes from the run environment, so the name follows the clock the runs are given
// rather than the system's.
QString SpecialPractice::runName(const QString &label, const RunContext &runs)
{
    return label + QLatin1Char('-') + runs.env().todayText();
}

QString SpecialPractice::failureToast()
{
    return QStringLiteral("试题载入失败，请联系客服");
}
