#pragma once
// The signed-in user, from the "userInfo" map of the profile reply.
#include "core/json.h"

#include <QString>
#include <QVariantMap>

struct UserInfoData
{
    qint64 userId = 0;   // names the per-user files and preference keys
    QString avatar;      // address of the user's picture
    qint64 examId = 0;   // the user's current exam

    // Throws ModelError when the profile breaks its rules (see the .cpp).
    static UserInfoData fromJson(const Json &map);
    QVariantMap toVariantMap() const;
    bool operator==(const UserInfoData &) const = default;
};
