#pragma once
// The reply map: every service reply and every snapshot query answers {code, msg, data}.
#include "core/json.h"

#include <QString>

struct Reply
{
    int code = 0;
    QString msg;
    Json data;            // null when the reply has no "data"
    bool hasData = false;
    Json raw;             // the body as the service sent it, without "data" for the own service
                          // (whole for the partner service; null for replies made locally)

    bool ok() const { return code == 0; }

    static Reply success(Json data = nullptr, QString msg = QStringLiteral("ok"))
    {
        Reply r;
        r.msg = std::move(msg);
        r.hasData = !data.is_null();
        r.data = std::move(data);
        return r;
    }
    static Reply failure(int code, QString msg)
    {
        Reply r;
        r.code = code;
        r.msg = std::move(msg);
        return r;
    }

    Json toJson() const
    {
        Json j = Json::object();
        j["code"] = code;
        j["msg"] = json::s(msg);
        if (hasData)
            j["data"] = data;
        return j;
    }
};
