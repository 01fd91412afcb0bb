#pragma once
// Rewrites a MySQL-style select fragment into SQLite syntax with a fixed series of textual
// passes. No pass fails: text without a match comes back unchanged.
#include <QString>
#include <QStringList>

class MySQLToSQLiteConverter
{
public:
    static QString convert(const QString &sql);

    // The passes, in the order convert() applies them (public for the tests).
    static QString removeBackticks(const QString &sql);
    static QString convertDateTimeFunctions(const QString &sql);
    static QString convertDateFormat(const QString &sql);
    static QString convertDateFormatString(const QString &format);
    static QString convertDateArithmetic(const QString &sql);
    static QString convertConcat(const QString &sql);
    static QStringList splitConcatArgs(const QString &args);
    static QString convertLimit(const QString &sql);
};
