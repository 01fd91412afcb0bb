// Questions by ids, row ids, chapters, paper, category and type.
#include "bank/query/question_queries.h"

#include "bank/query/id_places.h"
#include "bank/query/question_rows.h"

#include <QDebug>
#include <QSet>
#include <exception>

namespace {
// The joined select: every question column plus one paper link and one chapter filing.
const char *const kJoined =
    "select q.*,pq.paperId as paperId,tq.chapterId as chapterId,tq.chapterName as chapterName,"
    "tq.topicName as topicName from app_question as q"
    " left join app_topic_question as tq on tq.questionId = q.id"
    " left join app_paper_question as pq on pq.questionId = q.id where ";
} // namespace

// The join gives one row per pair of chapter filing and paper link, so a question with three
// filings and two papers comes back six times. Grouping by questionId folds these into one row,
// whose paper and chapter columns SQLite takes from any one of them. Inactive questions, child
// questions and unknown ids simply yield no entry, so the result can be shorter than the id list.
QList<QuestionListData> QuestionQueries::getByIds(SqliteDatabase &db, const IdList &questionIds, qint64 categoryId,
                                                  bool byType)
{
    Q_UNUSED(categoryId);
    if (questionIds.isEmpty())
        return {};
    BankSql sql{QString::fromLatin1(kJoined)};
    sql << "q.questionId IN (";
    sql.ids(questionIds) << ") and q.status = 1 and q.parentId = 0";
    sql.questionsOnly("q") << " group by q.questionId";
    QList<QuestionListData> list = assembleMarked(db, readMarked(db, sql));

    // An IN list says nothing about the order of the rows, so the caller's order is rebuilt from
    // this map. Later inserts overwrite earlier ones: ids 7, 9, 7 give 7 the position 2 and 9 the
    // position 1, so 9 comes first.
    QHash<qint64, int> position;
    for (int i = 0; i < questionIds.size(); ++i)
        position.insert(questionIds[i], i);
    for (QuestionListData &q : list)
        if (q.id)
            q.index = position.value(*q.id, -1);
    // The index is filled in before this choice, so a list sorted by type still carries each
    // question's position in the caller's id list.
    if (byType) {
        sortByType(list);
    } else {
        std::stable_sort(list.begin(), list.end(), [](const QuestionListData &a, const QuestionListData &b) {
            return a.index.value_or(-1) < b.index.value_or(-1);
        });
    }
    return list;
}

// Works like getByIds but matches and groups on the row id, and leaves the rows as the database
// returns them, with no index and no sort by type.
QList<QuestionListData> QuestionQueries::getByDataIds(SqliteDatabase &db, const IdList &dataIds, qint64 categoryId)
{
    Q_UNUSED(categoryId);
    if (dataIds.isEmpty())
        return {};
    BankSql sql{QString::fromLatin1(kJoined)};
    sql << "q.id IN (";
    sql.ids(dataIds) << ") and q.status = 1 and q.parentId = 0";
    sql.questionsOnly("q") << " group by q.id";
    QList<QuestionListData> rows = readMarked(db, sql);
    // Gathered for the log line only. It has to happen before the rows are moved into
    // assembleMarked below.
    QStringList paperIds;
    for (const QuestionListData &row : std::as_const(rows))
        paperIds << (row.paperId ? QString::number(*row.paperId) : QStringLiteral("null"));
    qDebug().noquote() << "Questions by row id, paper ids:" << paperIds.join(u',');
    return assembleMarked(db, std::move(rows));
}

// Works in two passes: the filings of the chapters give the row ids, then app_question is read for
// those ids and each row is joined in memory with its first filing. This keeps one filing per
// question without a grouped join.
QList<QuestionListData> QuestionQueries::getByChapterIds(SqliteDatabase &db, const IdList &chapterIds,
                                                         qint64 categoryId, const ChapterQueryOptions &options)
{
    // SQLite takes a negative LIMIT as no limit at all, so such limits must end here and not reach
    // the statement.
    if (chapterIds.isEmpty() || (options.limit && *options.limit <= 0))
        return {};
    BankSql filingSql("select questionId,chapterId,chapterName,chapterIds,topicName from app_topic_question"
                      " where chapterId in (");
    filingSql.ids(chapterIds) << ")";
    // The first filing of each question row, in the order the filings were read; only that
    // one's columns are read.
    QList<ChapterFiling> filings;
    // A filing holds only indexes into this store, so it must live until the last applyTo further
    // down, well past the statement that fills it.
    FilingTexts filingTexts;
    IdPlaces firstFiling(512); // question row -> its first filing's place
    IdList rowIds;
    {
        SqliteStatement st = filingSql.prepare(db);
        FilingRowReader reader(st, filingTexts);
        while (st.step()) {
            std::optional<qint64> id;
            // Ids stored as integers are taken directly, other non-null values through their text
            // form. A filing whose id gives no number is skipped, not reported.
            if (st.columnType(0) == 1 /* SQLITE_INTEGER */)
                id = st.int64(0);
            else if (!st.isNull(0))
                id = decimalOf(Json(st.text(0).toStdString()));
            if (!id)
                continue;
            // Places count from 1, so 0 can mean that the question has no filing yet. Filings for
            // rows 5, 8, 5 give 5 the place 1 and 8 the place 2; the third is passed over, and
            // rowIds stays free of duplicates.
            qsizetype &first = firstFiling[*id];
            if (first)
                continue;
            filings.append(reader.read());
            first = filings.size();
            rowIds.append(*id);
        }
    }
    if (rowIds.isEmpty())
        return {};

    BankSql sql("select * from app_question where parentId = 0 and id in (");
    sql.ids(rowIds) << ") and status = 1 and belong in (";
    sql.ids(belongList(categoryId, true)) << ")";
    sql.questionsOnly() << " ";
    if (options.typeList && !options.typeList->isEmpty()) {
        sql << " and type in (";
        sql.ids(*options.typeList) << ")";
    }
    // Only a missing list skips this clause. An empty one still writes NOT IN (), which SQLite
    // accepts and which excludes nothing.
    if (options.disableIds) {
        sql << "and questionId NOT IN (";
        sql.ids(*options.disableIds) << ")";
    }
    sql << " group by questionId order by sort asc ";
    if (options.limit)
        sql << "limit " << *options.limit;

    // The rows are read as readMarked reads them, and each question takes the chapter, chapter
    // path and test point of its first filing while its row is at hand. A filing that cannot be
    // taken fails once every row is read (a row that cannot be read fails first), the first such
    // in row order.
    QList<QuestionListData> rows;
    {
        SqliteStatement st = sql.prepare(db);
        QuestionRowReader reader(st, &clearHtml);
        // Neither the limit nor the number of distinct row ids can be exceeded, so the smaller of
        // the two is enough room: a limit of 20 over 300 ids reserves 20.
        rows.reserve(options.limit ? std::min<qsizetype>(*options.limit, rowIds.size()) : rowIds.size());
        std::exception_ptr badFiling;
        while (st.step()) {
            QuestionListData &row = rows.emplaceBack();
            reader.readInto(row);
            if (badFiling || !row.dataId)
                continue;
            if (const qsizetype place = firstFiling.value(*row.dataId)) {
                try {
                    filings[place - 1].applyTo(row, filingTexts);
                } catch (...) {
                    badFiling = std::current_exception();
                }
            }
        }
        if (badFiling)
            std::rethrow_exception(badFiling);
        // Many row ids may drop out through the status, belong or type conditions; the room
        // reserved for them is given back once less than half is used.
        if (rows.capacity() > 2 * rows.size())
            rows.squeeze();
    }
    QList<QuestionListData> list = assembleMarked(db, std::move(rows));
    sortByType(list);
    return list;
}

// Unlike the other list reads this one adds no questionsOnly condition and no belong filter, so a
// paper keeps its headings and all its linked active top-level rows.
QList<QuestionListData> QuestionQueries::getByPaperId(SqliteDatabase &db, qint64 paperId, qint64 categoryId)
{
    Q_UNUSED(categoryId);
    IdList rowIds;
    {
        BankSql links("select questionId from app_paper_question where paperId = ");
        links << paperId;
        SqliteStatement st = links.prepare(db);
        while (st.step())
            if (!st.isNull(0))
                rowIds.append(st.int64(0));
    }
    std::optional<Json> paper;
    {
        BankSql sql("select * from app_paper where id = ");
        sql.param(paperId);
        SqliteStatement st = sql.prepare(db);
        RowReader reader(st);
        if (st.step())
            paper = reader.row();
    }
    if (rowIds.isEmpty())
        return {};
    BankSql sql("select * from app_question where parentId = 0 and id in (");
    sql.ids(rowIds) << ") and status = 1 order by sort";
    QList<QuestionListData> list = assembleMarked(db, readMarked(db, sql));
    // The question rows are read without a join, so the paper's id and name are put on each of
    // them here. If the paper row does not exist, the questions are still returned without this
    // step.
    if (paper) {
        const auto id = bankjson::optInt(*paper, "id");
        const auto name = bankjson::optText(*paper, "name");
        for (QuestionListData &q : list) {
            q.paperId = id;
            q.paperName = name;
        }
    }
    sortByType(list);
    return list;
}

QList<QuestionListData> QuestionQueries::getByCategoryId(SqliteDatabase &db, qint64 categoryId,
                                                         const CategoryQueryOptions &options)
{
    if (options.limit && *options.limit <= 0)
        return {};
    const QList<int> admitted = options.currBelong ? *options.currBelong : belongList(categoryId, options.withoutZti);
    // The join to app_paper serves only the type condition below. For a question of belong 1
    // without a paper, ap.type is null, the condition is null too and the row drops out; other
    // belong values pass whatever the paper.
    BankSql sql("select q.*,pq.paperId as paperId,tq.chapterId as chapterId from app_question as q"
                " left join app_topic_question as tq on tq.questionId = q.id"
                " left join app_paper_question as pq on pq.questionId = q.id"
                " left join app_paper as ap on ap.id = pq.paperId where ");
    sql << "q.parentId = 0 AND q.categoryId = " << categoryId;
    if (options.disableIds) {
        sql << " AND q.questionId NOT IN (";
        sql.ids(*options.disableIds) << ")";
    }
    // A past-paper question counts only through a paper that is no mock paper (type 4).
    sql << " AND (ap.type != 4 or q.belong != 1)";
    sql << " and q.status = 1";
    sql.questionsOnly("q") << " and q.belong in (";
    sql.ids(admitted) << ")  ";
    // Without grouping a question appears once per filing and paper link, and the limit below
    // counts those rows, not distinct questions.
    if (options.isGroup)
        sql << "group by q.questionId";
    // Order and limit choose which rows are returned; sortByType then only rearranges the chosen
    // ones. With isRandom the random order thus decides the selection.
    sql << " order by " << (options.isRandom ? "RANDOM()" : "q.sort asc") << " ";
    if (options.limit)
        sql << "limit " << *options.limit;
    QList<QuestionListData> list = assembleMarked(db, readMarked(db, sql));
    sortByType(list);
    return list;
}

// Past-paper questions are included here, since belongList is asked without leaving them out, and
// no mock-paper condition is applied.
QList<QuestionListData> QuestionQueries::getByGroupType(SqliteDatabase &db, qint64 categoryId, int type)
{
    BankSql sql{QString::fromLatin1(kJoined)};
    sql << "q.parentId = 0 AND q.categoryId = " << categoryId;
    if (type != QuestionType::All)
        sql << " AND q.type = " << type;
    sql << " and q.status = 1";
    sql.questionsOnly("q") << " and q.belong in (";
    sql.ids(belongList(categoryId, false)) << ") group by q.questionId order by q.sort asc ";
    QList<QuestionListData> list = assembleMarked(db, readMarked(db, sql));
    sortByType(list);
    return list;
}

// Only the id is tested, so a paper of any type is returned; an unknown id gives no value.
std::optional<PaperListData> QuestionQueries::getZtiPaperWithPaperId(SqliteDatabase &db, qint64 paperId)
{
    BankSql sql("select * from app_paper where id = ");
    sql.param(paperId);
    SqliteStatement st = sql.prepare(db);
    RowReader reader(st);
    if (!st.step())
        return std::nullopt;
    return PaperListData::fromJson(reader.row());
}

// Rows (10, 501), (11, 501), (10, 502) give 10 the ids 501 and 502, and 11 the id 501. A question
// filed twice under one chapter is listed twice. A chapter without a matching question gets no
// entry, so callers must expect missing keys.
OrderedMap<qint64, IdList> QuestionQueries::getQuestionIdsByChapterIds(SqliteDatabase &db, const IdList &chapterIds,
                                                                       qint64 categoryId, const QList<int> &typeList)
{
    OrderedMap<qint64, IdList> map;
    if (chapterIds.isEmpty())
        return map;
    BankSql sql("select tq.chapterId as chapterId,q.questionId as questionId from app_topic_question as tq"
                " left join app_question as q on q.id = tq.questionId where ");
    // These conditions on q also drop filings whose question row does not exist, because every q
    // column of such a row is null.
    sql << "q.parentId = 0 and tq.chapterId in (";
    sql.ids(chapterIds) << ") and q.status = 1";
    sql.questionsOnly("q") << " and q.belong in (";
    sql.ids(belongList(categoryId, true)) << ")";
    if (!typeList.isEmpty()) {
        sql << " and q.type in (";
        sql.ids(typeList) << ")";
    }
    SqliteStatement st = sql.prepare(db);
    while (st.step()) {
        if (st.isNull(0) || st.isNull(1))
            continue;
        map[st.int64(0)].append(st.int64(1));
    }
    return map;
}
