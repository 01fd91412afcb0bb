#pragma once
// Writes question-bank files: the six tables the application reads, from a readable JSON source
// (samples/exam_<id>.json) or as a large synthetic bank for benchmarks.
#include <QString>
#include <nlohmann/json.hpp>

namespace bankgen {

// Writes the bank of one exam source to path (replacing it). Throws std::runtime_error on a
// source that names an unknown chapter, paper or question key.
void writeSampleBank(const nlohmann::ordered_json &source, const QString &path);

// A synthetic bank: one exam (900), categories 9001 (the bulk) and 9002, 30 leaf chapters of
// about questions/30 questions each, four options per question, 30 past papers.
void writeLargeBank(const QString &path, int questions);

} // namespace bankgen
