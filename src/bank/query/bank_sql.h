#pragma once
// Statement texts for the question bank: id lists are written as decimal integers, and lists
// longer than a thousand ids are bound as one JSON text through json_each(?) instead.
#include "core/json.h"
#include "core/sqlite.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

using IdList = QList<qint64>;

class BankSql
{
public:
    static constexpr qsizetype kInlineIds = 1000;

    BankSql() = default;
    explicit BankSql(const QString &text) : m_text(text) {}

    BankSql &operator<<(const QString &text) { m_text += text; return *this; }
    BankSql &operator<<(const char *text) { m_text += QLatin1String(text); return *this; }
    BankSql &operator<<(qint64 value) { m_text += QString::number(value); return *this; }
    BankSql &operator<<(int value) { m_text += QString::number(value); return *this; }
    // The contents of an IN (...) list: "1,2,3", or a json_each sub-select for long lists.
    BankSql &ids(const IdList &list);
    BankSql &ids(const QList<int> &list);
    // A "?" bound to value.
    BankSql &param(const QVariant &value);
    // " and <alias.>type IS NOT -1": the app_question rows that are questions, "题型介绍"
    // headings (QuestionType::Introduction) left out. Every count and pool of questions takes it.
    BankSql &questionsOnly(const char *alias = nullptr);

    const QString &text() const { return m_text; }
    SqliteStatement prepare(SqliteDatabase &db) const;

private:
    // A parameter: a value, or a long id list's JSON text as UTF-8.
    struct Param
    {
        QVariant value;
        std::string utf8;
        bool isUtf8 = false;
    };
    QString m_text;
    std::vector<Param> m_params;
};

// Reads result rows into JSON maps keyed by column name (integers stay integers, texts texts,
// NULL null). A later column of the same name replaces an earlier one.
class RowReader
{
public:
    explicit RowReader(SqliteStatement &st);
    Json row() const;
    const std::vector<std::string> &names() const { return m_names; }

private:
    SqliteStatement &m_st;
    std::vector<std::string> m_names;
    std::vector<bool> m_shadowed; // a later column has the same name
};

// Every row of the statement.
QList<Json> allRows(SqliteStatement &st);
QList<Json> allRows(SqliteDatabase &db, const BankSql &sql);

// A value read as text and parsed as a decimal integer (integers as they are); none otherwise.
std::optional<qint64> decimalOf(const Json &v);
