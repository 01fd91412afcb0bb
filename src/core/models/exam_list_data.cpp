/*
 * Parses exam types and exams, and prepares an exam for views. Each entry of "cats" goes through
 * CategoryListData::fromJson, whose ModelError is not caught here, so one broken category rejects
 * the whole exam.
 */
#include "core/models/exam_list_data.h"

#include "core/models/model_parse.h"

using namespace modelparse;

ExamTypeData ExamTypeData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("an exam type must be an object"));
    ExamTypeData t;
    t.id = strictInt(map, "id");
    // Called only for its check: the text is dropped, but a missing or mistyped one still throws.
    strictText(map, "title");
    strictText(map, "icon");
    t.sort = strictInt(map, "sort");
    return t;
}

ExamListData ExamListData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("an exam must be an object"));
    ExamListData e;
    if (const Json *times = value(map, "examTime")) {
        if (!times->is_array())
            fail("examTime", "a list");
        // Dates take their text form, so a null entry becomes the text "null" instead of failing
        // the exam.
        for (const auto &t : *times)
            e.examTime.append(textForm(&t));
    }
    if (const Json *cats = value(map, "cats")) {
        if (!cats->is_array())
            fail("cats", "a list");
        for (const auto &c : *cats)
            e.cats.append(CategoryListData::fromJson(c));
    }
    // Only the list itself is checked; its elements may have any type.
    if (const Json *tags = value(map, "tagList"); tags && !tags->is_array())
        fail("tagList", "a list");
    e.title = strictText(map, "title");
    strictText(map, "tags");
    e.catName = strictOptText(map, "catName");
    strictText(map, "summary");
    e.id = strictInt(map, "id");
    e.sort = strictInt(map, "sort");
    strictInt(map, "examId");
    // May be absent, but a present value that is no integer still throws.
    strictOptInt(map, "type");
    return e;
}

QVariantMap ExamListData::toVariantMap() const
{
    QVariantList categories;
    for (const auto &c : cats)
        categories.append(c.toVariantMap());
    // An absent catName gives an invalid QVariant, so the key itself is present in the map either
    // way.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("sort"), sort},
            {QStringLiteral("catName"), catName ? QVariant(*catName) : QVariant()},
            {QStringLiteral("examTime"), examTime},
            {QStringLiteral("cats"), categories}};
}
