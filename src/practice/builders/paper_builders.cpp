#include "practice/builders/paper_builders.h"

#include "bank/query/question_queries.h"
#include "core/preferences.h"
#include "core/util/ratio.h"
#include "practice/assembly/question_database.h"
#include "practice/builders/pool_reads.h"
#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"
#include "practice/run/shuffled_order.h"
#include "progress/stores/history_database.h"
#include "progress/stores/paper_database.h"
#include "progress/stores/result_database.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// A paper group's score is the score of each of its questions; a case question's score is
// shared equally by its children.
void giveScore(QuestionListData &q, double groupScore)
{
    q.score = groupScore;
    if (!q.subList.isEmpty())
        for (QuestionListData &child : q.subList)
            child.score = groupScore / double(q.subList.size());
}

QuestionGroupData runGroup(const PaperGroupData &g) { return QuestionGroupData::fromPaper(g.toMap()); }

// The paper's questions, group by group: each group takes the next questions of its type (by
// data id, in bank order) up to its total; a group without such questions stays empty.
QList<QuestionGroupData> fillPaperGroups(const QList<QuestionListData> &questions, const QList<PaperGroupData> &layout)
{
    QList<QuestionGroupData> groups;
    QSet<qint64> taken;
    for (const PaperGroupData &g : layout) {
        QuestionGroupData group = runGroup(g);
        for (const QuestionListData &q : questions) {
            if (group.questionList.size() >= g.total)
                break;
            const qint64 dataId = q.dataId.value_or(0);
            if (q.typeOr(0) != g.qType || taken.contains(dataId))
                continue;
            taken.insert(dataId);
            QuestionListData picked = q;
            giveScore(picked, g.score);
            group.questionList.append(picked);
        }
        groups.append(group);
    }
    return groups;
}

// A paper run's total is the number of questions it holds, which its answers can reach (the
// paper's own total may count its headings, or questions its layout leaves out); a paper that
// yields none keeps the header's figure.
void takeTotal(QuestionDetailData &header)
{
    QList<QuestionListData> held;
    for (const QuestionGroupData &g : header.groups)
        held += g.questionList;
    if (const int n = RunScoring::questionIdCount(held))
        header.total = n;
}

void countStart(Preferences &prefs, qint64 paperId)
{
    const QString key = PaperBuilders::participantKey(paperId);
    prefs.setInt(key, prefs.getInt(key).value_or(0) + 1);
}

// The header of a paper run: the paper's own figures, with defaults for the missing ones.
QuestionDetailData paperHeader(const PaperListData &paper, qint64 categoryId, bool isZti, int type,
                               const RunContext &context)
{
    const qint64 category = paper.categoryId.value_or(categoryId);
    QuestionDetailData header(category, isZti, paper.name, type);
    header.isTemp = false;
    header.id = QuestionDatabase::newRunId(context);
    header.score = paper.paperScore;
    header.level = int(paper.level.value_or(2));
    header.answerTime = int(paper.answerTime.value_or(150));
    header.total = paper.total > 0 ? int(paper.total) : 1;
    if (const auto cat = context.catalogue->category(category)) {
        header.choiceType = cat->questionType.choiceType;
        header.choiceScore = cat->questionType.choiceScore;
    }
    header.paperId = paper.id;
    header.paperName = paper.name;
    return header;
}

bool admittedLevel(int chosen, std::optional<int> level)
{
    const int l = level.value_or(0);
    switch (chosen) {
    case 1:
        return l == 0 || l == 1;
    case 2:
        return l == 2;
    case 3:
        return l == 3 || l == 4;
    default:
        return l >= 0 && l <= 4;
    }
}


} // namespace

QString PaperBuilders::participantKey(qint64 paperId)
{
    return QStringLiteral("paper_com_") + QString::number(paperId);
}

QCoro::Task<BuiltRun> PaperBuilders::getPaperData(PaperRunOptions o, RunContext context)
{
    std::optional<PaperListData> paper;
    QList<QuestionListData> questions;
    {
        BankHandle db = co_await QuestionDatabase::bank();
        paper = QuestionQueries::getZtiPaperWithPaperId(*db, o.paperId);
        if (paper)
            questions = QuestionQueries::getByPaperId(*db, o.paperId, o.categoryId);
    }
    if (!paper)
        co_return nullptr;
    EarlierAnswers earlier;
    if (!o.isZti)
        earlier = QuestionDatabase::keyHistory(co_await HistoryDatabase::getWithPaperId(o.paperId));
    countStart(context.preferences(), o.paperId);
    QuestionDetailData header = paperHeader(*paper, o.categoryId, o.isZti, o.type, context);
    header.paperId = o.paperId;
    header.groups = fillPaperGroups(questions, paper->groupList);
    takeTotal(header);
    auto handOver = QuestionDatabase::handOver(std::move(header), std::move(earlier), std::move(context));
    co_return co_await std::move(handOver);
}

QCoro::Task<BuiltRun> PaperBuilders::getPaperWithPaperInfo(MockPaperRunOptions o, RunContext context)
{
    const qint64 paperId = o.paper.id.value_or(0);
    QList<QuestionListData> questions;
    {
        BankHandle db = co_await QuestionDatabase::bank();
        questions = QuestionQueries::getByPaperId(*db, paperId, o.categoryId);
    }
    countStart(context.preferences(), paperId);
    // Mock papers keep a practice type of their own, so their scores never mix with past-paper exams.
    QuestionDetailData header = paperHeader(o.paper, o.categoryId, true, PracticeType::MockPaper, context);
    header.groups = fillPaperGroups(questions, o.paper.groupList);
    takeTotal(header);
    auto handOver = QuestionDatabase::handOver(std::move(header), {}, std::move(context));
    co_return co_await std::move(handOver);
}

QCoro::Task<BuiltRun> PaperBuilders::getUTiData(SmartPaperOptions o, RunContext context)
{
    const auto category = context.catalogue->category(o.categoryId);
    if (!category || category->questionType.groupList.isEmpty())
        co_return nullptr;
    const PaperTypeData layout = category->questionType;

    QuestionDetailData header(o.categoryId, true, context.catalogue->examTitle() + QStringLiteral("-模拟试卷"),
                              PracticeType::SmartPaper);
    header.id = QuestionDatabase::newRunId(context);
    header.score = layout.score;
    header.level = o.level;
    header.answerTime = layout.answerTime == 0 ? 150 : layout.answerTime;
    header.total = layout.total;
    header.randOption = o.randOption;
    header.showAnalysis = o.showAnalysis;
    header.choiceType = layout.choiceType;
    header.choiceScore = layout.choiceScore;

    // The pool: every question of the category once (its first row: the pool read gives one
    // row per question id, so a question is known by its place in the summary), in random
    // order. It is composed from the summary's rows; only the chosen questions are read in full.
    // The picks read the shuffled pool from its front and stop once their groups are full, so
    // the order is settled only as far as they read it.
    PoolPlaces pool;
    {
        BankHandle db = co_await QuestionDatabase::bank();
        pool = PoolReads::categoryPlaces(*db, o.categoryId, PoolQuery{});
    }
    const auto question = [&pool](quint32 place) -> const BankSummary::Question & { return pool.question(place); };
    const auto inLevel = [&o](const BankSummary::Question &q) {
        return admittedLevel(o.level, q.hasLevel ? std::optional<int>(q.level) : std::nullopt);
    };
    const quint32 poolSize = quint32(pool.size());
    // Per place in the summary: its place in the pool plus one (0: not in the pool), and its marks.
    enum Mark : quint8 { Answered = 1, PrePicked = 2, Used = 4, InGroup = 8 };
    const size_t summarySize = pool.summary->questions().size();
    std::vector<quint32> inPool(summarySize, 0);
    std::vector<quint8> marks(summarySize, 0);
    for (quint32 i = 0; i < poolSize; ++i)
        inPool[pool.places[i]] = i + 1;
    ShuffledOrder order(context.env(), poolSize);
    const auto placeAt = [&](quint32 k) { return pool.places[order.at(k)]; };

    // The answers matter only for the wrong-first and unanswered-first picks: the answer rows of
    // level-pool questions, one per row, in random order, each row known by its number among
    // them (the rows of one question side by side, its wrong rows first).
    struct CountedRows
    {
        quint32 before; // the rows of the questions counted before this one
        quint32 place;  // the question's place in the summary
        quint32 wrong;  // its wrong rows
    };
    std::vector<CountedRows> counted;
    quint32 answerRows = 0;
    quint64 wrongRows = 0;
    if (o.wrongFirst || o.unansweredFirst) {
        const QList<PoolReads::AnswerCount> counts = co_await PoolReads::answerCounts(o.categoryId, pool.size());
        // The counts come by question id, ascending but for ids read from texts: the summary's
        // questions by id are walked along with them, searched again where an id goes back.
        const std::vector<quint32> *byId = pool.summary->byQuestionId(o.categoryId);
        const auto idLess = [&](quint32 place, qint64 id) { return question(place).questionId < id; };
        counted.reserve(size_t(counts.size()));
        if (byId) {
            auto from = byId->begin();
            for (const PoolReads::AnswerCount &c : counts) {
                if (from != byId->begin() && question(*(from - 1)).questionId >= c.questionId)
                    from = std::lower_bound(byId->begin(), from, c.questionId, idLess);
                while (from != byId->end() && question(*from).questionId < c.questionId)
                    ++from;
                for (auto it = from; it != byId->end() && question(*it).questionId == c.questionId; ++it)
                    if (inPool[*it] && inLevel(question(*it))) {
                        marks[*it] |= Answered;
                        const quint32 wrong = quint32(std::clamp<qint64>(c.wrong, 0, c.rows));
                        counted.push_back(CountedRows{answerRows, *it, wrong});
                        answerRows += quint32(c.rows);
                        wrongRows += wrong;
                        break;
                    }
            }
        }
    }
    ShuffledOrder rowOrder(context.env(), answerRows);

    // The questions picked first, by their place in the pool.
    std::vector<quint32> prePicked;
    const auto prePick = [&](quint32 place) {
        if (!(marks[place] & PrePicked)) {
            marks[place] |= PrePicked;
            prePicked.push_back(inPool[place] - 1);
        }
    };
    if (o.wrongFirst && wrongRows <= 10) {
        // Every wrong row is taken, whatever their order.
        for (const CountedRows &r : counted)
            if (r.wrong > 0)
                prePick(r.place);
    } else if (o.wrongFirst) {
        int n = 0;
        for (quint32 k = 0; k < answerRows && n < 10; ++k) {
            // The question and the result of a row by its number.
            const quint32 row = rowOrder.at(k);
            const CountedRows &r = *(std::upper_bound(counted.begin(), counted.end(), row,
                                                      [](quint32 value, const CountedRows &c) { return value < c.before; }) - 1);
            if (row - r.before < r.wrong) {
                prePick(r.place);
                ++n;
            }
        }
    }
    if (o.unansweredFirst) {
        int m = 0;
        for (quint32 k = 0; k < poolSize && m < 15; ++k) {
            const quint32 place = placeAt(k);
            if (!(marks[place] & Answered) && inLevel(question(place))) {
                prePick(place);
                ++m;
            }
        }
    }
    // The questions picked first in pool order.
    std::vector<quint32> prePickedInOrder;
    if (!prePicked.empty()) {
        const std::vector<quint32> positions = order.positionsOf(prePicked);
        std::vector<std::pair<quint32, quint32>> byPosition;
        for (size_t x = 0; x < prePicked.size(); ++x)
            byPosition.emplace_back(positions[x], pool.places[prePicked[x]]);
        std::sort(byPosition.begin(), byPosition.end());
        for (const auto &[position, place] : byPosition)
            prePickedInOrder.push_back(place);
    }

    QList<qint64> usedIds;
    QList<QList<qint64>> groupIds;
    for (const PaperGroupData &g : layout.groupList) {
        const int wanted = g.total > 0 ? g.total : 100;
        const qint64 pastTarget = Ratio::share(wanted, 100, o.pastPaperShare, Ratio::Rounding::Up);
        // The candidates: the level pool's questions of the group's type not used by an earlier
        // group, in pool order.
        const auto available = [&](quint32 place) { return !(marks[place] & (Used | InGroup)); };
        const auto sameType = [&](const BankSummary::Question &q) { return q.type == g.qType && inLevel(q); };
        QList<quint32> picks;
        const auto pick = [&](quint32 place) {
            picks.append(place);
            marks[place] |= InGroup;
        };
        qint64 pastPicked = 0;
        for (quint32 place : prePickedInOrder)
            if (sameType(question(place)) && available(place)) {
                pick(place);
                pastPicked += PoolReads::hasPaper(question(place)) ? 1 : 0;
            }
        const qint64 room = pastTarget - pastPicked;
        qint64 added = 0;
        for (quint32 k = 0; k < poolSize && added < room; ++k)
            if (const quint32 place = placeAt(k); available(place) && sameType(question(place))
                                                  && PoolReads::hasPaper(question(place))) {
                pick(place);
                ++added;
            }
        for (quint32 k = 0; k < poolSize && picks.size() < wanted; ++k)
            if (const quint32 place = placeAt(k); available(place) && sameType(question(place))
                                                  && PoolReads::hasChapter(question(place)))
                pick(place);
        for (quint32 k = 0; k < poolSize && picks.size() < wanted; ++k)
            if (const quint32 place = placeAt(k); available(place) && question(place).type == g.qType)
                pick(place);
        if (picks.size() < wanted)
            co_return nullptr;
        QList<qint64> ids;
        ids.reserve(picks.size());
        for (quint32 place : std::as_const(picks)) {
            marks[place] = quint8((marks[place] | Used) & ~InGroup);
            ids.append(question(place).questionId);
        }
        usedIds += ids;
        groupIds.append(ids);
    }
    if (usedIds.isEmpty())
        co_return nullptr;

    QHash<qint64, QuestionListData> full;
    {
        BankHandle db = co_await QuestionDatabase::bank();
        for (QuestionListData &q : QuestionQueries::getByIds(*db, usedIds, o.categoryId))
            full.insert(q.id.value_or(0), std::move(q));
    }
    for (qsizetype gi = 0; gi < layout.groupList.size(); ++gi) {
        const PaperGroupData &g = layout.groupList[gi];
        QuestionGroupData group = runGroup(g);
        for (qint64 id : groupIds[gi]) {
            auto it = full.find(id);
            if (it == full.end())
                continue; // gone from the bank meanwhile
            QuestionListData q = *it;
            giveScore(q, g.score);
            group.questionList.append(q);
        }
        QuestionDatabase::sortByQuestionId(group.questionList);
        header.groups.append(group);
    }
    takeTotal(header);
    auto handOver = QuestionDatabase::handOver(std::move(header), {}, std::move(context));
    co_return co_await std::move(handOver);
}

QCoro::Task<QList<PaperListData>> PaperBuilders::getZTiData(qint64 categoryId, RunContext context)
{
    QList<PaperListData> papers;
    OrderedMap<qint64, qint64> counts;
    IdList ids;
    {
        BankHandle db = co_await QuestionDatabase::bank();
        papers = QuestionQueries::getZtiPaperListWithCategoryId(*db, categoryId);
        for (const PaperListData &p : papers)
            if (p.id)
                ids.append(*p.id);
        counts = QuestionQueries::getTotalByPaperIds(*db, ids);
    }
    // The figures of all papers in two reads: answered questions by paper, and the category's
    // exam runs, newest first (the first of a paper is its latest).
    auto doneTask = PoolReads::pastPaperAnswered(ids);
    const QMap<qint64, qint64> done = co_await std::move(doneTask);
    QHash<qint64, std::optional<double>> lastScore;
    for (const Paper &run : co_await PaperDatabase::getWithType(PracticeType::PastPaperExam, categoryId))
        if (run.paperId && !lastScore.contains(*run.paperId))
            lastScore.insert(*run.paperId, run.lastScore);

    Preferences &prefs = context.preferences();
    QList<PaperListData> out;
    for (PaperListData paper : papers) {
        if (!paper.id)
            continue;
        const qint64 id = *paper.id;
        // A paper none of whose questions are left in the bank keeps the total of its own row: a
        // 0 here would make it read as finished with nothing answered.
        if (const qint64 *count = counts.find(id))
            paper.total = *count;
        paper.doneCount = done.value(id, 0);
        const QString key = participantKey(id);
        qint64 com = prefs.getInt(key).value_or(0);
        if (com == 0) {
            com = context.env().randomInt(5000, 9999);
            prefs.setInt(key, com);
        }
        paper.com = com;
        paper.lastScore = lastScore.value(id, std::nullopt);
        out.append(paper);
    }
    co_return out;
}
