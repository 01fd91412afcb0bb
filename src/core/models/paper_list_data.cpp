/*
 * Parses a paper record and prepares it for views. Most fields are optional but strictly typed, so
 * a missing value stays distinct from zero, while total and status must be present. The question
 * groups arrive as JSON text and reuse PaperGroupData's lenient parsing. Some fields are only
 * validated, so a bad value there fails the load although nothing of it is stored.
 */
#include "core/models/paper_list_data.h"

#include "core/models/model_parse.h"

#include <QVariant>

using namespace modelparse;

PaperListData PaperListData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("a paper must be an object"));
    PaperListData p;
    p.name = strictOptText(map, "name");
    p.remark = strictOptText(map, "remark");
    p.id = strictOptInt(map, "id");
    p.com = strictOptInt(map, "com");
    p.total = strictInt(map, "total");
    p.paperYear = strictOptInt(map, "paperYear");
    p.categoryId = strictOptInt(map, "categoryId");
    p.examId = strictOptInt(map, "examId");
    p.answerTime = strictOptInt(map, "answerTime");
    if (const Json *score = value(map, "paperScore")) {
        // Both 99.5 and "99.5" give 99.5; booleans and nested values are refused. A missing score
        // leaves paperScore at 0.
        auto d = parseReal(textForm(score));
        if (!d || score->is_boolean() || score->is_structured())
            fail("paperScore", "a number or a number text");
        p.paperScore = *d;
    }
    p.level = strictOptInt(map, "level");
    p.status = strictInt(map, "status");
    if (const Json *groups = value(map, "groupList")) {
        // The text holds the list directly, unlike a category's layout, where the groups sit under
        // "group" in an object.
        Json list = jsonText(*groups, "groupList");
        if (!list.is_array())
            fail("groupList", "the JSON text of a list of objects");
        for (const auto &g : list) {
            if (!g.is_object())
                fail("groupList", "the JSON text of a list of objects");
            p.groupList.append(PaperGroupData::fromJson(g));
        }
    }
    // Checked although not kept.
    if (const Json *pass = value(map, "paperPassScore")) {
        if (!parseReal(textForm(pass)) || pass->is_boolean() || pass->is_structured())
            fail("paperPassScore", "a number or a number text");
    }
    if (const Json *count = value(map, "registerCount")) {
        // The integer text rule also applies to numbers: 12 and "12" pass, 12.0 does not.
        if (!parseInt(textForm(count)))
            fail("registerCount", "an integer or an integer text");
    }
    if (const Json *ids = value(map, "questionIds"))
        strictIntList(*ids, "questionIds");
    // doneCount and lastScore are not read from the record, so they leave here as 0 and empty.
    return p;
}

QVariantMap PaperListData::toVariantMap() const
{
    // An empty optional becomes an invalid QVariant, so views find each key and can still tell a
    // missing year from year 0. The generic parameter lets one lambda serve the text, integer and
    // real fields.
    auto opt = [](const auto &o) { return o ? QVariant::fromValue(*o) : QVariant(); };
    QVariantList groups;
    for (const auto &g : groupList)
        groups.append(g.toVariantMap());
    return {{QStringLiteral("name"), opt(name)},
            {QStringLiteral("remark"), opt(remark)},
            {QStringLiteral("id"), opt(id)},
            {QStringLiteral("com"), opt(com)},
            {QStringLiteral("total"), total},
            {QStringLiteral("doneCount"), doneCount},
            {QStringLiteral("paperYear"), opt(paperYear)},
            {QStringLiteral("categoryId"), opt(categoryId)},
            {QStringLiteral("examId"), opt(examId)},
            {QStringLiteral("answerTime"), opt(answerTime)},
            {QStringLiteral("paperScore"), paperScore},
            {QStringLiteral("lastScore"), opt(lastScore)},
            {QStringLiteral("level"), opt(level)},
            {QStringLiteral("status"), status},
            {QStringLiteral("groupList"), groups}};
}
