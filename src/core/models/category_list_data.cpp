/*
 * Converts a category, its paper layout and its question groups between the service's JSON and the
 * maps that views read. CategoryListData::fromJson drives the parse: it unpacks the layout from a
 * JSON text inside the record and hands it to PaperTypeData, which hands its group entries to
 * PaperGroupData. Strictness drops on the way down: title, id and name must have their types,
 * while layout and group numbers fall back to defaults. The serializers walk the same nesting and
 * turn the layout into text again.
 */
#include "core/models/category_list_data.h"

#include "core/models/model_parse.h"

using namespace modelparse;

PaperGroupData PaperGroupData::fromJson(const Json &map)
{
    PaperGroupData g;
    g.score = lenientReal(map, "questionScore", 0);
    // Parsed from the text form: 3 and "3" both give 3, but a float 3.0 has the form "3.0", which
    // is no integer text, and gives the default 0.
    g.qType = int(lenientInt(map, "qtype", 0));
    g.total = int(lenientInt(map, "questionTotal", 0));
    // A missing name becomes the text "null", and toMap later writes that text back, not a JSON
    // null.
    g.name = textForm(map, "groupName");
    g.desc = textForm(map, "groupDesc");
    return g;
}

Json PaperGroupData::toMap() const
{
    Json j = Json::object();
    j["questionScore"] = score;
    j["questionTotal"] = total;
    j["groupName"] = json::s(name);
    j["groupDesc"] = json::s(desc);
    j["qtype"] = qType;
    return j;
}

QVariantMap PaperGroupData::toVariantMap() const
{
    return {{QStringLiteral("score"), score},
            {QStringLiteral("qType"), qType},
            {QStringLiteral("total"), total},
            {QStringLiteral("name"), name},
            {QStringLiteral("desc"), desc}};
}

PaperTypeData PaperTypeData::fromJson(const Json &map)
{
    PaperTypeData p;
    p.score = lenientReal(map, "score", 0);
    p.choiceType = int(lenientInt(map, "choiceType", 0));
    p.choiceScore = lenientReal(map, "choiceScore", 0);
    // The default repeats the member's initializer, so a layout without this key equals a
    // default-built one here.
    p.answerTime = int(lenientInt(map, "answerTime", 30));
    p.total = int(lenientInt(map, "total", 0));
    // A missing or null "group" leaves the list empty, while one entry that is no object rejects
    // the whole layout.
    if (const Json *groups = value(map, "group")) {
        if (!groups->is_array())
            fail("group", "a list of objects");
        for (const auto &g : *groups) {
            if (!g.is_object())
                fail("group", "a list of objects");
            p.groupList.append(PaperGroupData::fromJson(g));
        }
    }
    return p;
}

Json PaperTypeData::toJson() const
{
    Json j = Json::object();
    j["score"] = score;
    j["choiceType"] = choiceType;
    j["choiceScore"] = choiceScore;
    j["answerTime"] = answerTime;
    j["total"] = total;
    Json groups = Json::array();
    for (const auto &g : groupList)
        groups.push_back(g.toMap());
    j["group"] = groups;
    return j;
}

QVariantMap PaperTypeData::toVariantMap() const
{
    QVariantList groups;
    for (const auto &g : groupList)
        groups.append(g.toVariantMap());
    return {{QStringLiteral("score"), score},
            {QStringLiteral("choiceType"), choiceType},
            {QStringLiteral("choiceScore"), choiceScore},
            {QStringLiteral("answerTime"), answerTime},
            {QStringLiteral("total"), total},
            {QStringLiteral("groupList"), groups}};
}

CategoryListData CategoryListData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("a category must be an object"));
    CategoryListData c;
    c.title = strictText(map, "title");
    c.id = strictInt(map, "id");
    c.name = strictText(map, "name");
    c.enableTopError = flag(map, "enable_top_error");
    c.enableZti = flag(map, "enable_zti");
    c.enableSecret = flag(map, "enable_secret");
    c.enableQuality = flag(map, "enable_quality");
    // Without a layout text an empty object is parsed, which yields the defaults (answerTime 30,
    // no groups). A layout given as a bare object instead of a text makes jsonText throw.
    const Json *layoutText = value(map, "questionType");
    Json layout = layoutText ? jsonText(*layoutText, "questionType") : Json::object();
    // A text such as "[1]" is valid JSON and passes jsonText, so the type needs its own check.
    if (!layout.is_object())
        fail("questionType", "the JSON text of an object");
    c.questionType = PaperTypeData::fromJson(layout);
    c.isPublic = flag(map, "is_public");
    return c;
}

Json CategoryListData::toJson() const
{
    Json j = Json::object();
    j["title"] = json::s(title);
    j["id"] = id;
    j["name"] = json::s(name);
    // Written as numbers because flag() accepts only the number 1; a JSON true would be read back
    // as false.
    j["enable_top_error"] = enableTopError ? 1 : 0;
    j["enable_zti"] = enableZti ? 1 : 0;
    j["enable_secret"] = enableSecret ? 1 : 0;
    j["enable_quality"] = enableQuality ? 1 : 0;
    j["questionType"] = questionType.toJson().dump();
    j["is_public"] = isPublic ? 1 : 0;
    return j;
}

QVariantMap CategoryListData::toVariantMap() const
{
    QVariantMap m{{QStringLiteral("id"), id},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("enableTopError"), enableTopError},
                  {QStringLiteral("enableZti"), enableZti},
                  {QStringLiteral("enableSecret"), enableSecret},
                  {QStringLiteral("enableQuality"), enableQuality},
                  {QStringLiteral("isPublic"), isPublic},
                  {QStringLiteral("questionType"), questionType.toVariantMap()}};
    // The key is left out until the totals are counted, so views can tell "not counted" from zero.
    if (belongTotals) {
        QVariantMap totals;
        for (const auto &[belong, n] : *belongTotals)
            totals.insert(QString::number(belong), n);
        m.insert(QStringLiteral("belongTotals"), totals);
    }
    return m;
}

qint64 CategoryListData::belongTotal(std::initializer_list<int> belongs) const
{
    if (!belongTotals)
        return 0;
    // A belong value without an entry adds nothing, and one listed twice is added twice. With
    // totals {0: 5, 2: 7}, asking for {0, 2, 3} gives 12.
    qint64 sum = 0;
    for (int b : belongs) {
        auto it = belongTotals->find(b);
        if (it != belongTotals->end())
            sum += it->second;
    }
    return sum;
}
