/*
 * Parses the user profile and hands its three kept fields to views; the remaining fields are
 * checked and dropped.
 */
#include "core/models/user_info_data.h"

#include "core/models/model_parse.h"

using namespace modelparse;

UserInfoData UserInfoData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("the profile must be an object"));
    UserInfoData u;
    // Accepts 42 or "42", but neither 42.0 nor "42.0".
    u.userId = decimalInt(map, "userId");
    u.avatar = strictText(map, "avatar");
    u.examId = decimalInt(map, "examId");
    // The profile must be whole even where its values are not kept.
    strictText(map, "nickname");
    strictText(map, "examTitle");
    const Json *catIds = value(map, "catIds");
    // strictIntList needs a value to look at, so absence must be caught first. An empty list
    // passes.
    if (!catIds)
        fail("catIds", "a list of integers");
    strictIntList(*catIds, "catIds");
    // These may be missing or null, but when present they must be decimal integers.
    for (const char *key : {"sex", "degree"}) {
        if (value(map, key))
            decimalInt(map, key);
    }
    strictOptText(map, "birthday");
    strictOptText(map, "major");
    return u;
}

QVariantMap UserInfoData::toVariantMap() const
{
    return {{QStringLiteral("userId"), userId}, {QStringLiteral("avatar"), avatar}, {QStringLiteral("examId"), examId}};
}
