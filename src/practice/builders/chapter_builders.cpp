#include "practice/builders/chapter_builders.h"

#include "bank/query/question_queries.h"
#include "core/models/daily_task_data.h"
#include "core/preferences.h"
#include "practice/assembly/question_database.h"
#include "practice/builders/pool_reads.h"
#include "practice/run/practice_type.h"
#include "practice/run/resume_keys.h"
#include "practice/run/run_environment.h"
#include "practice/trees/chapter_trees.h"
#include "progress/stores/history_database.h"
#include "progress/stores/paper_database.h"
#include "progress/stores/result_database.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

namespace {

QList<qint64> questionIdsOf(const QList<QuestionListData> &list)
{
    QList<qint64> out;
    for (const QuestionListData &q : list)
        if (q.id)
            out.append(*q.id);
    return out;
}

// The stored task list; an entry that is not a task is dropped (logged).
std::optional<QList<DailyTaskData>> readTasks(const Preferences &prefs, const QString &key)
{
    const auto stored = prefs.getStringList(key);
    if (!stored)
        return std::nullopt;
    QList<DailyTaskData> tasks;
    for (const QString &text : *stored) {
        const auto decoded = json::parse(text);
        try {
            if (!decoded)
                throw std::runtime_error("not JSON");
            tasks.append(DailyTaskData::fromJson(*decoded));
        } catch (const std::exception &e) {
            qWarning("Daily task entry skipped: %s", e.what());
        }
    }
    return tasks;
}

void storeTasks(Preferences &prefs, const QString &key, const QList<DailyTaskData> &tasks)
{
    QStringList texts;
    for (const DailyTaskData &t : tasks)
        texts << json::q(t.toMap().dump());
    prefs.setStringList(key, texts);
}

// Two tasks per chapter of the tree's second level (or per top-level chapter without
// sub-chapters), ordered by chapter id with the two copies side by side.
QList<DailyTaskData> buildTasks(const QList<ChapterData> &tree)
{
    QList<DailyTaskData> tasks;
    for (const ChapterData &top : tree) {
        if (!top.id)
            continue;
        if (!top.children.isEmpty()) {
            for (const ChapterData &sub : top.children)
                if (sub.id)
                    tasks.append(DailyTaskData{*sub.id, sub.chapterIds, sub.sort.value_or(0), top.sort.value_or(0)});
        } else {
            tasks.append(DailyTaskData{*top.id, top.chapterIds, top.sort.value_or(0), 0});
        }
    }
    QList<DailyTaskData> twice;
    for (const DailyTaskData &t : tasks)
        twice << t << t;
    // Sorted by sort, then parentSort, then chapterId, each over the whole list: the chapter id decides.
    std::stable_sort(twice.begin(), twice.end(), [](const DailyTaskData &a, const DailyTaskData &b) {
        if (a.chapterId != b.chapterId)
            return a.chapterId < b.chapterId;
        if (a.parentSort != b.parentSort)
            return a.parentSort < b.parentSort;
        return a.sort < b.sort;
    });
    return twice;
}

void appendNew(QList<QuestionListData> &held, const QList<QuestionListData> &more)
{
    QSet<qint64> ids;
    for (const QuestionListData &q : held)
        ids.insert(q.id.value_or(0));
    for (const QuestionListData &q : more)
        if (!ids.contains(q.id.value_or(0))) {
            ids.insert(q.id.value_or(0));
            held.append(q);
        }
}

} // namespace

QString ChapterBuilders::taskListKey(qint64 categoryId)
{
    return QStringLiteral("daily_task_list_") + QString::number(categoryId);
}

void ChapterBuilders::finishDailySet(Preferences &prefs, qint64 categoryId, std::optional<qint64> chapterId,
                                     const RunScore &score, bool complete)
{
    if (!complete)
        return;
    const int answered = score.answered();
    // right / answered > 0.8, in integers.
    if (qint64(score.success) * 5 > qint64(answered) * 4) {
        const QString key = taskListKey(categoryId);
        if (const std::optional<QStringList> stored = prefs.getStringList(key)) {
            QStringList kept;
            for (const QString &text : *stored) {
                const std::optional<Json> map = json::parse(text);
                try {
                    if (map) {
                        const DailyTaskData task = DailyTaskData::fromJson(*map);
                        if (chapterId && task.chapterId == *chapterId)
                            continue;
                        kept << json::dumpText(task.toMap());
                        continue;
                    }
                } catch (const std::exception &) {
                }
                kept << text; // not a task this version reads: kept as it is
            }
            prefs.setStringList(key, kept);
        }
    }
    prefs.remove(ResumeKeys::daily(categoryId));
}

QCoro::Task<BuiltRun> ChapterBuilders::getQuestionByChapters(ChapterRunOptions o, RunContext context)
{
    const ChapterSetting setting = context.settings->chapter(o.categoryId);
    QuestionDetailData header(o.categoryId, false, context.env().todayText() + QLatin1Char(' ') + o.chapterName,
                              PracticeType::Chapter);
    header.sortType = setting.getType;
    header.id = QuestionDatabase::newRunId(context);
    header.total = o.total;
    header.chapterId = o.chapterId;
    header.chapterName = o.chapterName;

    // Tasks are made before they are awaited: GCC 12 destroys temporaries built inside a
    // co_await expression twice.
    auto historyTask = HistoryDatabase::getWithChapterIds(o.chapterIds);
    const EarlierAnswers earlier = QuestionDatabase::keyHistory(co_await std::move(historyTask));

    QList<QuestionListData> questions;
    {
        BankHandle db = co_await QuestionDatabase::bank();
        ChapterQueryOptions query;
        query.typeList = setting.typeList;
        questions = QuestionQueries::getByChapterIds(*db, o.chapterIds, o.categoryId, query);
    }
    header.groups = QuestionDatabase::groupByType(questions, false);
    if (setting.topicSort)
        for (QuestionGroupData &g : header.groups)
            std::stable_sort(g.questionList.begin(), g.questionList.end(),
                             [](const QuestionListData &a, const QuestionListData &b) {
                                 return a.topicName.value_or(QString()) < b.topicName.value_or(QString());
                             });
    auto handOver = QuestionDatabase::handOver(std::move(header), earlier, std::move(context));
    co_return co_await std::move(handOver);
}

QCoro::Task<BuiltRun> ChapterBuilders::getDailyQuestionByCategory(DailyRunOptions o, RunContext context)
{
    const qint64 categoryId = o.categoryId;
    const auto category = context.catalogue->category(categoryId);
    if (!category)
        co_return nullptr;
    const QString name = context.env().todayText() + QLatin1Char(' ') + context.catalogue->examTitle()
                         + QLatin1Char(' ') + category->name;
    const DailySetting setting = context.settings->daily();
    Preferences &prefs = context.preferences();
    const bool random = setting.getType != 1;
    const qint64 available = category->belongTotal({0, 2}) + (setting.getType == 2 ? category->belongTotal({1}) : 0);
    int total = int(std::min<qint64>(setting.number, available));

    QList<QuestionListData> held;
    EarlierAnswers earlier;
    QString uuid;
    qint64 runChapter = 0;

    const QList<Paper> today = co_await PaperDatabase::getWithType(PracticeType::Daily, categoryId, true);
    if (!today.isEmpty()) {
        // Today's set again: its questions and every answer given in it.
        const Paper &run = today.first();
        uuid = run.uuid;
        total = int(run.total);
        runChapter = run.chapterId.value_or(0);
        auto answersTask = ResultDatabase::getWithUuid(run.uuid);
        earlier = QuestionDatabase::keyResults(co_await std::move(answersTask));
        for (QuestionResultData &r : earlier)
            r.isHistory = true;
        const QList<qint64> ids = run.questionIds.value_or(QList<qint64>());
        BankHandle db = co_await QuestionDatabase::bank();
        held = QuestionQueries::getByIds(*db, ids, categoryId);
    } else if (total > 0) {
        const IdList practised = co_await PoolReads::historyTopicIds(categoryId, PracticeType::Daily);
        std::optional<QList<DailyTaskData>> tasks;
        if (!random) {
            const QString key = taskListKey(categoryId);
            tasks = readTasks(prefs, key);
            if (!tasks) // built here, stored below once its first task is used
                tasks = buildTasks(co_await ChapterTrees::getChapterShape(categoryId, context));
        }
        BankHandle db = co_await QuestionDatabase::bank();
        const auto missing = [&] { return total - int(held.size()); };
        if (tasks && !tasks->isEmpty()) {
            QList<DailyTaskData> &list = *tasks;
            const DailyTaskData first = list.takeFirst();
            runChapter = first.chapterId;
            ChapterQueryOptions query;
            query.limit = total;
            query.disableIds = practised;
            held = QuestionQueries::getByChapterIds(*db, first.subIds, categoryId, query);
            // Top up from the next tasks. Each position is looked at once, so the walk always
            // ends; a chapter that cannot fill the gap stays in the list for a later day.
            DailyTaskData last = first;
            qsizetype i = 0;
            while (missing() > 0 && i < list.size()) {
                DailyTaskData task = list[i];
                bool removed = false;
                if (task.chapterId == last.chapterId) {
                    list.removeAt(i);
                    removed = true;
                    if (i < list.size())
                        continue;
                }
                ChapterQueryOptions more;
                more.limit = missing();
                more.disableIds = questionIdsOf(held);
                appendNew(held, QuestionQueries::getByChapterIds(*db, task.subIds, categoryId, more));
                last = task;
                if (!removed)
                    ++i;
            }
            storeTasks(prefs, taskListKey(categoryId), list);
            if (missing() > 0) {
                CategoryQueryOptions rnd;
                rnd.limit = missing();
                rnd.isRandom = true;
                rnd.isGroup = true; // one row per question, so the limit counts questions
                rnd.disableIds = questionIdsOf(held);
                appendNew(held, QuestionQueries::getByCategoryId(*db, categoryId, rnd));
            }
        } else {
            CategoryQueryOptions rnd;
            rnd.limit = total;
            rnd.isRandom = true;
            rnd.disableIds = practised;
            rnd.withoutZti = !random;
            rnd.isGroup = true;
            held = QuestionQueries::getByCategoryId(*db, categoryId, rnd);
            if (missing() > 0) {
                rnd.limit = missing();
                rnd.disableIds = questionIdsOf(held);
                appendNew(held, QuestionQueries::getByCategoryId(*db, categoryId, rnd));
            }
        }
    }

    if (held.isEmpty())
        co_return nullptr;
    // A new set that the pools could not fill is as large as what it holds: its total is the
    // figure its answers must reach to finish it and check the day in.
    if (uuid.isEmpty())
        total = std::min(total, int(held.size()));
    QuestionDetailData header(categoryId, false, name, PracticeType::Daily);
    header.chapterId = runChapter;
    header.isSave = true;
    header.id = uuid.isEmpty() ? QuestionDatabase::newRunId(context) : uuid;
    header.total = total;
    QuestionDatabase::sortByQuestionId(held);
    header.groups = QuestionDatabase::groupByType(held, true);
    auto handOver = QuestionDatabase::handOver(std::move(header), std::move(earlier), context);
    BuiltRun built = co_await std::move(handOver);
    if (built)
        built->setScoredStep([prefs = context.prefs, categoryId, runChapter](const RunScore &score, bool complete) {
            finishDailySet(prefs(), categoryId, runChapter, score, complete);
        });
    co_return built;
}
