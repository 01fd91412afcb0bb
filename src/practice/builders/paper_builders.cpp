#include "practice/builders/paper_builders.h"

#include "bank/query/question_queries.h"
#include "core/models/app_state.h"
#include "core/preferences.h"
#include "core/util/ratio.h"
#include "practice/assembly/question_database.h"
#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"
#include "progress/stores/history_database.h"
#include "progress/stores/paper_database.h"
#include "progress/stores/result_database.h"

#include <QSet>
#include <algorithm>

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

void countStart(qint64 paperId)
{
    Preferences &prefs = Preferences::shared();
    const QString key = PaperBuilders::participantKey(paperId);
    prefs.setInt(key, prefs.getInt(key).value_or(0) + 1);
}

// The header of a paper run: the paper's own figures, with defaults for the missing ones.
QuestionDetailData paperHeader(const PaperListData &paper, qint64 categoryId, bool isZti, int type)
{
    const qint64 category = paper.categoryId.value_or(categoryId);
    QuestionDetailData header(category, isZti, paper.name, type);
    header.isTemp = false;
    header.id = QuestionDatabase::newRunId();
    header.score = paper.paperScore;
    header.level = int(paper.level.value_or(2));
    header.answerTime = int(paper.answerTime.value_or(150));
    header.total = paper.total > 0 ? int(paper.total) : 1;
    if (const auto cat = AppState::instance().getCategoryById(category)) {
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

bool hasPaper(const QuestionListData &q) { return q.paperId && *q.paperId != 0; }
bool hasChapter(const QuestionListData &q) { return q.chapterId && *q.chapterId != 0; }

} // namespace

QString PaperBuilders::participantKey(qint64 paperId)
{
    return QStringLiteral("paper_com_") + QString::number(paperId);
}

QCoro::Task<BuiltRun> PaperBuilders::getPaperData(PaperRunOptions o)
{
    std::optional<PaperListData> paper;
    QList<QuestionListData> questions;
    {
        SqliteDatabase *db = co_await QuestionDatabase::bank();
        paper = QuestionQueries::getZtiPaperWithPaperId(*db, o.paperId);
        if (paper)
            questions = QuestionQueries::getByPaperId(*db, o.paperId, o.categoryId);
    }
    if (!paper)
        co_return nullptr;
    EarlierAnswers earlier;
    if (!o.isZti)
        earlier = QuestionDatabase::keyHistory(co_await HistoryDatabase::getWithPaperId(o.paperId));
    countStart(o.paperId);
    QuestionDetailData header = paperHeader(*paper, o.categoryId, o.isZti, o.type);
    header.paperId = o.paperId;
    header.groups = fillPaperGroups(questions, paper->groupList);
    co_return co_await QuestionDatabase::handOver(std::move(header), std::move(earlier));
}

QCoro::Task<BuiltRun> PaperBuilders::getPaperWithPaperInfo(PaperListData paper, qint64 categoryId)
{
    const qint64 paperId = paper.id.value_or(0);
    QList<QuestionListData> questions;
    {
        SqliteDatabase *db = co_await QuestionDatabase::bank();
        questions = QuestionQueries::getByPaperId(*db, paperId, categoryId);
    }
    countStart(paperId);
    // Mock papers keep a practice type of their own, so their scores never mix with past-paper exams.
    QuestionDetailData header = paperHeader(paper, categoryId, true, PracticeType::MockPaper);
    header.groups = fillPaperGroups(questions, paper.groupList);
    co_return co_await QuestionDatabase::handOver(std::move(header));
}

QCoro::Task<BuiltRun> PaperBuilders::getUTiData(SmartPaperOptions o)
{
    const auto category = AppState::instance().getCategoryById(o.categoryId);
    if (!category || category->questionType.groupList.isEmpty())
        co_return nullptr;
    const PaperTypeData &layout = category->questionType;
    const auto &exam = AppState::instance().currExam();

    QuestionDetailData header(o.categoryId, true, (exam ? exam->title : QString()) + QStringLiteral("-模拟试卷"),
                              PracticeType::SmartPaper);
    header.id = QuestionDatabase::newRunId();
    header.score = layout.score;
    header.level = o.level;
    header.answerTime = layout.answerTime == 0 ? 150 : layout.answerTime;
    header.total = layout.total;
    header.randOption = o.randOption;
    header.showAnalysis = o.showAnalysis;
    header.choiceType = layout.choiceType;
    header.choiceScore = layout.choiceScore;

    // The pool: every question of the category once (its first row), in random order.
    QList<QuestionListData> pool;
    {
        SqliteDatabase *db = co_await QuestionDatabase::bank();
        CategoryQueryOptions query;
        query.withoutZti = false;
        QSet<qint64> seen;
        for (QuestionListData &q : QuestionQueries::getByCategoryId(*db, o.categoryId, query))
            if (!seen.contains(q.id.value_or(0))) {
                seen.insert(q.id.value_or(0));
                pool.append(std::move(q));
            }
    }
    RunEnvironment::instance().shuffle(pool);
    QList<const QuestionListData *> levelPool;
    QSet<qint64> levelIds;
    for (const QuestionListData &q : pool)
        if (admittedLevel(o.level, q.level)) {
            levelPool.append(&q);
            levelIds.insert(q.id.value_or(0));
        }

    QList<Result> rows = co_await ResultDatabase::getWithCategoryId(o.categoryId);
    rows.removeIf([&](const Result &r) { return !levelIds.contains(r.topicId); });
    RunEnvironment::instance().shuffle(rows);

    QSet<qint64> prePicked;
    if (o.wrongFirst) {
        int n = 0;
        for (const Result &r : rows)
            if (r.result == 0 && n < 10) {
                prePicked.insert(r.topicId);
                ++n;
            }
    }
    if (o.unansweredFirst) {
        QSet<qint64> answered;
        for (const Result &r : rows)
            answered.insert(r.topicId);
        int m = 0;
        for (const QuestionListData *q : levelPool)
            if (m < 15 && !answered.contains(q->id.value_or(0))) {
                prePicked.insert(q->id.value_or(0));
                ++m;
            }
    }

    QSet<qint64> used;
    int picked = 0;
    for (const PaperGroupData &g : layout.groupList) {
        QuestionGroupData group = runGroup(g);
        const int wanted = g.total > 0 ? g.total : 100;
        const qint64 pastTarget = Ratio::share(wanted, 100, o.pastPaperShare, Ratio::Rounding::Up);
        QList<const QuestionListData *> candidates;
        for (const QuestionListData *q : levelPool)
            if (!used.contains(q->id.value_or(0)) && q->typeOr(0) == g.qType)
                candidates.append(q);
        QList<const QuestionListData *> picks;
        QSet<qint64> inGroup;
        const auto pick = [&](const QuestionListData *q) {
            picks.append(q);
            inGroup.insert(q->id.value_or(0));
        };
        for (const QuestionListData *q : candidates)
            if (prePicked.contains(q->id.value_or(0)))
                pick(q);
        const qint64 room = pastTarget - std::count_if(picks.begin(), picks.end(), [](auto *q) { return hasPaper(*q); });
        qint64 added = 0;
        for (const QuestionListData *q : candidates) {
            if (added >= room)
                break;
            if (hasPaper(*q) && !inGroup.contains(q->id.value_or(0))) {
                pick(q);
                ++added;
            }
        }
        for (const QuestionListData *q : candidates) {
            if (picks.size() >= wanted)
                break;
            if (hasChapter(*q) && !inGroup.contains(q->id.value_or(0)))
                pick(q);
        }
        for (const QuestionListData &q : pool) {
            if (picks.size() >= wanted)
                break;
            const qint64 id = q.id.value_or(0);
            if (q.typeOr(0) == g.qType && !used.contains(id) && !inGroup.contains(id))
                pick(&q);
        }
        if (picks.size() < wanted)
            co_return nullptr;
        QList<QuestionListData> questions;
        for (const QuestionListData *q : picks) {
            QuestionListData copy = *q;
            giveScore(copy, g.score);
            questions.append(copy);
            used.insert(q->id.value_or(0));
        }
        QuestionDatabase::sortByQuestionId(questions);
        group.questionList = questions;
        picked += int(questions.size());
        header.groups.append(group);
    }
    if (picked == 0)
        co_return nullptr;
    co_return co_await QuestionDatabase::handOver(std::move(header));
}

QCoro::Task<QList<PaperListData>> PaperBuilders::getZTiData(qint64 categoryId)
{
    QList<PaperListData> papers;
    OrderedMap<qint64, qint64> counts;
    {
        SqliteDatabase *db = co_await QuestionDatabase::bank();
        papers = QuestionQueries::getZtiPaperListWithCategoryId(*db, categoryId);
        IdList ids;
        for (const PaperListData &p : papers)
            if (p.id)
                ids.append(*p.id);
        counts = QuestionQueries::getTotalByPaperIds(*db, ids);
    }
    Preferences &prefs = Preferences::shared();
    QList<PaperListData> out;
    for (PaperListData paper : papers) {
        if (!paper.id)
            continue;
        const qint64 id = *paper.id;
        paper.total = counts.value(id, 0);
        const auto done = co_await HistoryDatabase::getTotalHistoryByPaperId(id);
        paper.doneCount = done ? done->com : 0;
        const QString key = participantKey(id);
        qint64 com = prefs.getInt(key).value_or(0);
        if (com == 0) {
            com = RunEnvironment::instance().randomInt(5000, 9999);
            prefs.setInt(key, com);
        }
        paper.com = com;
        const auto lastExam = co_await PaperDatabase::getWithPaperId(id, true);
        paper.lastScore = lastExam ? lastExam->lastScore : std::nullopt;
        out.append(paper);
    }
    co_return out;
}
