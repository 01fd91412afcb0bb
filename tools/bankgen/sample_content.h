#pragma once
// Made questions of the sample banks: construction-exam material written as facts, worked
// calculations with their own numbers, pictures and tables, in the samples' JSON question form
// ("type", "chapter", "point", "content", "options", "answer", "analysis", "children").
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace bankgen {

// The questions of one subject: pool names the material ("law", "management", "economics",
// "building", "municipal"); chapters maps the pool's section keys to the category's chapter
// ids, taken in turn (a section without a chapter is left out).
nlohmann::ordered_json madeQuestions(const QString &pool, const QHash<QString, QList<std::int64_t>> &chapters);

// Texts for the patterned practice questions of a written chapter, chosen by the chapter's name:
// sets q's "content", "options", "analysis" and "point" (and children's texts) for the given
// type, keeping the pattern's answer letters. False when there is no material for the chapter.
bool patternText(const QString &chapterName, int type, int i, nlohmann::ordered_json &q);

} // namespace bankgen
