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
#include <charconv>

namespace {

QList<qint64> questionIdsOf(const QList<QuestionListData> &list)
{
    QList<qint64> out;
    for (const QuestionListData &q : list)
        if (q.id)
            out.append(*q.id);
    return out;
}

// The task list, each task beside the text it is stored as (none for a list made here), so
// that the tasks left are stored again as they were, not written out anew.
struct TaskList
{
    QList<DailyTaskData> tasks;
    QStringList texts; // one per task when `stored`
    bool stored = false;

    qsizetype size() const { return tasks.size(); }
    bool isEmpty() const { return tasks.isEmpty(); }
    const DailyTaskData &operator[](qsizetype i) const { return tasks[i]; }
    DailyTaskData takeFirst()
    {
        if (stored)
            texts.removeFirst();
        return tasks.takeFirst();
    }
    void removeAt(qsizetype i)
    {
        if (stored)
            texts.removeAt(i);
        tasks.removeAt(i);
    }
};

// An integer as JSON writes one (no leading zero, no "-0", at most 18 digits) at p, moved past.
std::optional<qint64> plainInteger(const QChar *&p, const QChar *end)
{
    const bool negative = p < end && *p == u'-';
    const QChar *digits = negative ? p + 1 : p;
    const auto isDigit = [end](const QChar *c) { return c < end && c->unicode() >= u'0' && c->unicode() <= u'9'; };
    const QChar *q = digits;
    qint64 v = 0;
    while (q - digits < 18 && isDigit(q))
        v = v * 10 + (q++->unicode() - u'0');
    const qsizetype n = q - digits;
    if (n == 0 || isDigit(q) || (n > 1 && *digits == u'0') || (negative && v == 0))
        return std::nullopt;
    p = q;
    return negative ? -v : v;
}

bool skipText(const QChar *&p, const QChar *end, QLatin1StringView text)
{
    if (end - p < text.size() || QStringView(p, text.size()) != text)
        return false;
    p += text.size();
    return true;
}

// A task in the very form toMap() is written in ({"chapterId":1,"subIds":[2,3],"sort":4,
// "parentSort":5}), read without a JSON document; none for any other text, which the JSON
// parser then reads. Both read the same task from such a text.
std::optional<DailyTaskData> writtenTask(const QString &text)
{
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    DailyTaskData t;
    std::optional<qint64> v;
    if (!skipText(p, end, QLatin1StringView("{\"chapterId\":")) || !(v = plainInteger(p, end)))
        return std::nullopt;
    t.chapterId = *v;
    if (!skipText(p, end, QLatin1StringView(",\"subIds\":[")))
        return std::nullopt;
    if (!skipText(p, end, QLatin1StringView("]"))) {
        do {
            if (!(v = plainInteger(p, end)))
                return std::nullopt;
            t.subIds.append(*v);
        } while (skipText(p, end, QLatin1StringView(",")));
        if (!skipText(p, end, QLatin1StringView("]")))
            return std::nullopt;
    }
    if (!skipText(p, end, QLatin1StringView(",\"sort\":")) || !(v = plainInteger(p, end)))
        return std::nullopt;
    t.sort = *v;
    if (!skipText(p, end, QLatin1StringView(",\"parentSort\":")) || !(v = plainInteger(p, end)))
        return std::nullopt;
    t.parentSort = *v;
    if (!skipText(p, end, QLatin1StringView("}")) || p != end)
        return std::nullopt;
    return t;
}

// The stored task list; an entry that is not a task is dropped (logged).
std::optional<TaskList> readTasks(const Preferences &prefs, const QString &key)
{
    const auto stored = prefs.getStringList(key);
    if (!stored)
        return std::nullopt;
    TaskList list;
    list.stored = true;
    list.tasks.reserve(stored->size());
    list.texts.reserve(stored->size());
    for (const QString &text : *stored) {
        if (std::optional<DailyTaskData> task = writtenTask(text)) {
            list.tasks.append(std::move(*task));
            list.texts.append(text);
            continue;
        }
        const auto decoded = json::parse(text);
        try {
            if (!decoded)
                throw std::runtime_error("not JSON");
            list.tasks.append(DailyTaskData::fromJson(*decoded));
            list.texts.append(text);
        } catch (const std::exception &e) {
            qWarning("Daily task entry skipped: %s", e.what());
        }
    }
    return list;
}

// The JSON text of toMap(), written without a JSON document.
QString taskText(const DailyTaskData &t)
{
    QString out;
    out.reserve(64 + 9 * t.subIds.size());
    char digits[24];
    const auto number = [&](qint64 v) {
        out += QLatin1StringView(digits, std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
    };
    out += QLatin1StringView("{\"chapterId\":");
    number(t.chapterId);
    out += QLatin1StringView(",\"subIds\":[");
    for (qsizetype i = 0; i < t.subIds.size(); ++i) {
        if (i)
            out += u',';
        number(t.subIds[i]);
    }
    out += QLatin1StringView("],\"sort\":");
    number(t.sort);
    out += QLatin1StringView(",\"parentSort\":");
    number(t.parentSort);
    out += u'}';
    return out;
}

// The file is written behind the set's making: the list reads back at once, and nothing reads
// the file before the next day's set.
void storeTasks(Preferences &prefs, const QString &key, const TaskList &list)
{
    QStringList texts = list.texts;
    if (!list.stored) {
        texts.reserve(list.size());
        for (const DailyTaskData &t : list.tasks)
            texts << taskText(t);
    }
    prefs.setStringListLater(key, texts);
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

// The question ids filed under the chapters that getByChapterIds can read there (active
// top-level questions of the belong values it admits), from the bank's summary; unsorted, a
// question filed twice named twice.
IdList filedQuestionIds(SqliteDatabase &bank, const IdList &chapterIds, qint64 categoryId)
{
    const std::shared_ptr<const BankSummary> summary = BankSummary::of(bank);
    const QList<int> belongs = QuestionQueries::belongList(categoryId, true);
    IdList out;
    // The filings with their questions' figures beside them: one pass in memory order.
    for (qint64 chapterId : chapterIds)
        if (const std::vector<BankSummary::FiledQuestion> *filed = summary->filedQuestions(chapterId)) {
            out.reserve(out.size() + qsizetype(filed->size()));
            for (const BankSummary::FiledQuestion &q : *filed)
                if (q.hasQuestionId && belongs.contains(int(q.belong)))
                    out.append(q.questionId);
        }
    return out;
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
        std::optional<TaskList> tasks;
        if (!random) {
            const QString key = taskListKey(categoryId);
            tasks = readTasks(prefs, key);
            if (!tasks) { // built here, stored below once its first task is used
                QList<DailyTaskData> built = buildTasks(co_await ChapterTrees::getChapterShape(categoryId, context));
                tasks = TaskList{std::move(built), {}, false};
            }
        }
        BankHandle db = co_await QuestionDatabase::bank();
        const auto missing = [&] { return total - int(held.size()); };
        if (tasks && !tasks->isEmpty()) {
            TaskList &list = *tasks;
            const DailyTaskData first = list.takeFirst();
            runChapter = first.chapterId;
            ChapterQueryOptions query;
            query.limit = total;
            // Questions of earlier daily sets are left out; only those filed under the chapter
            // can be, so only those are looked for among the answers.
            query.disableIds = PoolReads::historyTopicIdsAmong(categoryId, PracticeType::Daily,
                                                               filedQuestionIds(*db, first.subIds, categoryId));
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
            rnd.disableIds = co_await PoolReads::historyTopicIds(categoryId, PracticeType::Daily);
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
