#include "progress/snapshot/snapshot_schema.h"

#include <QHash>
#include <QSet>
#include <tuple>

namespace SnapshotSchema {

const KeyMap &keyMap()
{
    static const KeyMap map{
        {kCollectTable, {QStringLiteral("question_id"), QStringLiteral("user_id"), QStringLiteral("bundle_id")}},
        {kPaperTable, {QStringLiteral("uuid"), QStringLiteral("user_id"), QStringLiteral("bundle_id")}},
        {kResultTable,
         {QStringLiteral("uuid"), QStringLiteral("user_id"), QStringLiteral("data_id"), QStringLiteral("bundle_id")}},
    };
    return map;
}

QStringList uniqueKey(const QString &table)
{
    for (const auto &[name, key] : keyMap())
        if (name == table)
            return key;
    return {};
}

namespace {
const QHash<QString, QStringList> &columnMap()
{
    static const QHash<QString, QStringList> map{
        {kCollectTable,
         QStringList{"id", "user_id", "question_id", "question_type", "paper_type", "category_id", "bundle_id",
                     "group_name", "created_at", "updated_at", "deleted_at"}},
        {kPaperTable,
         QStringList{"id", "uuid", "user_id", "name", "question_ids", "type", "score", "last_score", "total",
                     "level", "success", "error", "used_sec", "paper_id", "paper_name", "chapter_id",
                     "chapter_name", "category_id", "bundle_id", "created_at", "complete_at", "updated_at",
                     "deleted_at"}},
        {kResultTable,
         QStringList{"id", "uuid", "user_id", "paper_id", "paper_name", "paper_type", "chapter_id",
                     "chapter_name", "rand_map", "topic_id", "data_id", "type", "parent_id", "result", "checked",
                     "answer", "is_history", "is_error", "bundle_id", "category_id", "created_at", "updated_at",
                     "deleted_at"}},
    };
    return map;
}
} // namespace

const QStringList &columns(const QString &table)
{
    static const QStringList none;
    auto it = columnMap().constFind(table);
    return it == columnMap().constEnd() ? none : *it;
}

bool hasColumn(const QString &table, const QString &column)
{
    static const QHash<QString, QSet<QString>> sets = [] {
        QHash<QString, QSet<QString>> out;
        for (auto it = columnMap().constBegin(); it != columnMap().constEnd(); ++it)
            out.insert(it.key(), QSet<QString>(it.value().cbegin(), it.value().cend()));
        return out;
    }();
    auto it = sets.constFind(table);
    return it != sets.constEnd() && it->contains(column);
}

bool isTable(const QString &table) { return columnMap().contains(table); }

const QStringList &createTableStatements()
{
    static const QStringList statements{
        QStringLiteral("CREATE TABLE app_user_collect ("
                       "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "user_id INTEGER NOT NULL, "
                       "question_id INTEGER NOT NULL, "
                       "question_type INTEGER, "
                       "paper_type INTEGER, "
                       "category_id INTEGER, "
                       "bundle_id TEXT, "
                       "group_name TEXT, "
                       "created_at TEXT DEFAULT (datetime('now','localtime')), "
                       "updated_at TEXT DEFAULT (datetime('now','localtime')), "
                       "deleted_at TEXT NULL, "
                       "UNIQUE(question_id, user_id, bundle_id))"),
        QStringLiteral("CREATE TABLE app_user_paper ("
                       "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "uuid TEXT NOT NULL, "
                       "user_id INTEGER NOT NULL, "
                       "name TEXT, "
                       "question_ids TEXT, "
                       "type INTEGER, "
                       "score INTEGER, "
                       "last_score INTEGER, "
                       "total INTEGER, "
                       "level INTEGER, "
                       "success INTEGER, "
                       "error INTEGER, "
                       "used_sec INTEGER, "
                       "paper_id INTEGER, "
                       "paper_name TEXT, "
                       "chapter_id INTEGER, "
                       "chapter_name TEXT, "
                       "category_id INTEGER, "
                       "bundle_id TEXT, "
                       "created_at TEXT DEFAULT (datetime('now','localtime')), "
                       "complete_at TEXT, "
                       "updated_at TEXT DEFAULT (datetime('now','localtime')), "
                       "deleted_at TEXT NULL, "
                       "UNIQUE(uuid, user_id, bundle_id))"),
        QStringLiteral("CREATE TABLE app_user_result ("
                       "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "uuid TEXT NOT NULL, "
                       "user_id INTEGER NOT NULL, "
                       "paper_id INTEGER, "
                       "paper_name TEXT, "
                       "paper_type INTEGER, "
                       "chapter_id INTEGER, "
                       "chapter_name TEXT, "
                       "rand_map TEXT, "
                       "topic_id INTEGER NOT NULL, "
                       "data_id INTEGER, "
                       "type INTEGER, "
                       "parent_id INTEGER DEFAULT 0, "
                       "result INTEGER, "
                       "checked TEXT, "
                       "answer TEXT, "
                       "is_history INTEGER DEFAULT 1, "
                       "is_error INTEGER DEFAULT 0, "
                       "bundle_id TEXT, "
                       "category_id INTEGER, "
                       "created_at TEXT DEFAULT (datetime('now','localtime')), "
                       "updated_at TEXT DEFAULT (datetime('now','localtime')), "
                       "deleted_at TEXT NULL, "
                       "UNIQUE(uuid, user_id, data_id, bundle_id))"),
    };
    return statements;
}

const std::vector<Index> &indexes()
{
    static const std::vector<Index> list = [] {
        // Four answer indexes carry the columns of the counts and pools read through them, so
        // those reads never visit the table: each keeps its first column, and the row id right
        // after it, so that rows found through it still come in the order the one-column index
        // gave them (by that column, then as stored).
        const std::tuple<const char *, const char *, const char *> defs[] = {
            {"idx_app_user_collect_user_bundle", "app_user_collect", "user_id, bundle_id"},
            {"idx_app_user_collect_question", "app_user_collect", "question_id"},
            {"idx_app_user_collect_category", "app_user_collect", "category_id"},
            {"idx_app_user_collect_created", "app_user_collect", "created_at"},
            {"idx_app_user_paper_user_bundle", "app_user_paper", "user_id, bundle_id"},
            {"idx_app_user_paper_uuid", "app_user_paper", "uuid"},
            {"idx_app_user_paper_paper", "app_user_paper", "paper_id"},
            {"idx_app_user_paper_chapter", "app_user_paper", "chapter_id"},
            {"idx_app_user_paper_category", "app_user_paper", "category_id"},
            {"idx_app_user_paper_type", "app_user_paper", "type"},
            {"idx_app_user_paper_created", "app_user_paper", "created_at"},
            {"idx_app_user_paper_complete", "app_user_paper", "complete_at"},
            {"idx_app_user_result_user_bundle", "app_user_result", "user_id, bundle_id"},
            {"idx_app_user_result_uuid", "app_user_result", "uuid"},
            // past-paper answer counts
            {"idx_app_user_result_paper", "app_user_result", "paper_id, id, paper_type, is_history, deleted_at, parent_id, result"},
            // chapter answer counts
            {"idx_app_user_result_chapter", "app_user_result",
             "chapter_id, id, paper_type, is_history, deleted_at, parent_id, type, result"},
            // answer counts by question, grouped in the index's order (no sort)
            {"idx_app_user_result_topic", "app_user_result",
             "topic_id, id, category_id, deleted_at, is_history, paper_type, parent_id, result"},
            {"idx_app_user_result_data", "app_user_result", "data_id"},
            {"idx_app_user_result_parent", "app_user_result", "parent_id"},
            // a category's answered questions and their answer counts
            {"idx_app_user_result_category", "app_user_result",
             "category_id, id, deleted_at, is_history, paper_type, parent_id, topic_id, result"},
            {"idx_app_user_result_type", "app_user_result", "type"},
            {"idx_app_user_result_is_error", "app_user_result", "is_error"},
            {"idx_app_user_result_created", "app_user_result", "created_at"},
            // a category's chapter-practice history counts (the home page): every term but the
            // day's an equality, the right answers' stamps in order at the end
            {"idx_app_user_result_history_day", "app_user_result",
             "category_id, paper_type, is_history, parent_id, deleted_at, result, created_at"},
        };
        std::vector<Index> out;
        for (const auto &[name, table, columns] : defs) {
            QStringList list;
            for (const QString &c : QString::fromLatin1(columns).split(QLatin1Char(',')))
                list << c.trimmed();
            out.push_back(Index{QLatin1String(name), QLatin1String(table), list});
        }
        return out;
    }();
    return list;
}

QString Index::createStatement() const
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)").arg(name, table, columns.join(QStringLiteral(", ")));
}

const QStringList &createIndexStatements()
{
    static const QStringList statements = [] {
        QStringList out;
        for (const Index &index : indexes())
            out << index.createStatement();
        return out;
    }();
    return statements;
}

namespace {
// One answer row's part in its key's counts, for the row NEW or OLD (%1).
const char kWrong[] = "CASE WHEN %1.result = 0 THEN 1 ELSE 0 END";
const char kAdd[] = "INSERT INTO local_answer_counts (category_id, topic_id, com, wrong) "
                    "SELECT %1.category_id, %1.topic_id, 1, CASE WHEN %1.result = 0 THEN 1 ELSE 0 END "
                    "WHERE %1.deleted_at IS NULL AND %1.category_id IS NOT NULL AND %1.topic_id IS NOT NULL "
                    "ON CONFLICT (category_id, topic_id) DO UPDATE SET com = com + 1, wrong = wrong + excluded.wrong; ";
// The "+" keeps the answer columns' affinity out of the keys' comparison: a key matches the
// stored value it was made from, as the primary key compares them.
const char kRemove[] = "UPDATE local_answer_counts SET com = com - 1, wrong = wrong - (CASE WHEN %1.result = 0 THEN 1 "
                       "ELSE 0 END) WHERE %1.deleted_at IS NULL AND category_id = +%1.category_id "
                       "AND topic_id = +%1.topic_id; "
                       "DELETE FROM local_answer_counts WHERE category_id = +%1.category_id "
                       "AND topic_id = +%1.topic_id AND com <= 0; ";

QString part(const char *text, const char *row) { return QString::fromLatin1(text).arg(QLatin1String(row)); }
} // namespace

const QStringList &answerCountStatements()
{
    // The keys are declared without a type, so they take no affinity: each keeps the value the
    // answer row holds (an integer, or a real or a text where a file holds one), and the keys of a
    // category sort as the GROUP BY orders them: numbers by value, then texts, then byte strings
    // (BINARY). The update trigger runs only for the columns counted, and does nothing when the
    // row keeps its key, its being counted and its being wrong (as nearly every upsert of a
    // pulled row that is stored already does).
    static const QStringList statements{
        QStringLiteral("CREATE TABLE local_answer_counts (category_id, topic_id, com INTEGER NOT NULL, "
                       "wrong INTEGER NOT NULL, PRIMARY KEY (category_id, topic_id)) WITHOUT ROWID"),
        QStringLiteral("CREATE TRIGGER local_answer_counts_insert AFTER INSERT ON app_user_result BEGIN ") +
            part(kAdd, "NEW") + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER local_answer_counts_delete AFTER DELETE ON app_user_result BEGIN ") +
            part(kRemove, "OLD") + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER local_answer_counts_update AFTER UPDATE OF category_id, topic_id, deleted_at, "
                       "result ON app_user_result WHEN OLD.category_id IS NOT NEW.category_id OR "
                       "OLD.topic_id IS NOT NEW.topic_id OR (OLD.deleted_at IS NULL) <> (NEW.deleted_at IS NULL) OR (") +
            part(kWrong, "OLD") + QStringLiteral(") <> (") + part(kWrong, "NEW") + QStringLiteral(") BEGIN ") +
            part(kRemove, "OLD") + part(kAdd, "NEW") + QStringLiteral("END"),
    };
    return statements;
}

const QStringList &answerCountNames()
{
    static const QStringList names{QStringLiteral("local_answer_counts"), QStringLiteral("local_answer_counts_insert"),
                                   QStringLiteral("local_answer_counts_delete"),
                                   QStringLiteral("local_answer_counts_update")};
    return names;
}

const QString &answerCountFill()
{
    // Read through the question index, which carries the columns counted: its rows come nearly in
    // the grouping's order, and are sorted in half the time rows read by category take (the
    // category term is kept from the category index, "+").
    static const QString sql = QStringLiteral(
        "INSERT INTO local_answer_counts (category_id, topic_id, com, wrong) "
        "SELECT category_id, topic_id, count(1), SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END) FROM app_user_result "
        "WHERE deleted_at IS NULL AND +category_id IS NOT NULL AND topic_id IS NOT NULL GROUP BY topic_id, category_id");
    return sql;
}

} // namespace SnapshotSchema
