#pragma once
// Reads app_question and app_option rows straight from a statement into the models, with the
// same rules as QuestionListData::fromJson / QuestionOptionData::fromJson (strict integers and
// texts, converted score and chapterPath; a later column of the same name wins), without
// building an intermediate map per row.
#include "bank/models/chapter_models.h"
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
    // html: the preparation the question's HTML texts (content, analysis) get when first read,
    // given as they are read (as prepareOnRead would; a missing one becomes the prepared empty
    // text); none: they are kept as read.
    explicit QuestionRowReader(SqliteStatement &st, BankText::Prepare html = nullptr);
    QuestionListData read();
    // The row read into a question made with no values (as QuestionListData{} is).
    void readInto(QuestionListData &q);

private:
    SqliteStatement &m_st;
    std::vector<int> m_columns; // field -> column, -1 when the statement has no such column
    BankText::Prepare m_prepareHtml;
    BankTextStore m_html;
    ShortTexts m_short;
};

class OptionRowReader
{
public:
    // html: as for QuestionRowReader, for the option's content.
    explicit OptionRowReader(SqliteStatement &st, BankText::Prepare html = nullptr);
    QuestionOptionData read();
    // The row read into an option made with no values.
    void readInto(QuestionOptionData &o);
    // The row's topic id when its column holds an integer, before the row is read; none for any
    // other value (reading the row tells what becomes of it).
    std::optional<qint64> plainTopicId() const;

private:
    SqliteStatement &m_st;
    int m_seq = -1, m_id = -1, m_content = -1, m_topicId = -1;
    BankText::Prepare m_prepareHtml;
    BankTextStore m_html;
    ShortTexts m_short;
};

// The texts of a read's filings as the columns held them (UTF-8 bytes, one block for the read):
// a text is decoded only when a question takes its filing, and most filings are taken by none.
// A text is kept once for the rows that repeat it (a chapter's name and path on every filing of
// the chapter, a test point's name on each of its questions), so it is decoded, and a path
// parsed, once for all the questions that take it.
class FilingTexts
{
public:
    FilingTexts();

private:
    friend class ChapterFiling;
    friend class FilingRowReader;
    struct Text
    {
        size_t offset = 0; // of the bytes
        int size = 0;
        bool noBytes = false; // the column gave no pointer
        bool decoded = false, parsed = false;
        QString text;
        QList<qint64> path;
    };
    // The text of these bytes: one kept already when one of the recent ones has them.
    int add(const char *data, int size);
    const QString &text(int index);
    // pathOf(text(index)).
    const QList<qint64> &path(int index);

    static constexpr int kSlots = 256;
    std::string m_bytes;
    std::vector<Text> m_texts;
    int m_slots[kSlots]; // texts by a hash of their bytes, -1 for none
};

// The chapter filing a question row takes (chapter, chapter path, test point), kept as the
// columns hold them; the map readers' strict rules are applied when a question takes it, so a
// filing no question takes is never judged.
class ChapterFiling
{
public:
    // texts: those of the read the filing comes from.
    void applyTo(QuestionListData &question, FilingTexts &texts) const;

private:
    friend class FilingRowReader;
    struct Cell
    {
        int type = 5;  // SQLITE_NULL
        int text = -1; // a text's place in the read's FilingTexts
        union {
            qint64 integer = 0;
            double real;
        };
    };
    static QString textOf(const Cell &cell, FilingTexts &texts);
    Cell m_chapterId, m_chapterName, m_chapterIds, m_topicName;
};

// Reads app_chapter rows into chapters with the rules of ChapterData::fromJson (strict integers
// and name, the converted parentIds; a later column of the same name wins; a row gives no
// knowledge points, which no column holds).
class ChapterRowReader
{
public:
    explicit ChapterRowReader(SqliteStatement &st);
    ChapterData read();

private:
    SqliteStatement &m_st;
    int m_name = -1, m_parentId = -1, m_sort = -1, m_parentIds = -1, m_id = -1;
    ShortTexts m_short;
};

// Reads app_topic_question rows ("chapterId", "chapterName", "chapterIds", "topicName"; a
// later column of the same name wins) into filings, their texts into texts.
class FilingRowReader
{
public:
    FilingRowReader(SqliteStatement &st, FilingTexts &texts);
    ChapterFiling read();

private:
    SqliteStatement &m_st;
    FilingTexts &m_texts;
    int m_chapterId = -1, m_chapterName = -1, m_chapterIds = -1, m_topicName = -1;
    int m_last[4] = {-1, -1, -1, -1}; // the texts of the row before, by column
};
