/*
 * Converts the three settings structs to JSON objects and back. Daily and chapter settings are
 * read strictly, with a missing required key raising ModelError, while the app setting fills
 * missing keys with defaults. Each reader fills a local object and returns it at the end, so an
 * exception leaves the caller's old value as it was. The clone() methods go through toMap() and
 * fromJson(), so a new field must be added to both or it is lost in the copy.
 */
#include "core/models/model_parse.h"
#include "core/settings/app_setting.h"
#include "core/settings/chapter_setting.h"
#include "core/settings/daily_setting.h"

using namespace modelparse;

DailySetting DailySetting::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("the daily setting must be an object"));
    DailySetting d;
    d.number = int(strictInt(map, "number"));
    d.pushAt = strictText(map, "pushAt");
    d.calendarEnable = strictBool(map, "calendarEnable");
    d.getType = int(strictInt(map, "getType"));
    return d;
}

Json DailySetting::toMap() const
{
    Json j = Json::object();
    j["number"] = number;
    j["pushAt"] = json::s(pushAt);
    j["calendarEnable"] = calendarEnable;
    j["getType"] = getType;
    return j;
}

namespace {
// The default stands in for a missing key only; a value that is present but not a boolean is an
// error.
bool optBool(const Json &map, const char *key, bool def)
{
    const Json *v = value(map, key);
    if (!v)
        return def;
    if (!v->is_boolean())
        fail(key, "a boolean");
    return v->get<bool>();
}
int optInt(const Json &map, const char *key, int def)
{
    auto v = strictOptInt(map, key);
    return v ? int(*v) : def;
}
} // namespace

AppSetting AppSetting::fromMap(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("the app setting must be an object"));
    AppSetting a;
    a.errorHaptic = optBool(map, "errorHaptic", false);
    a.errorNext = optBool(map, "errorNext", false);
    a.successRemove = optBool(map, "successRemove", false);
    a.successRemoveNum = optInt(map, "successRemoveNum", 1);
    // Differs from the member's initial value: reading {} gives successNext false, while a
    // default-constructed AppSetting has true.
    a.successNext = optBool(map, "successNext", false);
    a.fontScale = optInt(map, "fontScale", 1);
    const Json *theme = value(map, "questionTheme");
    // Unlike the other fields, a theme of the wrong type does not throw. A number here ends as
    // Light, just as an unknown text does.
    QString t = theme && theme->is_string() ? json::q(theme->get<std::string>()) : QString();
    a.questionTheme = t == QLatin1String("system") ? Theme::System
                      : t == QLatin1String("dark") ? Theme::Dark
                                                   : Theme::Light;
    return a;
}

QString AppSetting::themeText(Theme t)
{
    switch (t) {
    case Theme::System: return QStringLiteral("system");
    case Theme::Dark: return QStringLiteral("dark");
    // Light shares the return below, which also gives the function a value after the switch.
    case Theme::Light: break;
    }
    return QStringLiteral("light");
}

Json AppSetting::toMap() const
{
    Json j = Json::object();
    j["errorHaptic"] = errorHaptic;
    j["errorNext"] = errorNext;
    j["successRemove"] = successRemove;
    j["successRemoveNum"] = successRemoveNum;
    j["successNext"] = successNext;
    j["fontScale"] = fontScale;
    j["questionTheme"] = json::s(themeText(questionTheme));
    return j;
}

ChapterSetting ChapterSetting::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("a chapter setting must be an object"));
    ChapterSetting c;
    c.topicSort = strictBool(map, "topicSort");
    c.getType = int(strictInt(map, "getType"));
    // Without the key the list stays empty, which stands for all question types.
    if (const Json *types = value(map, "typeList")) {
        if (!types->is_array())
            fail("typeList", "a list");
        for (const auto &e : *types) {
            // Integers and texts both pass through their text form, so 3 and "3" each give 3.
            // Other elements, such as true or 2.5, fail the whole setting instead of being
            // skipped.
            auto n = (e.is_string() || isInteger(e)) ? parseInt(textForm(&e)) : std::nullopt;
            if (!n)
                fail("typeList", "a list of integers");
            c.typeList.append(int(*n));
        }
    }
    return c;
}

Json ChapterSetting::toMap() const
{
    Json j = Json::object();
    j["topicSort"] = topicSort;
    j["getType"] = getType;
    // An empty list is still written, as [].
    Json types = Json::array();
    for (int t : typeList)
        types.push_back(t);
    j["typeList"] = types;
    return j;
}
