/*
 * Writes question banks as SQLite files, one from a JSON description and one of any size from
 * fixed formulas. Both entry points fill a temporary file inside a single transaction, commit it,
 * and then let the file helper add the indexes and move the result into place. The JSON path runs
 * in two passes over the categories: the first writes chapters, questions and papers, the second
 * appends made questions under a separate id range. The passes share running id counters and a
 * saved state for each category, so the order of the calls decides which ids come out.
 */
#include "bank_writer.h"

#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace bankgen {
namespace {

// Two kinds of question id run through these tables. parentId, app_topic_question.questionId and
// app_paper_question.questionId are filled with app_question.id, the row, while
// app_question.questionId may repeat where several rows stand for the same question. Options hang
// on app_question.topicId instead. A join on the wrong one of these still runs but pairs unrelated
// rows.
const char *kSchema = R"SQL(
CREATE TABLE app_question (
  id INTEGER PRIMARY KEY,
  questionId INTEGER NOT NULL,
  topicId INTEGER,
  parentId INTEGER NOT NULL DEFAULT 0,
  categoryId INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 1,
  belong INTEGER NOT NULL DEFAULT 0,
  type INTEGER NOT NULL,
  sort INTEGER NOT NULL DEFAULT 0,
  level INTEGER,
  content TEXT,
  analysisText TEXT,
  answerOption TEXT,
  com INTEGER DEFAULT 0,
  success INTEGER DEFAULT 0,
  score REAL,
  videoUrl TEXT
);
CREATE TABLE app_option (
  id INTEGER PRIMARY KEY,
  topicId INTEGER NOT NULL,
  seq TEXT NOT NULL,
  content TEXT
);
CREATE TABLE app_topic_question (
  questionId INTEGER NOT NULL,
  chapterId INTEGER NOT NULL,
  chapterName TEXT,
  chapterIds TEXT,
  topicId INTEGER,
  topicName TEXT
);
CREATE TABLE app_paper_question (
  paperId INTEGER NOT NULL,
  questionId INTEGER NOT NULL
);
CREATE TABLE app_paper (
  id INTEGER PRIMARY KEY,
  categoryId INTEGER NOT NULL,
  examId INTEGER,
  type INTEGER NOT NULL,
  name TEXT,
  remark TEXT,
  paperYear INTEGER,
  com INTEGER,
  total INTEGER NOT NULL DEFAULT 0,
  answerTime INTEGER,
  paperScore REAL,
  paperPassScore REAL,
  level INTEGER,
  status INTEGER NOT NULL DEFAULT 1,
  groupList TEXT
);
CREATE TABLE app_chapter (
  id INTEGER PRIMARY KEY,
  categoryId INTEGER NOT NULL,
  name TEXT,
  parentId INTEGER NOT NULL DEFAULT 0,
  parentIds TEXT,
  sort INTEGER NOT NULL DEFAULT 0
);
)SQL";

// Kept apart from the schema because they are created after the rows are in: building an index
// once over full tables costs less than updating it at every insert. The "_cover" ones hold
// further columns behind the leading one, so a lookup that needs just those columns can be
// answered from the index without reading the table.
const char *kIndexes = R"SQL(
CREATE INDEX idx_question_parent ON app_question(parentId);
CREATE INDEX idx_question_category ON app_question(categoryId);
CREATE INDEX idx_question_question ON app_question(questionId);
CREATE INDEX idx_option_topic ON app_option(topicId);
CREATE INDEX idx_topic_question_question ON app_topic_question(questionId);
CREATE INDEX idx_topic_question_chapter ON app_topic_question(chapterId);
CREATE INDEX idx_paper_question_paper ON app_paper_question(paperId);
CREATE INDEX idx_paper_question_question ON app_paper_question(questionId);
CREATE INDEX idx_paper_category ON app_paper(categoryId);
CREATE INDEX idx_chapter_category ON app_chapter(categoryId);
CREATE INDEX idx_question_row_cover ON app_question(id, parentId, status, belong, questionId, type);
CREATE INDEX idx_question_category_cover ON app_question(categoryId, parentId, status, belong, type, questionId);
CREATE INDEX idx_topic_question_chapter_cover ON app_topic_question(chapterId, questionId);
)SQL";

// Missing and null both give the fallback; a value of another type throws with the key's name, so
// a slip in the source stops the run instead of ending up as an empty text.
QString qs(const Json &j, const char *key, const QString &fallback = {})
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" must be a text");
    return QString::fromStdString(it->get<std::string>());
}

// Follows the same rule as qs(). Numbers written with a fraction are refused too: 3 is accepted,
// 3.0 throws.
std::int64_t qi(const Json &j, const char *key, std::int64_t fallback = 0)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return fallback;
    if (!it->is_number_integer())
        throw std::runtime_error(std::string("\"") + key + "\" must be an integer");
    return it->get<std::int64_t>();
}

// A new file at path: written beside it, then renamed into place.
struct BankFile
{
    // Final place of the bank; nothing touches a file already there until finish().
    QString path;
    // Lies in the same folder as the target, so the closing rename stays on one file system.
    QString temp;
    SqliteDatabase db;

    explicit BankFile(const QString &target) : path(target), temp(target + QStringLiteral(".tmp"))
    {
        QDir().mkpath(QFileInfo(target).absolutePath());
        // An interrupted run can leave its temporary file behind, and the CREATE TABLE statements
        // would fail on the tables already in it.
        QFile::remove(temp);
        db = SqliteDatabase(temp, SqliteDatabase::Mode::ReadWriteCreate);
        // Rollback journal and disk syncs are given up for speed. A run that breaks off can
        // therefore leave a damaged file, but only the temporary one, which the next run deletes
        // before it starts.
        db.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"));
        db.exec(QString::fromUtf8(kSchema));
    }
    // Call it once, after the transaction is committed. An exception thrown earlier skips it, and
    // the bank already at the target then stays as it was.
    void finish()
    {
        db.exec(QString::fromUtf8(kIndexes));
        // Runs after the indexes exist, since it gathers the statistics about them that SQLite's
        // query planner uses to choose between them.
        db.exec(QStringLiteral("ANALYZE;"));
        // The file has to be closed before it is moved, as some platforms refuse to rename an open
        // file.
        db.close();
        // QFile::rename does not overwrite, so an existing bank must go first.
        QFile::remove(path);
        if (!QFile::rename(temp, path))
            throw std::runtime_error("cannot move the bank into place: " + path.toStdString());
    }
};

// What a filing needs to know about a chapter, kept in memory so that question() and heading()
// need not read it back from the database.
struct Chapter
{
    std::int64_t id;
    QString name;
    QString pathIds; // "a,b,c" from the top-level chapter down to this one
};

// Expected order of calls: category() for each category, then startMadeIds(), then extend() for
// those that have an extension. The id counters run on through the whole bank, while chapters,
// test points, keys and papers are known only within the category being written.
class SampleWriter
{
public:
    // The five statements are prepared once and reused for every row, so each use starts with a
    // reset and then binds all its parameters.
    SampleWriter(SqliteDatabase &db, std::int64_t examId, const SampleMaterial &material)
        : m_db(db), m_examId(examId), m_material(material)
    {
        m_insQuestion = db.prepare(QStringLiteral(
            "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort,"
            " level, content, analysisText, answerOption, com, success, score, videoUrl)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        m_insOption = db.prepare(QStringLiteral("INSERT INTO app_option (id, topicId, seq, content) VALUES (?,?,?,?)"));
        m_insFiling = db.prepare(QStringLiteral(
            "INSERT INTO app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId, topicName)"
            " VALUES (?,?,?,?,?,?)"));
        m_insLink = db.prepare(QStringLiteral("INSERT INTO app_paper_question (paperId, questionId) VALUES (?,?)"));
        // Only id, questionId, categoryId, belong and content are parameters; the rest of a
        // heading is fixed here, so heading() binds five values and not seventeen.
        m_insHeading = db.prepare(QStringLiteral(
            "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort,"
            " level, content, analysisText, answerOption, com, success, score, videoUrl)"
            " VALUES (?,?,NULL,0,?,1,?,-1,0,NULL,?,NULL,NULL,NULL,NULL,NULL,NULL)"));
        // Row ids start again in every bank, as in the service's banks: the samples of two exams
        // share them, while question ids, chapters, papers and test points are the exam's own.
        m_nextRow = 1;
        // Headings take rows from 9001 on, past every other row, and question ids after every
        // written and patterned one (they stay below 9000000 + examId x 1000 + 1000), before the
        // made ones (examId x 100000 + 50001).
        m_nextHeadingRow = 9001;
        m_nextHeadingQuestion = 9900000 + examId * 100 + 1;
        // For examId 12 this gives questions from 9012001, topics from 7012001, options from
        // 1200001 and heading questions from 9901201.
        m_nextQuestion = 9000000 + examId * 1000 + 1;
        m_nextTopic = 7000000 + examId * 1000 + 1;
        m_nextOption = examId * 100000 + 1;
    }

    // The order of the steps matters. Chapters and papers must be known before the questions,
    // because question() throws on an id it cannot find, and papers are written last because their
    // totals are counted from the questions linked to them.
    void category(const Json &cat)
    {
        const std::int64_t catId = qi(cat, "id");
        m_chapters.clear();
        m_points.clear();
        m_keys.clear();
        m_papers.clear();
        int sort = 0;
        for (const Json &ch : cat.value("chapters", Json::array()))
            chapter(catId, ch, 0, QString(), ++sort);
        // Only registered here, not yet written. The map is keyed by id, so a paper listed twice,
        // or listed again under "generate", counts once and the later entry wins.
        for (const Json &p : cat.value("papers", Json::array()))
            m_papers.insert(qi(p, "id"), p);
        for (const Json &p : cat.value("generate", Json::object()).value("papers", Json::array()))
            m_papers.insert(qi(p, "id"), p);
        m_sort = 0;
        for (const Json &q : cat.value("questions", Json::array()))
            question(catId, q, 0, 0);
        if (cat.contains("generate"))
            generate(catId, cat["generate"]);
        // The map is walked in ascending id order, not in the order of the source, and that order
        // also decides which row ids the papers' headings receive.
        for (auto it = m_papers.cbegin(); it != m_papers.cend(); ++it)
            paper(catId, it.value());
        // A "题型介绍" heading filed under the first leaf of every top-level chapter, as the
        // service's banks file them among a chapter's questions.
        for (const Json &top : cat.value("chapters", Json::array())) {
            const Json *leaf = &top;
            // Follows the first child at each level; a chapter with an empty "children" list
            // counts as a leaf.
            while (leaf->contains("children") && !(*leaf)["children"].empty())
                leaf = &(*leaf)["children"][0];
            heading(catId, 0, QStringLiteral("<p>单项选择题：每题的备选项中，只有1个最符合题意。</p>"), qi(*leaf, "id"), 0);
        }
        // extend() runs after other categories have replaced these members, so it needs this copy
        // to find the chapters, keys and test points again and to go on with the sort numbers.
        m_saved.insert(catId, CategoryState{m_chapters, m_points, m_keys, m_sort});
    }

    // Made questions added to a category once every category was written, so the ids of the
    // written ones never move: "pool" names the material, "chapters" maps its sections to
    // chapter ids, "papers" are the past and mock papers its past-paper questions go to.
    void extend(const Json &cat)
    {
        const std::int64_t catId = qi(cat, "id");
        const Json &ext = cat["extend"];
        // A category that never went through category() yields an empty state here, and the first
        // question filed under a chapter would then throw.
        const CategoryState saved = m_saved.value(catId);
        m_chapters = saved.chapters;
        m_points = saved.points;
        m_keys = saved.keys;
        m_sort = saved.sort;
        // The category's first papers are already in the table. Leaving them out keeps the loop at
        // the end from writing them twice, and it also means that made questions can be linked
        // only to the papers listed in the extension.
        m_papers.clear();
        QList<std::int64_t> papers;
        for (const Json &p : ext.value("papers", Json::array())) {
            m_papers.insert(qi(p, "id"), p);
            papers << qi(p, "id");
        }
        QHash<QString, QList<std::int64_t>> sections;
        const Json sectionMap = ext.value("chapters", Json::object());
        for (auto it = sectionMap.begin(); it != sectionMap.end(); ++it) {
            QList<std::int64_t> &ids = sections[QString::fromStdString(it.key())];
            // A section may map to one chapter id or to a list of them; a single id is wrapped
            // into a list so that both take the same path.
            for (const Json &id : it.value().is_array() ? it.value() : Json::array({it.value()}))
                ids << id.get<std::int64_t>();
        }
        // Without a material function there are no made questions, but the extension's papers are
        // still written, with a total of 0.
        const Json made = m_material.made ? m_material.made(qs(ext, "pool"), sections) : Json::array();
        int i = 0, past = 0;
        // A third of each paper type's questions come from the papers, dealt out so that every
        // paper gets its share of each type.
        QHash<int, int> seenOfType, pastOfType;
        for (Json q : made) {
            // The count for a type goes up only when the tests before it pass, so it covers just
            // the four types that papers take. The 2nd, 5th, 8th and so on of each such type
            // become past-paper questions.
            const int type = int(qi(q, "type"));
            const bool pastPaper = !papers.isEmpty() && (type == 0 || type == 1 || type == 3 || type == 6)
                                   && seenOfType[type]++ % 3 == 1;
            // Outside the past papers, the questions at index 7, 18, 29 and so on get belong 2.
            q["belong"] = pastPaper ? 1 : (i % 11 == 7 ? 2 : 0);
            if (pastPaper) {
                // Each type goes round the papers on its own count: with two papers, the 2nd
                // question of type 0 goes to the first paper, the 5th to the second and the 8th to
                // the first again. One count for all types could give a paper too many of one type
                // and none of another.
                q["papers"] = Json::array({papers[pastOfType[type]++ % papers.size()]});
                // Half of the past-paper questions are filed under a chapter as well.
                if (past % 2)
                    q.erase("chapter");
                ++past;
            }
            question(catId, q, 0, 0);
            ++i;
        }
        for (auto it = m_papers.cbegin(); it != m_papers.cend(); ++it)
            paper(catId, it.value());
    }

    // Made questions take ids of a range of their own.
    void startMadeIds()
    {
        // Must run after the last category() and before the first extend(). For examId 12, made
        // questions start at 1250001 and their topics at 1280001. Rows and options keep counting
        // where the first pass stopped, which is why they are not set here.
        m_nextQuestion = m_examId * 100000 + 50001;
        m_nextTopic = m_examId * 100000 + 80001;
    }

private:
    // Writes the chapter and then its children depth first, handing down the path built so far.
    // For chapter 7 below 3 below 1, the path kept for filings is "1,3,7" and the stored parentIds
    // is "0,1,3": the first includes the chapter itself, the second does not.
    void chapter(std::int64_t catId, const Json &ch, std::int64_t parentId, const QString &parentPath, int sort)
    {
        const std::int64_t id = qi(ch, "id");
        const QString path = parentPath.isEmpty() ? QString::number(id) : parentPath + u',' + QString::number(id);
        // parentIds as the service writes them: "0" for a top-level chapter, else the ancestors.
        const QString parentIds = parentPath.isEmpty() ? QStringLiteral("0") : QStringLiteral("0,") + parentPath;
        auto st = m_db.prepare(QStringLiteral(
            "INSERT INTO app_chapter (id, categoryId, name, parentId, parentIds, sort) VALUES (?,?,?,?,?,?)"));
        st.bind(1, id).bind(2, catId).bind(3, qs(ch, "name")).bind(4, parentId).bind(5, parentIds).bind(6, sort);
        st.run();
        m_chapters.insert(id, Chapter{id, qs(ch, "name"), path});
        int childSort = 0;
        for (const Json &c : ch.value("children", Json::array()))
            chapter(catId, c, id, path, ++childSort);
    }

    // Gives a test point the next number within its category the first time its name is seen: with
    // two names known in category 12, a new one gets 12003. The number comes from the size of the
    // map, so entries must not be removed within a category, and a category with 1000 points or
    // more would run into the ids of the next one.
    std::int64_t pointId(std::int64_t catId, const QString &name)
    {
        auto it = m_points.find(name);
        if (it != m_points.end())
            return *it;
        std::int64_t id = catId * 1000 + m_points.size() + 1;
        m_points.insert(name, id);
        return id;
    }

    // Writes one question with its options, filings and paper links, then calls itself for the
    // children. parentRow is the parent's row id, or 0 for a top-level question.
    void question(std::int64_t catId, const Json &q, std::int64_t parentRow, int parentBelong)
    {
        // The row is new even for a repeated question, since filings and links point at rows.
        const std::int64_t row = m_nextRow++;
        std::int64_t questionId;
        const QString same = qs(q, "sameAs");
        // "sameAs" repeats the questionId of a question written earlier in the category, so the
        // same question can appear in several rows. The key must already be known; a reference to
        // a later question throws.
        if (!same.isEmpty()) {
            if (!m_keys.contains(same))
                throw std::runtime_error("unknown question key in sameAs: " + same.toStdString());
            questionId = m_keys.value(same);
        } else {
            questionId = m_nextQuestion++;
        }
        const QString key = qs(q, "key");
        // Registered after "sameAs" is resolved, so a repeated question can carry a key of its
        // own, which then stands for the same questionId. A key used twice points at the later
        // question.
        if (!key.isEmpty())
            m_keys.insert(key, questionId);
        // Taken afresh even for a repeated question, because options are found by topicId and each
        // row brings its own set.
        const std::int64_t topicId = m_nextTopic++;
        const int type = int(qi(q, "type"));
        // A child without a value of its own takes its parent's, so a past-paper question's parts
        // count as past-paper too.
        const int belong = int(qi(q, "belong", parentRow ? parentBelong : 0));
        const std::int64_t status = qi(q, "status", 1);
        // Without a given score, types 1 and 2 are worth 2 points, types 5 and 6 are worth 0 and
        // the others 1.
        double score = q.contains("score") ? q["score"].get<double>()
                       : (type == 6 ? 0.0 : type == 1 || type == 2 ? 2.0 : type == 5 ? 0.0 : 1.0);
        // Default counts are worked out from the row id, so they vary between questions yet come
        // out the same on every run. Row 1 gets com 200 + 37 = 237 and success 237 * 53 / 100 =
        // 125. The share lies between 40 and 94 percent, so a default success never exceeds com.
        std::int64_t com = qi(q, "com", 200 + (row * 37) % 1800);
        std::int64_t success = qi(q, "success", com * (40 + (row * 13) % 55) / 100);

        m_insQuestion.reset();
        m_insQuestion.bind(1, row).bind(2, questionId).bind(3, topicId).bind(4, parentRow).bind(5, catId)
            .bind(6, status).bind(7, belong).bind(8, type).bind(9, ++m_sort).bind(10, qi(q, "level", 2))
            .bind(11, qs(q, "content")).bind(12, qs(q, "analysis")).bind(13, qs(q, "answer"))
            .bind(14, com).bind(15, success).bind(16, score);
        // The null is bound explicitly because the statement is reused, and resetting a statement
        // in SQLite does not clear the values bound before.
        if (q.contains("video"))
            m_insQuestion.bind(17, qs(q, "video"));
        else
            m_insQuestion.bindNull(17);
        m_insQuestion.run();

        // Options: rows written in the order given by "rowOrder" (letters), so the program's
        // own sort by letter is exercised.
        const Json opts = q.value("options", Json::array());
        // Holds indexes into the options. "rowOrder" of "CAB" gives 2, 0, 1: the rows are written
        // in that order, but each keeps the letter of its place in "options". A letter left out of
        // "rowOrder" leaves its option unwritten.
        QList<int> order;
        for (int i = 0; i < int(opts.size()); ++i)
            order << i;
        if (q.contains("rowOrder")) {
            order.clear();
            for (QChar c : qs(q, "rowOrder"))
                order << (c.unicode() - 'A');
        }
        for (int i : order) {
            // Also catches characters that are not capital letters: "a" gives 32, far beyond the
            // list.
            if (i < 0 || i >= int(opts.size()))
                throw std::runtime_error("rowOrder names a missing option");
            m_insOption.reset();
            m_insOption.bind(1, m_nextOption++).bind(2, topicId).bind(3, QString(QChar('A' + i)))
                .bind(4, QString::fromStdString(opts[size_t(i)].get<std::string>()));
            m_insOption.run();
        }

        // Filings under chapters and a test point (top-level questions only).
        QList<std::int64_t> chapters;
        if (q.contains("chapter"))
            chapters << qi(q, "chapter");
        for (const Json &c : q.value("chapters", Json::array()))
            chapters << c.get<std::int64_t>();
        const QString point = qs(q, "point");
        // One filing row for each chapter, all with the same test point. The point is stored only
        // in a filing, so for a question without a chapter it is neither written nor given an id.
        for (std::int64_t chId : chapters) {
            auto it = m_chapters.find(chId);
            if (it == m_chapters.end())
                throw std::runtime_error("unknown chapter " + std::to_string(chId));
            m_insFiling.reset();
            // The questionId column of a filing receives the row id, not the question's
            // questionId.
            m_insFiling.bind(1, row).bind(2, chId).bind(3, it->name).bind(4, it->pathIds);
            if (point.isEmpty())
                m_insFiling.bindNull(5).bindNull(6);
            else
                m_insFiling.bind(5, pointId(catId, point)).bind(6, point);
            m_insFiling.run();
        }
        for (const Json &p : q.value("papers", Json::array())) {
            const std::int64_t paperId = p.get<std::int64_t>();
            if (!m_papers.contains(paperId))
                throw std::runtime_error("unknown paper " + std::to_string(paperId));
            m_insLink.reset();
            m_insLink.bind(1, paperId).bind(2, row);
            m_insLink.run();
            // Remembers one type for each linked question, from which paper() takes its totals. A
            // child is counted only if it names a paper itself.
            m_paperTypes[paperId].append(type);
        }
        // Comes last, so a child's row id and sort number are always higher than its parent's.
        for (const Json &c : q.value("children", Json::array()))
            question(catId, c, row, belong);
    }

    // Practice questions made from a pattern, after the written ones: "count" questions cycling
    // through every question type, difficulty levels 0-4, the given leaf "chapters" and twelve
    // test points; every sixth single, multiple or true/false question is a past-paper question
    // (belong 1) of the "papers" in turn, every eleventh other one belongs to value 2, and a
    // case question has a single-choice and a question-and-answer child.
    void generate(std::int64_t catId, const Json &g)
    {
        // One round of 13 holds five questions of type 0, two each of types 1 and 3, and one each
        // of types 2, 4, 5 and 6. The length shares no factor with the 5 levels or the 12 test
        // points, so the combinations keep changing from round to round.
        static const int kTypes[] = {0, 0, 0, 0, 1, 1, 2, 3, 3, 4, 5, 6, 0};
        const int count = int(qi(g, "count"));
        QList<std::int64_t> chapters;
        for (const Json &c : g.value("chapters", Json::array()))
            chapters << c.get<std::int64_t>();
        QList<std::int64_t> papers;
        for (const Json &p : g.value("papers", Json::array()))
            papers << qi(p, "id");
        // The chapter is chosen by a remainder of the list's size, which must not be 0.
        if (chapters.isEmpty())
            throw std::runtime_error("generate needs chapters");
        const QString letters = QStringLiteral("ABCD");
        int past = 0;
        for (int i = 0; i < count; ++i) {
            const int type = kTypes[i % 13];
            const std::int64_t chapterId = chapters[i % chapters.size()];
            auto ch = m_chapters.find(chapterId);
            if (ch == m_chapters.end())
                throw std::runtime_error("unknown chapter " + std::to_string(chapterId));
            // Index 2 (type 0) and index 8 (type 3) qualify, while index 32 meets the step of six
            // but has type 2 and stays an ordinary question.
            const bool pastPaper = !papers.isEmpty() && i % 6 == 2 && (type == 0 || type == 1 || type == 3);
            Json q = Json::object();
            q["type"] = type;
            q["level"] = i % 5;
            q["belong"] = pastPaper ? 1 : (i % 11 == 7 ? 2 : 0);
            // Half of the past-paper questions are filed under a chapter as well.
            if (!pastPaper || past % 2 == 0)
                q["chapter"] = chapterId;
            q["point"] = QStringLiteral("%1要点%2").arg(ch->name).arg(i % 12 + 1).toStdString();
            q["content"] = QStringLiteral("<p>练习第%1题：下列关于%2的表述中，符合规定的是（&nbsp;&nbsp;）。</p>")
                               .arg(i + 1).arg(ch->name).toStdString();
            q["analysis"] = QStringLiteral("<p>本题考查%1，参照相关规范作答。</p>").arg(ch->name).toStdString();
            if (pastPaper)
                q["papers"] = Json::array({papers[past++ % papers.size()]});
            Json options = Json::array();
            // Answers follow the index: true/false questions alternate between B for even and A
            // for odd indexes, type 0 goes through A to D, and types 1 and 2 always have A and C.
            // Type 4 has an answer but no options, and type 5 gets neither here.
            if (type == 3) {
                options = Json::array({"正确", "错误"});
                q["answer"] = i % 2 ? "A" : "B";
            } else if (hasFourOptions(type)) {
                for (int o = 0; o < 4; ++o)
                    options.push_back(QStringLiteral("%1的第%2种做法").arg(ch->name).arg(o + 1).toStdString());
                q["answer"] = type == 0 ? QString(letters[i % 4]).toStdString() : std::string("A,C");
            } else if (type == 4) {
                q["answer"] = "规范";
            } else if (type == 6) {
                q["content"] = QStringLiteral("<p>背景资料（练习第%1题）：某工程在%2阶段发生如下事件。</p>")
                                   .arg(i + 1).arg(ch->name).toStdString();
                // The two children name no belong or score, so question() gives them the parent's
                // belong and the default of their type, 1 and 0 points.
                Json one = {{"type", 0}, {"content", QStringLiteral("<p>案例%1问题1：应采用哪种做法？</p>").arg(i + 1).toStdString()},
                            {"options", Json::array({"做法一", "做法二", "做法三", "做法四"})}, {"answer", "C"}};
                Json two = {{"type", 5}, {"content", QStringLiteral("<p>案例%1问题2：简述理由。</p>").arg(i + 1).toStdString()},
                            {"answer", "见解析"}};
                q["children"] = Json::array({one, two});
            }
            if (!options.empty())
                q["options"] = options;
            // Exam material for the chapter where there is some; the pattern's answers stay.
            if (m_material.patternText)
                m_material.patternText(ch->name, type, i, q);
            question(catId, q, 0, 0);
        }
    }

    static bool hasFourOptions(int type) { return type == 0 || type == 1 || type == 2; }

    // A "题型介绍" heading (type -1, no topic, options, answer, score or counts, sort 0) of the
    // given belong value, filed under a chapter and linked to a paper when they are not 0.
    // Headings take row and question ids of a range of their own, so that no other id moves.
    void heading(std::int64_t catId, int belong, const QString &content, std::int64_t chapterId, std::int64_t paperId)
    {
        // Headings share app_question with the other questions, whose rows count up from 1. A bank
        // can therefore hold at most 9000 other rows before the two ranges meet and the primary
        // key is violated.
        const std::int64_t row = m_nextHeadingRow++;
        m_insHeading.reset();
        m_insHeading.bind(1, row).bind(2, m_nextHeadingQuestion++).bind(3, catId).bind(4, belong).bind(5, content);
        m_insHeading.run();
        if (chapterId) {
            auto it = m_chapters.find(chapterId);
            if (it == m_chapters.end())
                throw std::runtime_error("unknown chapter " + std::to_string(chapterId));
            m_insFiling.reset();
            m_insFiling.bind(1, row).bind(2, chapterId).bind(3, it->name).bind(4, it->pathIds).bindNull(5).bindNull(6);
            m_insFiling.run();
        }
        if (paperId) {
            // Linked directly and not recorded in m_paperTypes, so a heading never counts towards
            // a paper's total.
            m_insLink.reset();
            m_insLink.bind(1, paperId).bind(2, row);
            m_insLink.run();
        }
    }

    // Writes the paper's row and its section headings. It may only run once all questions of the
    // paper are linked: with linked types 0, 0 and 1, the total is 3, the section of type 0 shows
    // 2 questions and that of type 1 shows 1.
    void paper(std::int64_t catId, const Json &p)
    {
        const std::int64_t id = qi(p, "id");
        const QList<int> types = m_paperTypes.value(id);
        Json groups = Json::array();
        for (const Json &g : p.value("groups", Json::array())) {
            const int qtype = int(qi(g, "qtype"));
            // An empty section is dropped only if it asks for that; otherwise it stays in the
            // layout with a total of 0 or the "total" it names.
            if (g.value("skipEmpty", false) && !types.contains(qtype))
                continue;
            Json out = Json::object();
            out["questionScore"] = g.value("score", 1.0);
            // A layout may promise more questions than the paper holds ("total").
            out["questionTotal"] = g.contains("total") ? int(qi(g, "total")) : int(types.count(qtype));
            out["groupName"] = g.value("name", std::string());
            out["groupDesc"] = g.value("desc", std::string());
            out["qtype"] = qtype;
            groups.push_back(out);
            // Each section of the paper that holds questions opens with its heading.
            if (types.contains(qtype)) {
                const QString name = QString::fromStdString(g.value("name", std::string()));
                const QString desc = QString::fromStdString(g.value("desc", std::string()));
                heading(catId, 1, QStringLiteral("<p>%1</p><p>%2</p>").arg(name, desc), 0, id);
            }
        }
        auto st = m_db.prepare(QStringLiteral(
            "INSERT INTO app_paper (id, categoryId, examId, type, name, remark, paperYear, com, total, answerTime,"
            " paperScore, paperPassScore, level, status, groupList) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        // The total is the number of linked questions, even where a section promises more. A paper
        // without a "year" gets 0, and the sections are stored as JSON text in groupList.
        st.bind(1, id).bind(2, catId).bind(3, m_examId).bind(4, qi(p, "type", 3)).bind(5, qs(p, "name"))
            .bind(6, qs(p, "remark")).bind(7, qi(p, "year")).bind(8, qi(p, "com", 0)).bind(9, std::int64_t(types.size()))
            .bind(10, qi(p, "answerTime", 180)).bind(11, p.value("score", 100.0)).bind(12, p.value("passScore", 60.0))
            .bind(13, qi(p, "level", 2)).bind(14, qi(p, "status", 1))
            .bind(15, QString::fromStdString(groups.dump()));
        st.run();
    }

    // Only a reference, so the database must outlive the writer.
    SqliteDatabase &m_db;
    std::int64_t m_examId;
    SampleMaterial m_material;
    SqliteStatement m_insQuestion, m_insOption, m_insFiling, m_insLink, m_insHeading;
    std::int64_t m_nextRow = 0, m_nextQuestion = 0, m_nextTopic = 0, m_nextOption = 0;
    std::int64_t m_nextHeadingRow = 0, m_nextHeadingQuestion = 0;
    // Last sort number used in the category. Children draw from it as well, so a question's parts
    // come directly after it.
    int m_sort = 0;
    QHash<std::int64_t, Chapter> m_chapters;
    QHash<QString, std::int64_t> m_points;
    // Question key to questionId, read by "sameAs".
    QHash<QString, std::int64_t> m_keys;
    // Papers that questions may currently be linked to; whatever is in here at the end of a pass
    // gets written.
    QMap<std::int64_t, Json> m_papers;
    // Types of the questions linked to each paper, one entry a link. It is not cleared between
    // categories, so a paper id must be unique in the whole bank.
    QHash<std::int64_t, QList<int>> m_paperTypes;
    // The members that category() overwrites and extend() needs again. Papers are left out because
    // each pass brings its own.
    struct CategoryState
    {
        QHash<std::int64_t, Chapter> chapters;
        QHash<QString, std::int64_t> points;
        QHash<QString, std::int64_t> keys;
        int sort = 0;
    };
    QHash<std::int64_t, CategoryState> m_saved;
};

} // namespace

// Everything goes through one transaction. An unknown chapter, paper or key, or a source without
// "categories", throws before finish(), so the target is replaced only by a complete bank.
void writeSampleBank(const Json &source, const QString &path, const SampleMaterial &material)
{
    BankFile file(path);
    SqliteTransaction tx(file.db);
    SampleWriter writer(file.db, qi(source, "examId"), material);
    for (const Json &cat : source.at("categories"))
        writer.category(cat);
    // The second loop has to wait until all categories are through the first, otherwise adding
    // made questions to one category would shift the row ids of those after it.
    writer.startMadeIds();
    for (const Json &cat : source.at("categories"))
        if (cat.contains("extend"))
            writer.extend(cat);
    tx.commit();
    file.finish();
}

// Fills a bank with the given number of questions, each built from its index alone apart from a
// few random numbers. The 33 chapters and 30 papers are written whatever the count, so 0 questions
// gives a valid but empty bank.
void writeLargeBank(const QString &path, int questions)
{
    BankFile file(path);
    SqliteTransaction tx(file.db);
    SqliteDatabase &db = file.db;
    const std::int64_t examId = 900;
    const int leafCount = 30;
    const int paperCount = 30;
    // The fixed seed makes every run draw the same numbers. Adding, removing or moving a draw
    // changes the values of all questions after it.
    QRandomGenerator rng(20240601);

    // Chapters: 3 parts of 10 sections each; questions are filed under the sections.
    struct Leaf { std::int64_t id; QString name; QString path; };
    QList<Leaf> leaves;
    auto insChapter = db.prepare(QStringLiteral(
        "INSERT INTO app_chapter (id, categoryId, name, parentId, parentIds, sort) VALUES (?,?,?,?,?,?)"));
    for (int part = 0; part < 3; ++part) {
        const std::int64_t partId = 900100 + part;
        insChapter.reset();
        insChapter.bind(1, partId).bind(2, std::int64_t(9001)).bind(3, QStringLiteral("第%1篇 专业技术").arg(part + 1))
            .bind(4, std::int64_t(0)).bind(5, QStringLiteral("0")).bind(6, part + 1);
        insChapter.run();
        for (int s = 0; s < leafCount / 3; ++s) {
            // Part 1, section 2 (both counted from 0) gets id 901102 and chapter number 13, since
            // the numbering runs on through the parts. Its parentIds is "0,900101" and the path
            // kept for filings is "900101,901102".
            const std::int64_t id = 901000 + part * 100 + s;
            const QString name = QStringLiteral("第%1章 施工技术要点%2").arg(part * 10 + s + 1).arg(s + 1);
            insChapter.reset();
            insChapter.bind(1, id).bind(2, std::int64_t(9001)).bind(3, name).bind(4, partId)
                .bind(5, QStringLiteral("0,%1").arg(partId)).bind(6, s + 1);
            insChapter.run();
            leaves.append(Leaf{id, name, QStringLiteral("%1,%2").arg(partId).arg(id)});
        }
    }
    auto insPaper = db.prepare(QStringLiteral(
        "INSERT INTO app_paper (id, categoryId, examId, type, name, remark, paperYear, com, total, answerTime,"
        " paperScore, paperPassScore, level, status, groupList) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const int perPaper = 100;
    for (int p = 0; p < paperCount; ++p) {
        insPaper.reset();
        // Three papers a year, going back from 2024 to 2015: paper 4 gets id 90004, year 2023 and
        // set 2. The total of 100 is fixed in advance and does not depend on how many questions
        // are linked later.
        insPaper.bind(1, std::int64_t(90000 + p)).bind(2, std::int64_t(9001)).bind(3, examId).bind(4, 3)
            .bind(5, QStringLiteral("%1年真题（第%2套）").arg(2024 - p / 3).arg(p % 3 + 1)).bind(6, QString())
            .bind(7, 2024 - p / 3).bind(8, 1000 + p).bind(9, perPaper).bind(10, 180).bind(11, 100.0)
            .bind(12, 60.0).bind(13, 2).bind(14, 1)
            .bind(15, QStringLiteral("[{\"questionScore\":1,\"questionTotal\":60,\"groupName\":\"单项选择题\",\"groupDesc\":\"\",\"qtype\":0},"
                                     "{\"questionScore\":2,\"questionTotal\":40,\"groupName\":\"多项选择题\",\"groupDesc\":\"\",\"qtype\":1}]"));
        insPaper.run();
    }

    auto insQ = db.prepare(QStringLiteral(
        "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort,"
        " level, content, analysisText, answerOption, com, success, score, videoUrl)"
        " VALUES (?,?,?,0,?,?,?,?,?,?,?,?,?,?,?,?,NULL)"));
    auto insO = db.prepare(QStringLiteral("INSERT INTO app_option (id, topicId, seq, content) VALUES (?,?,?,?)"));
    auto insF = db.prepare(QStringLiteral(
        "INSERT INTO app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId, topicName) VALUES (?,?,?,?,?,?)"));
    auto insL = db.prepare(QStringLiteral("INSERT INTO app_paper_question (paperId, questionId) VALUES (?,?)"));
    const QString letters = QStringLiteral("ABCD");
    std::int64_t optionId = 1;
    const int pastPaperQuestions = paperCount * perPaper;
    int pastCount = 0;
    for (int i = 0; i < questions; ++i) {
        const std::int64_t row = 1000000 + i;
        const std::int64_t questionId = 5000000 + i;
        const std::int64_t topicId = 3000000 + i;
        // Of every ten questions, six are of type 0, three of type 1 and one of type 2.
        const int type = i % 10 < 6 ? 0 : (i % 10 < 9 ? 1 : 2);
        // Every tenth block of leafCount consecutive questions comes from past papers, so each
        // chapter holds questions of every origin.
        const int stride = std::max(1, questions / pastPaperQuestions);
        // With 30000 questions the stride is 10, and blocks 0, 10, 20 and so on fill the 3000
        // places exactly. Below 6000 questions the stride is 1, so the first 3000 all come from
        // papers. The cap is needed because the division rounds down: 100000 questions give stride
        // 33 and 102 blocks, which would be 3060 questions.
        const bool pastPaper = (i / leafCount) % stride == 0 && pastCount < pastPaperQuestions;
        // One question in fifty goes to category 9002 and one in 97 gets status 0. Their options
        // and filings are written all the same, so a chapter's filings include questions of the
        // other category and of status 0.
        const std::int64_t category = i % 50 == 49 ? 9002 : 9001;
        const int status = i % 97 == 13 ? 0 : 1;
        const Leaf &leaf = leaves[i % leafCount];
        const QString content = QStringLiteral(
            "<p style=\"font-family: 宋体; font-size: 14px;\">关于第%1题所述工程，某施工单位在%2施工中，"
            "下列做法正确的是（&nbsp;&nbsp;）。</p><p><br></p>").arg(i + 1).arg(leaf.name);
        const QString analysis = QStringLiteral(
            "<p><span style=\"color: rgb(51, 51, 51);\">本题考查%1的相关规定。</span>依据现行规范，"
            "选项%2符合要求，其余选项与规定不符。</p>").arg(leaf.name).arg(letters[i % 4]);
        insQ.reset();
        insQ.bind(1, row).bind(2, questionId).bind(3, topicId).bind(4, category).bind(5, status)
            .bind(6, pastPaper ? 1 : (i % 7 == 3 ? 2 : 0)).bind(7, type).bind(8, i + 1).bind(9, 1 + rng.bounded(3))
            .bind(10, content).bind(11, analysis)
            .bind(12, type == 0 ? QString(letters[i % 4]) : QStringLiteral("A,C"))
            .bind(13, std::int64_t(rng.bounded(5000))).bind(14, std::int64_t(rng.bounded(2500))).bind(15, type == 0 ? 1.0 : 2.0);
        insQ.run();
        for (int o = 0; o < 4; ++o) {
            insO.reset();
            insO.bind(1, optionId++).bind(2, topicId).bind(3, QString(letters[(o + i) % 4]))
                .bind(4, QStringLiteral("<p>选项内容：按照第%1条要求组织%2的施工。</p>").arg(o + 1).arg(leaf.name));
            insO.run();
        }
        insF.reset();
        // Test points repeat every 400 questions and chapters every 30, so in a large bank the
        // same point turns up under three chapters. Index 5 gets point id 9001005 with the number
        // 6 in its name.
        insF.bind(1, row).bind(2, leaf.id).bind(3, leaf.name).bind(4, leaf.path)
            .bind(5, std::int64_t(9001000 + i % 400)).bind(6, QStringLiteral("考点%1").arg(i % 400 + 1));
        insF.run();
        if (pastPaper) {
            // Papers are filled one after the other, 100 questions each: past-paper question 250
            // goes to paper 90002. The cap of 3000 keeps the last one at 90029, the last paper
            // written above.
            const int n = pastCount++;
            insL.reset();
            insL.bind(1, std::int64_t(90000 + n / perPaper)).bind(2, row);
            insL.run();
        }
    }
    // Has to come before finish(), which builds the indexes and closes the database.
    tx.commit();
    file.finish();
}

} // namespace bankgen
