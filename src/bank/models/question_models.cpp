/*
 * Converts questions, options and paper groups between JSON maps and their value types. Each
 * reader first insists on a map, then takes the fields through the bankjson readers, so a bad
 * field in a nested option or child question throws out of the whole read. toJson mirrors fromJson
 * key by key and recurses into options and children in the same way. The paper readers keep far
 * less: a group's type and total, and question ids.
 */
#include "bank/models/question_models.h"

#include <climits>

using namespace bankjson;

namespace {
template <typename T>
void put(Json &j, const char *key, const std::optional<T> &v)
{
    // An absent value is written as null, not left out, so the key set stays fixed; optInt and
    // optText read null back as none.
    if (!v)
        j[key] = nullptr;
    else if constexpr (std::is_same_v<T, QString>)
        j[key] = json::s(*v);
    else
        j[key] = *v;
}

// BankText is no std::optional, so the template above cannot take it. Reading *v is what triggers
// decoding and any pending preparation, so the JSON holds the prepared text.
void put(Json &j, const char *key, const BankText &v)
{
    if (!v)
        j[key] = nullptr;
    else
        j[key] = json::s(*v);
}

std::optional<int> optSmall(const Json &map, const char *key)
{
    auto v = optInt(map, key);
    if (!v)
        return std::nullopt;
    // 2147483648 is a valid qint64 but would not survive the cast to int, so it throws here.
    if (*v < INT_MIN || *v > INT_MAX)
        fail(key, "integer out of range");
    return int(*v);
}
} // namespace

QuestionOptionData QuestionOptionData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw BankModelError("option: expected a map");
    QuestionOptionData o;
    o.seq = optText(map, "seq");
    o.id = optInt(map, "id");
    o.content = optText(map, "content");
    o.topicId = optInt(map, "topicId");
    return o;
}

Json QuestionOptionData::toJson() const
{
    Json j = Json::object();
    put(j, "seq", seq);
    put(j, "id", id);
    put(j, "content", content);
    put(j, "topicId", topicId);
    return j;
}

QList<qint64> QuestionListData::topLevelPath()
{
    // QList shares its data between copies, so default paths cost no allocation until one is
    // changed.
    static const QList<qint64> path{0};
    return path;
}

QuestionListData QuestionListData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw BankModelError("question: expected a map");
    QuestionListData q;
    // The names cross over: "questionId" fills id, which equality and hashing use, and "id" fills
    // dataId. In fromPaper "id" is the question id instead.
    q.id = optInt(map, "questionId");
    q.dataId = optInt(map, "id");
    q.topicId = optInt(map, "topicId");
    q.parentId = optInt(map, "parentId");
    q.categoryId = optInt(map, "categoryId");
    q.level = optSmall(map, "level");
    q.analysisText = optText(map, "analysisText");
    q.answerOption = optText(map, "answerOption");
    q.topicName = optText(map, "topicName");
    q.com = optInt(map, "com");
    q.success = optInt(map, "success");
    q.belong = optSmall(map, "belong");
    q.sort = optInt(map, "sort");
    q.paperId = optInt(map, "paperId");
    q.paperName = optText(map, "paperName");
    q.chapterId = optInt(map, "chapterId");
    q.chapterName = optText(map, "chapterName");
    q.score = textReal(map, "score");
    // A missing path is read as {0}, the same value as topLevelPath().
    q.chapterPath = textIntList(map, "chapterPath");
    q.type = optSmall(map, "type");
    q.content = optText(map, "content");
    checkText(map, "videoUrl");
    if (const Json *opts = json::find(map, "optionList"); opts && opts->is_array()) {
        q.optionList.reserve(qsizetype(opts->size()));
        for (const Json &o : *opts)
            q.optionList.append(QuestionOptionData::fromJson(o));
    }
    // Children are read by this same function, to any depth. A value that is not an array is
    // ignored and leaves the list empty, as for optionList.
    if (const Json *subs = json::find(map, "subList"); subs && subs->is_array()) {
        q.subList.reserve(qsizetype(subs->size()));
        for (const Json &s : *subs)
            q.subList.append(QuestionListData::fromJson(s));
    }
    return q;
}

QuestionListData QuestionListData::fromPaper(const Json &map)
{
    if (!map.is_object())
        throw BankModelError("paper question: expected a map");
    QuestionListData q;
    q.id = optInt(map, "id");
    return q;
}

Json QuestionListData::toJson() const
{
    // The fields set while a run is shown (index, hasResult, statistic and so on) are not written.
    Json j = Json::object();
    put(j, "questionId", id);
    put(j, "id", dataId);
    put(j, "topicId", topicId);
    put(j, "parentId", parentId);
    put(j, "categoryId", categoryId);
    put(j, "level", level);
    put(j, "analysisText", analysisText);
    put(j, "answerOption", answerOption);
    put(j, "topicName", topicName);
    put(j, "com", com);
    put(j, "success", success);
    put(j, "belong", belong);
    put(j, "sort", sort);
    put(j, "paperId", paperId);
    put(j, "paperName", paperName);
    put(j, "chapterId", chapterId);
    put(j, "chapterName", chapterName);
    j["score"] = score;
    QStringList path;
    for (qint64 p : chapterPath)
        path << QString::number(p);
    // {12, 0, 15} becomes "12,0,15", the form textIntList splits again.
    j["chapterPath"] = json::s(path.join(u','));
    put(j, "type", type);
    put(j, "content", content);
    Json opts = Json::array();
    for (const auto &o : optionList)
        opts.push_back(o.toJson());
    j["optionList"] = std::move(opts);
    Json subs = Json::array();
    for (const auto &s : subList)
        subs.push_back(s.toJson());
    j["subList"] = std::move(subs);
    return j;
}

QuestionGroupData QuestionGroupData::fromPaper(const Json &map)
{
    if (!map.is_object())
        throw BankModelError("paper group: expected a map");
    QuestionGroupData g;
    // A missing qtype becomes 0, which is also QuestionType::Single.
    g.qtype = optSmall(map, "qtype").value_or(0);
    g.questionTotal = optSmall(map, "questionTotal");
    checkText(map, "groupName");
    checkText(map, "groupDesc");
    // The score is checked and then dropped. textReal accepts a missing or null value as 0, so
    // both cases need a test of their own here; a text such as "2.5" passes.
    const Json *score = json::find(map, "questionScore");
    if (!score)
        fail("questionScore", "required number missing");
    (void)textReal(map, "questionScore");
    if (score->is_null())
        fail("questionScore", "expected a number");
    if (const Json *list = json::find(map, "questionList"); list && !list->is_null()) {
        // Stricter than the lists in QuestionListData::fromJson: missing or null leaves the group
        // empty, but any other value that is not an array throws.
        if (!list->is_array())
            fail("questionList", "expected a list");
        for (const Json &q : *list)
            g.questionList.append(QuestionListData::fromPaper(q));
    }
    return g;
}
