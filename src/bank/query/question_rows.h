#pragma once
// Reads app_question and app_option rows straight from a statement into the models, with the
// same rules as QuestionListData::fromJson / QuestionOptionData::fromJson (strict integers and
// texts, converted score and chapterPath; a later column of the same name wins), without
// building an intermediate map per row.
#include "bank/models/question_models.h"
#include "core/sqlite.h"

#include <vector>

class QuestionRowReader
{
public:
    explicit QuestionRowReader(SqliteStatement &st);
    QuestionListData read() const;

private:
    SqliteStatement &m_st;
    std::vector<int> m_columns; // field -> column, -1 when the statement has no such column
};

class OptionRowReader
{
public:
    explicit OptionRowReader(SqliteStatement &st);
    QuestionOptionData read() const;

private:
    SqliteStatement &m_st;
    int m_seq = -1, m_id = -1, m_content = -1, m_topicId = -1;
};
