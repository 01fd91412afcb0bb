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
// The 23 indexes, in order.
const std::vector<Index> &indexes();
// The 23 CREATE INDEX IF NOT EXISTS statements, in order.
const QStringList &createIndexStatements();

} // namespace SnapshotSchema
