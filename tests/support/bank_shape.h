#pragma once
// The tables of a question bank file as the service ships it: the six tables with the columns
// the service's banks carry and nothing else (no id on the link and filing tables, whose row
// order is SQLite's own). Every test that makes a bank creates it from this text; the schema
// test holds these banks against its own list of the columns. The indexes are ours: they add
// no column.
namespace BankShape {

inline const char *tables()
{
    return R"SQL(
CREATE TABLE app_question (
  id INTEGER PRIMARY KEY, questionId INTEGER NOT NULL, topicId INTEGER, parentId INTEGER NOT NULL DEFAULT 0,
  categoryId INTEGER NOT NULL, status INTEGER NOT NULL DEFAULT 1, belong INTEGER NOT NULL DEFAULT 0,
  type INTEGER NOT NULL DEFAULT 0, sort INTEGER NOT NULL DEFAULT 0, level INTEGER, content TEXT, analysisText TEXT,
  answerOption TEXT, com INTEGER DEFAULT 0, success INTEGER DEFAULT 0, score REAL, videoUrl TEXT);
CREATE TABLE app_option (id INTEGER PRIMARY KEY, topicId INTEGER NOT NULL, seq TEXT NOT NULL, content TEXT);
CREATE TABLE app_topic_question (
  questionId INTEGER NOT NULL, chapterId INTEGER NOT NULL, chapterName TEXT, chapterIds TEXT, topicId INTEGER,
  topicName TEXT);
CREATE TABLE app_paper_question (paperId INTEGER NOT NULL, questionId INTEGER NOT NULL);
CREATE TABLE app_paper (
  id INTEGER PRIMARY KEY, categoryId INTEGER NOT NULL, examId INTEGER, type INTEGER NOT NULL, name TEXT,
  remark TEXT, paperYear INTEGER, com INTEGER, total INTEGER NOT NULL DEFAULT 0, answerTime INTEGER,
  paperScore REAL, paperPassScore REAL, level INTEGER, status INTEGER NOT NULL DEFAULT 1, groupList TEXT);
CREATE TABLE app_chapter (
  id INTEGER PRIMARY KEY, categoryId INTEGER NOT NULL, name TEXT, parentId INTEGER NOT NULL DEFAULT 0,
  parentIds TEXT, sort INTEGER NOT NULL DEFAULT 0);
)SQL";
}

inline const char *indexes()
{
    return R"SQL(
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
)SQL";
}

} // namespace BankShape
