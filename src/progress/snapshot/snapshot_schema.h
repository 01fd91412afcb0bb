#pragma once
// The snapshot database's schema: three tables, their columns, unique keys and indexes.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace SnapshotSchema {

inline constexpr int kSchemaVersion = 1;

inline const QString kCollectTable = QStringLiteral("app_user_collect");
inline const QString kPaperTable = QStringLiteral("app_user_paper");
inline const QString kResultTable = QStringLiteral("app_user_result");

// Table name to its unique-key columns, in the order the sync walks and joins them.
using KeyMap = std::vector<std::pair<QString, QStringList>>;
const KeyMap &keyMap();
// The unique-key columns of a table; empty for a table that is not in the snapshot.
QStringList uniqueKey(const QString &table);

// The columns of a table in their declared order; empty for an unknown table.
const QStringList &columns(const QString &table);
bool hasColumn(const QString &table, const QString &column);
bool isTable(const QString &table);

// CREATE TABLE statements of the three tables, in order.
const QStringList &createTableStatements();
// One index of the schema: its name, table and columns in key order.
struct Index
{
    QString name;
    QString table;
    QStringList columns;
    // CREATE INDEX IF NOT EXISTS of it.
    QString createStatement() const;
};
// The 24 indexes, in order.
const std::vector<Index> &indexes();
// The 24 CREATE INDEX IF NOT EXISTS statements, in order.
const QStringList &createIndexStatements();

// The answer counts per question of a category: for each (category_id, topic_id) of the answer
// rows not soft-deleted, how many there are (com) and how many of them are wrong (result 0), as
// the answer table's GROUP BY category_id, topic_id counts them. Triggers on the answer table keep
// it equal to that GROUP BY through every insert, delete and update, so that a category's counts
// are read from one row per answered question instead of from every answer. Rows with a null
// category or question are left out: no read names a null category, and the counts' reader skips
// a null question id. The table is the file's own: a file the service sends has none, and any
// file gets it at opening (SnapshotDatabaseProvider), filled from its answers.
inline const QString kAnswerCountTable = QStringLiteral("local_answer_counts");
// CREATE TABLE of the counts, then its three CREATE TRIGGER statements, as sqlite_master keeps them.
const QStringList &answerCountStatements();
// The names of the table and its triggers, in the order of answerCountStatements().
const QStringList &answerCountNames();
// Fills the empty counts table from the answer rows.
const QString &answerCountFill();

} // namespace SnapshotSchema
