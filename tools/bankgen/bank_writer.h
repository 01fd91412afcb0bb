#pragma once
// Writes question-bank files: the six tables the application reads, from a readable JSON source
// (samples/exam_<id>.json) or as a large synthetic bank for benchmarks.
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

namespace bankgen {

// Where made questions come from (sample_content.h); without it a source's "extend" blocks add
// nothing and patterned questions keep their pattern's texts.
struct SampleMaterial
{
    // (pool, section -> chapter ids) -> questions in the source's JSON form
    std::function<nlohmann::ordered_json(const QString &, const QHash<QString, QList<std::int64_t>> &)> made;
    // (chapter name, type, index, question) -> whether the question's texts were replaced
    std::function<bool(const QString &, int, int, nlohmann::ordered_json &)> patternText;
};

// Writes the bank of one exam source to path (replacing it). Like the service's banks, it
// holds "题型介绍" headings (type -1): one opening each section of a paper that holds questions
// (belong 1, linked to the paper) and one filed under the first leaf of every top-level
// chapter (belong 0). Throws std::runtime_error on a source that names an unknown chapter,
// paper or question key.
void writeSampleBank(const nlohmann::ordered_json &source, const QString &path, const SampleMaterial &material = {});

// A synthetic bank: one exam (900), categories 9001 (the bulk) and 9002, 30 leaf chapters of
// about questions/30 questions each, four options per question, 30 past papers.
void writeLargeBank(const QString &path, int questions);

} // namespace bankgen
