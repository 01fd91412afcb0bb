/*
 * Turns a finished run and its category's chapter map into the rows of the breakdown. load() reads
 * the map when it is needed and hands it to rows(), which takes one of two ways. Chapter practice
 * rebuilds the tree below the top chapter and chooses, chapter by chapter, between stored and run
 * counts; the other kinds get a flat list counted from the answers alone. ResultChapterFigures
 * then derives the displayed numbers from one row, whichever way produced it.
 */
#include "practice/result/result_breakdown.h"

#include "core/util/ratio.h"
#include "practice/run/practice_type.h"
#include "practice/trees/chapter_trees.h"

#include <QSet>
#include <algorithm>
#include <numeric>

namespace ResultBreakdown {

namespace {

constexpr int chapterPractice = PracticeType::Chapter;
constexpr int specialPractice = PracticeType::Special;

// A missing chapter id and an id of 0 both mean that the answer has no chapter.
bool hasChapter(const QuestionResultData &r) { return r.chapterId && *r.chapterId != 0; }

// The top chapter of a chapter id: the first of its ancestors when the map knows it and it
// has any, else the chapter itself.
qint64 topChapterOf(const ChapterMap &map, qint64 chapterId)
{
    // parentIds is read from the top down: for a chapter with the parents 1 and 5 the result is 1.
    const auto it = map.constFind(chapterId);
    if (it != map.constEnd() && !it->parentIds.isEmpty())
        return it->parentIds.first();
    return chapterId;
}

void sortBySort(QList<ChapterData> &list)
{
    // A chapter without a sort counts as 0, and the stable sort keeps chapters with equal sort in
    // their incoming order.
    std::stable_sort(list.begin(), list.end(), [](const ChapterData &a, const ChapterData &b) {
        return a.sort.value_or(0) < b.sort.value_or(0);
    });
}

QList<ChapterData> chapterPracticeRows(const FinishedRun &run, ChapterMap &map)
{
    if (!run.detail.chapterId)
        return {};
    const qint64 topId = topChapterOf(map, *run.detail.chapterId);
    const auto top = map.constFind(topId);
    if (top == map.constEnd())
        return {};

    QList<qint64> treeIds;
    // Ids the map does not know are dropped here, and repeated ones kept once, so a chapter gets
    // one row.
    for (qint64 id : top->chapterIds)
        if (map.contains(id) && !treeIds.contains(id))
            treeIds.append(id);
    const QSet<qint64> inTree(treeIds.cbegin(), treeIds.cend());

    // The right and the answered count of a row are taken over the same answers, as the chapter
    // page takes them: the stored chapter-practice history (com, correct), a resumed run's earlier
    // answers included. Only while the history does not hold every answer with a result that the
    // run holds (restored or new) are the run's own answers counted instead.
    QHash<qint64, int> runDone;
    QHash<qint64, int> runRight;
    for (const QuestionResultData &r : run.resultList) {
        if (!hasChapter(r) || !inTree.contains(*r.chapterId) || !AnswerClass::isQuestion(r))
            continue;
        const std::optional<bool> result = AnswerClass::effectiveResult(r);
        if (!result)
            continue;
        // An answer counts for its own chapter and for its ancestors within the tree, once for
        // each. With chapter 9 below 5 below 1, one right answer in 9 raises the done and right
        // counts of 9, 5 and 1.
        QList<qint64> credited{*r.chapterId};
        for (qint64 ancestor : map.value(*r.chapterId).parentIds)
            if (inTree.contains(ancestor) && !credited.contains(ancestor))
                credited.append(ancestor);
        for (qint64 id : credited) {
            runDone[id] += 1;
            if (*result)
                runRight[id] += 1;
        }
    }

    QList<ChapterData> ordered;
    for (qint64 id : treeIds) {
        ChapterData c = map.value(id);
        // Both figures are replaced together, so right and done describe the same answers. With 3
        // stored and 5 in the run, the run's 5 and its right count are taken; with 8 stored, the
        // stored pair stays.
        if (c.com < runDone.value(id)) {
            c.com = runDone.value(id);
            c.correct = runRight.value(id);
        }
        c.correct = std::min(c.correct, c.com);
        // The tree is linked anew below, so children already attached in the map would appear
        // twice.
        c.children.clear();
        ordered.append(c);
    }
    sortBySort(ordered);

    // Link children to their parents, deepest first, so a parent takes its children with
    // their own children already attached; the order among siblings stays that of sort.
    QHash<qint64, int> indexOf;
    for (int i = 0; i < ordered.size(); ++i)
        indexOf.insert(*ordered[i].id, i);
    QList<int> byDepth(ordered.size());
    std::iota(byDepth.begin(), byDepth.end(), 0);
    // The number of ancestors serves as the depth: a chapter with two comes before one with a
    // single ancestor, and the top chapter, having none, comes last.
    std::stable_sort(byDepth.begin(), byDepth.end(), [&](int a, int b) {
        return ordered[a].parentIds.size() > ordered[b].parentIds.size();
    });
    QList<QList<int>> childrenOf(ordered.size());
    for (int i = 0; i < ordered.size(); ++i) {
        const ChapterData &c = ordered[i];
        // A parentId of 0 marks a root. A missing one reads as -1, so it is not mistaken for a
        // root.
        if (c.parentId.value_or(-1) == 0)
            continue;
        const auto parent = indexOf.constFind(c.parentId.value_or(-1));
        if (parent != indexOf.constEnd() && parent.value() != i)
            childrenOf[parent.value()].append(i);
    }
    for (int i : byDepth)
        for (int child : childrenOf[i])
            ordered[i].children.append(ordered[child]);

    QList<ChapterData> out;
    // Roots are copied out only after the linking, since a copy made earlier would lack its
    // children.
    for (const ChapterData &c : ordered)
        if (c.parentId.value_or(-1) == 0)
            out.append(c);
    return out;
}

QList<ChapterData> answerRows(const FinishedRun &run, ChapterMap &map)
{
    QList<qint64> order;
    QHash<qint64, ChapterData> rowsById;
    for (const QuestionResultData &r : run.resultList) {
        if (!AnswerClass::isQuestion(r))
            continue;
        if (run.detail.type == specialPractice && r.isHistory)
            continue;
        const std::optional<bool> result = AnswerClass::effectiveResult(r);
        if (!result)
            continue;
        qint64 rowId = pastPaperRowId;
        if (hasChapter(r)) {
            rowId = topChapterOf(map, *r.chapterId);
            // An answer whose chapter is unknown to the map is left out; it does not fall into the
            // row for answers without a chapter.
            if (!map.contains(rowId))
                continue;
        }
        if (!rowsById.contains(rowId)) {
            ChapterData row = rowId == pastPaperRowId
                ? ChapterData(QStringLiteral("真题试卷"), pastPaperRowId, pastPaperRowSort)
                : map.value(rowId);
            // The map's own totals are cleared because this row counts only the run's answers.
            // questionCount and com then rise together, so the row shows nothing as unanswered.
            row.questionCount = 0;
            row.com = 0;
            row.correct = 0;
            row.children.clear();
            rowsById.insert(rowId, row);
            order.append(rowId);
        }
        ChapterData &row = rowsById[rowId];
        row.questionCount += 1;
        row.com += 1;
        if (*result)
            row.correct += 1;
    }
    QList<ChapterData> out;
    for (qint64 id : order)
        out.append(rowsById.value(id));
    // Rows arrive in the order their first answer was met, which decides between equal sorts.
    sortBySort(out);
    return out;
}

} // namespace

bool showsNoBreakdown(int practiceType)
{
    return practiceType == PracticeType::PastPaperPractice || practiceType == PracticeType::PastPaperExam
        || practiceType == PracticeType::MockPaper || practiceType == PracticeType::MockContest;
}

bool needsChapterMap(const FinishedRun &run)
{
    if (run.detail.categoryId == 0 || showsNoBreakdown(run.detail.type))
        return false;
    if (run.detail.type == chapterPractice)
        return run.detail.chapterId.has_value();
    return true;
}

QList<ChapterData> rows(const FinishedRun &run, ChapterMap map)
{
    // Checked here as well as in load(), because rows() can be called directly with a map.
    if (!needsChapterMap(run))
        return {};
    if (run.detail.type == chapterPractice)
        return chapterPracticeRows(run, map);
    return answerRows(run, map);
}

QCoro::Task<QList<ChapterData>> load(FinishedRun run)
{
    if (!needsChapterMap(run))
        co_return QList<ChapterData>{};
    auto task = ChapterTrees::getChapterMap(run.detail.categoryId);
    const OrderedMap<qint64, ChapterData> chapters = co_await std::move(task);
    ChapterMap map;
    map.reserve(chapters.size());
    for (qsizetype i = 0; i < chapters.size(); ++i)
        map.insert(chapters.keys()[i], chapters.values()[i]);
    co_return rows(run, std::move(map));
}

} // namespace ResultBreakdown

ResultChapterFigures ResultChapterFigures::of(const ChapterData &chapter)
{
    ResultChapterFigures f;
    f.count = std::max(0, chapter.questionCount);
    f.correct = std::max(0, chapter.correct);
    f.done = std::max(0, chapter.com);
    // With nothing done or nothing right the accuracy keeps its 0, which also avoids a division by
    // zero. For count 10, done 4 and correct 3 it is 75, with 6 unanswered.
    if (f.correct != 0 && f.done != 0)
        f.accuracy = int(std::min<qint64>(100, Ratio::percent(f.correct, f.done)));
    f.unanswered = std::max(0, f.count - f.done);
    return f;
}
