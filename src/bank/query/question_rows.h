#pragma once
// Reads app_question and app_option rows straight from a statement into the models, with the
// same rules as QuestionListData::fromJson / QuestionOptionData::fromJson (strict integers and
// texts, converted score and chapterPath; a later column of the same name wins), without
// building an intermediate map per row.
#include "bank/models/question_models.h"
#include "core/sqlite.h"

#include <string>
#include <vector>

// The short texts of a read that repeat from row to row (answers such as "A,C", test-point and
// paper names): a few dozen are kept, each in a slot chosen by its bytes, and a row's text equal
// to the one in its slot is shared with it rather than decoded and kept again.
class ShortTexts
{
public:
    QString text(const char *data, int size);

private:
    struct Entry
    {
        int size = -1;
        char bytes[24];
        QString text;
    };
    static constexpr int kEntries = 64;
    Entry m_entries[kEntries];
};

// The readers keep the texts of the rows they read in one store (HTML) and share repeated short
// texts: a reader is meant for the rows of one statement, read on one thread.
class QuestionRowReader
{
public:
    explicit QuestionRowReader(SqliteStatement &st);
    QuestionListData read();
    // The row read into a question made with no values (as QuestionListData{} is).
    void readInto(QuestionListData &q);

private:
    SqliteStatement &m_st;
    std::vector<int> m_columns; // field -> column, -1 when the statement has no such column
    BankTextStore m_html;
    ShortTexts m_short;
};

class OptionRowReader
{
public:
    explicit OptionRowReader(SqliteStatement &st);
    QuestionOptionData read();

private:
    SqliteStatement &m_st;
    int m_seq = -1, m_id = -1, m_content = -1, m_topicId = -1;
    BankTextStore m_html;
    ShortTexts m_short;
};

// The texts of a read's filings as the columns held them (UTF-8 bytes, one block for the read):
// a text is decoded only when a question takes its filing, and most filings are taken by none.
class FilingTexts
{
private:
    friend class ChapterFiling;
    friend class FilingRowReader;
    std::string m_bytes;
};

// The chapter filing a question row takes (chapter, chapter path, test point), kept as the
// columns hold them; the map readers' strict rules are applied when a question takes it, so a
// filing no question takes is never judged.
class ChapterFiling
{
public:
    // texts: those of the read the filing comes from.
    void applyTo(QuestionListData &question, const FilingTexts &texts) const;

private:
    friend class FilingRowReader;
    struct Cell
    {
        int type = 5; // SQLITE_NULL
        qint64 integer = 0;
        double real = 0;
        size_t offset = 0; // a text's bytes in the read's FilingTexts
        int size = 0;
        bool noBytes = false; // a text the column gave no pointer for
    };
    QString textOf(const Cell &cell, const FilingTexts &texts) const;
    Cell m_chapterId, m_chapterName, m_chapterIds, m_topicName;
};

// Reads app_topic_question rows ("chapterId", "chapterName", "chapterIds", "topicName"; a
// later column of the same name wins) into filings, their texts into texts.
class FilingRowReader
{
public:
    FilingRowReader(SqliteStatement &st, FilingTexts &texts);
    ChapterFiling read();

private:
    struct LastText
    {
        bool valid = false;
        size_t offset = 0; // in the texts
        int size = 0;
        bool noBytes = false;
    };
    SqliteStatement &m_st;
    FilingTexts &m_texts;
    int m_chapterId = -1, m_chapterName = -1, m_chapterIds = -1, m_topicName = -1;
    LastText m_last[4]; // the texts of the row before, by column
};
