// Counts, paper lists and test points; the answered-question counts join the user's snapshot.
#include "bank/query/question_queries.h"

#include "bank/query/bank_summary.h"

#include <QSet>
#include <algorithm>
#include <functional>

namespace {
// Reads the first column of the first row as text and parses it as a decimal; no row, a NULL or
// text that is no integer gives 0.
qint64 scalarCount(SqliteDatabase &db, const BankSql &sql)
{
    SqliteStatement st = sql.prepare(db);
    if (!st.step() || st.isNull(0))
        return 0;
    return decimalOf(Json(st.text(0).toStdString())).value_or(0);
}

// SQLite can store a number in any storage class, so integers, whole floats and numeric text are
// all accepted; NULL, blobs and the rest give 0.
qint64 intOrZero(const SqliteStatement &st, int column)
{
    switch (st.columnType(column)) {
    case 1: // SQLITE_INTEGER
        return st.int64(column);
    case 2: { // SQLITE_FLOAT
        double d = st.real(column);
        // Only a float without a fraction passes: 3.0 gives 3, while 3.5 is cut to 3, differs from
        // it and gives 0.
        return d == double(qint64(d)) ? qint64(d) : 0;
    }
    case 3: { // SQLITE_TEXT
        bool ok = false;
        qint64 v = st.text(column).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    default:
        return 0;
    }
}
} // namespace

// Keyed by category, then by belong. The count takes rows, not distinct ids, so two rows sharing a
// question id count twice, and a category without a matching row has no entry instead of a 0.
OrderedMap<qint64, OrderedMap<int, qint64>> QuestionQueries::getTotalWithCategoryIdsGroupByBelong(
    SqliteDatabase &db, const IdList &categoryIds)
{
    OrderedMap<qint64, OrderedMap<int, qint64>> map;
    if (categoryIds.isEmpty())
        return map;
    BankSql sql("select count(questionId) as total,belong,categoryId from app_question"
                " where parentId = 0 and status = 1");
    sql.questionsOnly() << " and categoryId in (";
    sql.ids(categoryIds) << ") group by belong,categoryId";
    SqliteStatement st = sql.prepare(db);
    while (st.step()) {
        // A group with a NULL belong has no key to be stored under and is left out.
        if (st.isNull(1) || st.isNull(2))
            continue;
        map[st.int64(2)][int(st.int64(1))] = st.int64(0);
    }
    return map;
}

// Works from the summary held in memory instead of a query per call. Chapters without an admitted
// question are absent from the result, so a caller must read a missing key as none.
OrderedMap<qint64, qint64> QuestionQueries::getTotalByChapterIds(SqliteDatabase &db, const IdList &chapterIds,
                                                                 qint64 categoryId)
{
    OrderedMap<qint64, qint64> map;
    if (chapterIds.isEmpty())
        return map;
    // From the bank's summary: the filings of each chapter (by ascending id) whose question is an
    // active top-level question of an admitted belong value, counted by distinct question id.
    bool admitted[3] = {false, false, false}; // the summary holds belong 0, 1 and 2 only
    for (int belong : belongList(categoryId, true))
        if (belong >= 0 && belong <= 2)
            admitted[belong] = true;
    const std::shared_ptr<const BankSummary> summary = BankSummary::of(db);
    const std::vector<BankSummary::Question> &questions = summary->questions();
    // Sorted and stripped of repeats, so each chapter is counted once and the entries are inserted
    // by ascending id.
    IdList chapters = chapterIds;
    std::sort(chapters.begin(), chapters.end());
    chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
    std::vector<qint64> ids;
    for (qint64 chapterId : chapters) {
        const std::vector<quint32> *filed = summary->filedUnder(chapterId);
        if (!filed)
            continue;
        bool any = false;
        ids.clear();
        for (quint32 index : *filed) {
            const BankSummary::Question &q = questions[index];
            if (!admitted[q.belong])
                continue;
            // Set before the question id is looked at: a chapter whose admitted rows all lack a
            // question id still gets an entry, with 0, while one with no admitted row gets none.
            any = true;
            if (q.hasQuestionId)
                ids.push_back(q.questionId);
        }
        if (!any)
            continue;
        // A chapter's filings mostly come in ascending question order: those ids are distinct as
        // they stand.
        if (std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<qint64>()) == ids.end()) {
            // greater_equal also stops at equal neighbours, so 4,7,9 is counted here as 3 but
            // 4,7,7 goes on to the sort below.
            map[chapterId] = qint64(ids.size());
            continue;
        }
        std::sort(ids.begin(), ids.end());
        // unique moves the distinct ids to the front and returns their end: 7,4,7 sorts to 4,7,7
        // and gives 2.
        map[chapterId] = qint64(std::unique(ids.begin(), ids.end()) - ids.begin());
    }
    return map;
}

// One entry for each type that has questions, counted by distinct question id; com keeps its
// default of 0 because no snapshot is read here.
QList<TypeData> QuestionQueries::getTotalByCategoryIdGroupByType(SqliteDatabase &db, qint64 categoryId,
                                                                 bool withoutZti)
{
    BankSql sql("select count(DISTINCT questionId) as total,type from app_question where parentId = 0 and categoryId = ");
    sql << categoryId << " and status = 1";
    sql.questionsOnly() << " and belong in (";
    sql.ids(belongList(categoryId, withoutZti)) << ") group by type";
    SqliteStatement st = sql.prepare(db);
    QList<TypeData> out;
    while (st.step()) {
        TypeData t;
        t.total = intOrZero(st, 0);
        // The filter type IS NOT -1 lets NULL types through; they form a group of their own, whose
        // type is left unset.
        if (!st.isNull(1))
            t.type = int(intOrZero(st, 1));
        out.append(t);
    }
    return out;
}

// Counts in two steps: the row ids of the active top-level questions first, then the distinct
// question ids among those with at least one filing. A given currBelong replaces the category's
// own list, and an empty one admits nothing, so the count is 0.
qint64 QuestionQueries::getTotalByCategoryIdWithoutZti(SqliteDatabase &db, qint64 categoryId,
                                                       const std::optional<QList<int>> &currBelong)
{
    const QList<int> admitted = currBelong ? *currBelong : belongList(categoryId, true);
    BankSql idSql("select id from app_question where parentId = 0 and categoryId = ");
    idSql << categoryId << " and status = 1";
    idSql.questionsOnly() << " and belong in (";
    idSql.ids(admitted) << ")";
    IdList rowIds;
    {
        SqliteStatement st = idSql.prepare(db);
        while (st.step())
            rowIds.append(st.int64(0));
    }
    if (rowIds.isEmpty())
        return 0;
    // The filed rows' question ids, each once: two rows sharing a question id are one question,
    // as every chapter count takes them.
    BankSql sql("select count(DISTINCT q.questionId) as total from app_question as q where q.id in (");
    // The filing refers to the row id, not to questionId. With exists, a question filed under
    // three chapters is still one row.
    sql.ids(rowIds) << ") and exists (select 1 from app_topic_question as atq where atq.questionId = q.id)";
    return scalarCount(db, sql);
}

// Joins runs and results in memory: the uuids of the live runs are collected first, then each
// result is kept only if its run is among them. Topics come back once each, in the order first
// met.
IdList QuestionQueries::answeredTopicIds(SqliteDatabase *snapshot, qint64 categoryId)
{
    IdList out;
    // No open snapshot means nothing answered: getTotalByCategoryId then gives com 0 and
    // getUnComIdsByCategoryId leaves no question out.
    if (!snapshot || !snapshot->isOpen())
        return out;
    // Live runs of the category that are not of practice type 10.
    QSet<QString> uuids;
    {
        auto st = snapshot->prepare(QStringLiteral(
            "SELECT uuid FROM app_user_paper WHERE deleted_at IS NULL AND category_id = ? AND type NOT IN (10)"));
        st.bind(1, std::int64_t(categoryId));
        while (st.step()) {
            const QString uuid = st.isNull(0) ? QString() : st.text(0);
            // Runs without a uuid stay out of the set, so a result with a NULL uuid, read as an
            // empty string below, cannot match one.
            if (!uuid.isEmpty())
                uuids.insert(uuid);
        }
    }
    if (uuids.isEmpty())
        return out;
    // Answers of top-level questions only: a case question's children would otherwise count
    // on top of the case question itself.
    auto st = snapshot->prepare(QStringLiteral(
        "SELECT topic_id,uuid,paper_type FROM app_user_result WHERE deleted_at IS NULL AND category_id = ?"
        " AND (parent_id = 0 OR parent_id IS NULL)"));
    st.bind(1, std::int64_t(categoryId));
    QSet<qint64> seen;
    while (st.step()) {
        const QString uuid = st.isNull(1) ? QString() : st.text(1);
        if (!uuids.contains(uuid))
            continue;
        // The result carries its own paper_type beside its run's type, and 10 is refused in
        // either; a NULL here reads as 0 and passes.
        if (intOrZero(st, 2) == 10)
            continue;
        const qint64 topic = intOrZero(st, 0);
        // 0 is what a NULL or non-numeric topic reads as, so it names no question.
        if (topic == 0 || seen.contains(topic))
            continue;
        seen.insert(topic);
        out.append(topic);
    }
    return out;
}

// The total comes from the bank and com from the snapshot alone. The answered ids are not checked
// against the bank's active rows, so com is not bound to be a part of total.
CategoryTotal QuestionQueries::getTotalByCategoryId(SqliteDatabase &db, SqliteDatabase *snapshot, qint64 categoryId)
{
    BankSql sql("select count(DISTINCT questionId) as total from app_question where parentId = 0 and categoryId = ");
    sql << categoryId << " and status = 1";
    sql.questionsOnly() << " and belong in (";
    sql.ids(belongList(categoryId, false)) << ")";
    CategoryTotal t;
    t.total = scalarCount(db, sql);
    t.com = answeredTopicIds(snapshot, categoryId).size();
    return t;
}

// Takes the answered topics away from the category's question ids, which works because topic_id
// and questionId are compared as the same kind of id. The statement's order is kept, and an id
// held by two rows appears twice.
IdList QuestionQueries::getUnComIdsByCategoryId(SqliteDatabase &db, SqliteDatabase *snapshot, qint64 categoryId)
{
    BankSql sql("select questionId from app_question where parentId = 0 and categoryId = ");
    sql << categoryId << " and status = 1";
    sql.questionsOnly() << " and belong in (";
    sql.ids(belongList(categoryId, false)) << ")";
    IdList all;
    {
        SqliteStatement st = sql.prepare(db);
        while (st.step())
            if (!st.isNull(0))
                all.append(intOrZero(st, 0));
    }
    const IdList answered = answeredTopicIds(snapshot, categoryId);
    // A set keeps each lookup below cheap, where searching the list would cost its full length for
    // every question.
    const QSet<qint64> done(answered.cbegin(), answered.cend());
    IdList out;
    out.reserve(all.size());
    for (qint64 id : all)
        if (!done.contains(id))
            out.append(id);
    return out;
}

// Grouping by question id leaves one filing per question, with SQLite choosing which row supplies
// the other columns. The left joins behave as inner ones, since the conditions on ac and aq reject
// rows where the join found nothing.
QList<QuestionTopicData> QuestionQueries::getTopicListByCategoryId(SqliteDatabase &db, qint64 categoryId)
{
    BankSql sql("select atq.* from app_topic_question as atq left join app_chapter as ac on ac.id = atq.chapterId"
                " left join app_question as aq on aq.id = atq.questionId where ac.categoryId = ");
    sql.param(categoryId);
    sql << " and aq.parentId = 0 and aq.status = 1";
    sql.questionsOnly("aq") << " and aq.belong in (";
    sql.ids(belongList(categoryId, false)) << ") group by aq.questionId";
    SqliteStatement st = sql.prepare(db);
    RowReader reader(st);
    QList<QuestionTopicData> out;
    while (st.step()) {
        const Json row = reader.row();
        // A filing without a test point names no test point to list.
        const Json *topic = json::find(row, "topicId");
        if (!topic || topic->is_null())
            continue;
        out.append(QuestionTopicData::fromJson(row));
    }
    return out;
}

// Prefers the chapter name, then the paper name, then a dash. The left joins keep a question that
// has neither, and there is no status condition, so inactive questions are named too.
QString QuestionQueries::getNameById(SqliteDatabase &db, qint64 questionId)
{
    BankSql sql("select tq.chapterName as chapterName,p.name as paperName from app_question as q"
                " left join app_topic_question as tq on tq.questionId = q.id"
                " left join app_paper_question as pq on pq.questionId = q.id"
                " left join app_paper as p on p.id = pq.paperId where q.questionId = ");
    sql << questionId << " group by q.questionId limit 1";
    SqliteStatement st = sql.prepare(db);
    if (!st.step())
        return QStringLiteral("-");
    if (!st.isNull(0))
        return st.text(0);
    if (!st.isNull(1))
        return st.text(1);
    return QStringLiteral("-");
}

// Merges the rows that share a question id. They come in stored order within an id, so the
// earliest row with a chapter gives the chapter and the earliest with a paper gives the paper, and
// these may be two different rows.
QHash<qint64, QuestionFiling> QuestionQueries::getFilingsByIds(SqliteDatabase &db, qint64 categoryId,
                                                               const IdList &questionIds)
{
    QHash<qint64, QuestionFiling> out;
    if (questionIds.isEmpty())
        return out;
    const QSet<qint64> wanted(questionIds.cbegin(), questionIds.cend());
    const std::shared_ptr<const BankSummary> summary = BankSummary::of(db);
    const std::vector<quint32> *rows = summary->byQuestionId(categoryId);
    if (!rows)
        return out;
    const std::vector<BankSummary::Question> &questions = summary->questions();
    for (quint32 index : *rows) {
        const BankSummary::Question &q = questions[index];
        if (!q.hasQuestionId || !wanted.contains(q.questionId))
            continue;
        // Creates the entry at the first matching row, so a wanted question without chapter or
        // paper is still present, while an id outside the category is absent.
        QuestionFiling &f = out[q.questionId];
        // 0 means not filled yet, so a later row never replaces a chapter already found.
        if (f.chapterId == 0 && q.hasChapter)
            f.chapterId = q.firstChapter;
        if (f.paperId == 0 && q.hasPaper)
            f.paperId = q.firstPaper;
    }
    return out;
}

namespace {
// Shared by both public paper lists, latest paperYear first; pastOnly narrows it to type 3.
QList<PaperListData> paperList(SqliteDatabase &db, qint64 categoryId, bool pastOnly)
{
    BankSql sql("select * from app_paper where categoryId = ");
    sql.param(categoryId);
    if (pastOnly)
        sql << " and type = 3";
    sql << " order by paperYear desc";
    SqliteStatement st = sql.prepare(db);
    RowReader reader(st);
    QList<PaperListData> out;
    while (st.step()) {
        const Json row = reader.row();
        const Json *id = json::find(row, "id");
        // A row without an id is dropped before parsing, so it cannot spoil the rest of the list.
        if (!id || id->is_null())
            continue;
        out.append(PaperListData::fromJson(row));
    }
    return out;
}
} // namespace

QList<PaperListData> QuestionQueries::getAllPaperListWithCategoryId(SqliteDatabase &db, qint64 categoryId)
{
    return paperList(db, categoryId, false);
}

QList<PaperListData> QuestionQueries::getZtiPaperListWithCategoryId(SqliteDatabase &db, qint64 categoryId)
{
    return paperList(db, categoryId, true);
}

// Counts links, not distinct questions, and only those to active top-level questions with belong
// 1. The conditions on b discard links whose question does not exist, and a paper with no match
// has no entry.
OrderedMap<qint64, qint64> QuestionQueries::getTotalByPaperIds(SqliteDatabase &db, const IdList &paperIds)
{
    OrderedMap<qint64, qint64> map;
    if (paperIds.isEmpty())
        return map;
    BankSql sql("select count(1) as total,a.paperId as paperId from app_paper_question as a"
                " left join app_question as b on a.questionId = b.id where a.paperId IN(");
    sql.ids(paperIds) << ") and b.parentId = 0 and b.status = 1";
    sql.questionsOnly("b") << " and b.belong = 1 group by a.paperId";
    SqliteStatement st = sql.prepare(db);
    while (st.step())
        if (!st.isNull(1))
            map[st.int64(1)] = st.int64(0);
    return map;
}
