#pragma once
// Every read of the question bank: questions by ids, row ids, chapters, paper, category and
// type, their options and child questions, the HTML clean-up, and the counts, paper lists and
// test points. All functions take the open bank (read-only) and run synchronously on the
// calling thread; database errors (SqliteError) and broken rows (BankModelError) reach the
// caller. Id lists are integers only; an empty IN list matches no row, an empty NOT IN list
// every row.
//
// "题型介绍" headings (type -1) are no questions: every count, every read of a category, its
// chapters or its types, and every read by ids leaves them out. They are read only with their
// paper (getByPaperId), whose layout shows a section through its group's name and text.
#include "bank/models/question_models.h"
#include "bank/models/topic_models.h"
#include "bank/query/bank_sql.h"
#include "bank/query/ordered_map.h"
#include "core/models/paper_list_data.h"
#include "core/sqlite.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Topic id -> that topic's options, each list in the database's order.
using OptionMap = QHash<qint64, QList<QuestionOptionData>>;
// Parent row id -> its active child questions, each list in the database's order.
using ChildMap = QHash<qint64, QList<QuestionListData>>;

struct ChapterQueryOptions
{
    std::optional<QList<int>> typeList; // question types; none or empty = every type
    std::optional<IdList> disableIds;   // question ids left out (given, even empty: NOT IN)
    std::optional<int> limit;           // first questions by sort, before the sort by type
};

struct CategoryQueryOptions
{
    std::optional<QList<int>> currBelong; // admitted belong values; none = belongList
    std::optional<IdList> disableIds;
    bool isGroup = false;    // one row per question id
    bool isRandom = false;   // random order (the database's RANDOM())
    std::optional<int> limit;
    bool withoutZti = true;
};

// Where the bank files a question: the chapter of its first filing and the paper of its first
// paper link (its rows in stored order); 0 for none.
struct QuestionFiling
{
    qint64 chapterId = 0;
    qint64 paperId = 0;
};

struct CategoryTotal
{
    qint64 total = 0; // distinct top-level active questions of the category
    qint64 com = 0;   // of them, answered by the user
};

class QuestionQueries
{
public:
    // Connection settings for reading a bank: the file is memory-mapped (no copying of pages
    // through a small cache) and temporary sort trees stay in memory. Call once after opening.
    static void tuneConnection(SqliteDatabase &db);
    static QStringList tuningStatements();
    // A bank file opened read-only for the queries, tuned. The connection takes no lock of its
    // own on each call: it must be used by one thread at a time (the bank is read on the
    // interface thread only).
    static SqliteDatabase openBank(const QString &path);

    // --- Row assembly -------------------------------------------------------------------

    // 0, 2 and then 1 unless past-paper questions are left out.
    static QList<int> belongList(qint64 categoryId, bool withoutZti);
    static OptionMap generateOptionMap(SqliteDatabase &db, const IdList &topicIds);
    static ChildMap generateChildMap(SqliteDatabase &db, const IdList &dataIds);
    static QString clearHtml(const QString &text);

    // --- Question queries ---------------------------------------------------------------

    // In the order of the ids (a repeated id keeps its last position), or by type.
    static QList<QuestionListData> getByIds(SqliteDatabase &db, const IdList &questionIds, qint64 categoryId,
                                            bool sortByType = false);
    // In the database's order.
    static QList<QuestionListData> getByDataIds(SqliteDatabase &db, const IdList &dataIds, qint64 categoryId);
    static QList<QuestionListData> getByChapterIds(SqliteDatabase &db, const IdList &chapterIds, qint64 categoryId,
                                                   const ChapterQueryOptions &options = {});
    static QList<QuestionListData> getByPaperId(SqliteDatabase &db, qint64 paperId, qint64 categoryId);
    static QList<QuestionListData> getByCategoryId(SqliteDatabase &db, qint64 categoryId,
                                                   const CategoryQueryOptions &options = {});
    // type -2 = every type.
    static QList<QuestionListData> getByGroupType(SqliteDatabase &db, qint64 categoryId, int type);
    static std::optional<PaperListData> getZtiPaperWithPaperId(SqliteDatabase &db, qint64 paperId);
    // Chapter id -> question ids filed under it, in row order.
    static OrderedMap<qint64, IdList> getQuestionIdsByChapterIds(SqliteDatabase &db, const IdList &chapterIds,
                                                                 qint64 categoryId, const QList<int> &typeList);

    // --- Counts, paper lists and test points --------------------------------------------

    // Category id -> (belong -> number of top-level active rows).
    static OrderedMap<qint64, OrderedMap<int, qint64>> getTotalWithCategoryIdsGroupByBelong(
        SqliteDatabase &db, const IdList &categoryIds);
    // Chapter id -> distinct questions filed directly under it (belong 0 and 2).
    static OrderedMap<qint64, qint64> getTotalByChapterIds(SqliteDatabase &db, const IdList &chapterIds,
                                                           qint64 categoryId);
    // {type, total} per question type, in row order (com stays 0).
    static QList<TypeData> getTotalByCategoryIdGroupByType(SqliteDatabase &db, qint64 categoryId,
                                                           bool withoutZti = false);
    // Top-level active questions filed under at least one chapter, by distinct question id.
    static qint64 getTotalByCategoryIdWithoutZti(SqliteDatabase &db, qint64 categoryId,
                                                 const std::optional<QList<int>> &currBelong = std::nullopt);
    // The snapshot may be null (no user signed in): nothing counts as answered then.
    static CategoryTotal getTotalByCategoryId(SqliteDatabase &db, SqliteDatabase *snapshot, qint64 categoryId);
    // Question ids the user answered in live runs of the category (practice type 10 excluded),
    // top-level questions only, in order of first answer row.
    static IdList answeredTopicIds(SqliteDatabase *snapshot, qint64 categoryId);
    static IdList getUnComIdsByCategoryId(SqliteDatabase &db, SqliteDatabase *snapshot, qint64 categoryId);
    static QList<QuestionTopicData> getTopicListByCategoryId(SqliteDatabase &db, qint64 categoryId);
    // Chapter name, else paper name, else "-".
    static QString getNameById(SqliteDatabase &db, qint64 questionId);
    // The filing of each of the question ids that is an active top-level question of the
    // category (headings are none); other ids are left out.
    static QHash<qint64, QuestionFiling> getFilingsByIds(SqliteDatabase &db, qint64 categoryId,
                                                         const IdList &questionIds);
    static QList<PaperListData> getAllPaperListWithCategoryId(SqliteDatabase &db, qint64 categoryId);
    static QList<PaperListData> getZtiPaperListWithCategoryId(SqliteDatabase &db, qint64 categoryId);
    // Paper id -> number of its past-paper (belong 1) questions.
    static OrderedMap<qint64, qint64> getTotalByPaperIds(SqliteDatabase &db, const IdList &paperIds);

private:
    static void sortByType(QList<QuestionListData> &list);
    // The app_question rows of a statement, read as questions (not yet completed), their texts
    // marked to be cleaned (clearHtml) when first read; room is made for `expected` rows at once
    // (the most the statement can return, when the caller knows it). assembleMarked completes
    // such rows in order: the sorted options (types 0-3) or the children (type 6) attached.
    static QList<QuestionListData> readMarked(SqliteDatabase &db, const BankSql &sql, qsizetype expected = 0);
    static QList<QuestionListData> assembleMarked(SqliteDatabase &db, QList<QuestionListData> rows);
};
