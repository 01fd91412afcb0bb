// Pre-exam mock papers of the local service.
//
//   GET  /api/qmr_secret_paper?categoryId=N   data: [paper maps]
//        status 1: current papers, 2: earlier papers; other statuses are hidden by the app.
//        The list of category 1011 also holds a paper whose questions the sample bank lacks,
//        one without name and level, and one malformed item (no "total", "status" as a word).
//
// Control (tests):
//   POST /__dev/secret/many {"current": N, "past": M}   every list answered until the reset
//        holds N more current and M more earlier papers after the usual ones, each with a long
//        name (ids from 500000): a list far longer than the app shows.
//
// Failures and other replies are scripted with /__dev/script.
#include "devservice.h"

namespace {

Json groups(const Json &list)
{
    return Json(list.dump());
}

Json group(const char *name, int qtype, int total, double score)
{
    return Json{{"groupName", name}, {"groupDesc", ""}, {"qtype", qtype}, {"questionTotal", total},
                {"questionScore", score}};
}

Json paper(qint64 id, qint64 categoryId, const char *name, int status, int level, int com, int total, double score,
           const Json &groupList)
{
    Json p{{"id", id},       {"categoryId", categoryId}, {"status", status}, {"com", com}, {"total", total},
           {"answerTime", 120}, {"paperScore", score}, {"groupList", groups(groupList)}};
    if (name)
        p["name"] = name;
    if (level > 0)
        p["level"] = level;
    return p;
}

Json papersOf(qint64 categoryId)
{
    const Json single = Json::array({group("一、单项选择题", 0, 20, 1)});
    const Json mixed = Json::array({group("一、单项选择题", 0, 20, 1), group("二、多项选择题", 1, 10, 2),
                                    group("三、案例分析题", 6, 1, 20)});
    Json list = Json::array();
    if (categoryId == 1011) {
        list.push_back(paper(10103, 1011, "2024年建筑工程管理与实务考前密卷（一）", 1, 2, 3120, 20, 20, single));
        // The sample bank holds no question of this paper.
        list.push_back(paper(10190, 1011, "2024年建筑工程管理与实务考前密卷（二）", 1, 4, 1875, 30, 40, single));
        list.push_back(paper(10101, 1011, "2023年建筑工程管理与实务考前密卷", 2, 3, 12836, 31, 60, mixed));
        list.push_back(paper(10102, 1011, nullptr, 2, 0, 0, 30, 40, single));
        list.push_back(Json{{"id", 10191}, {"name", "格式错误的密卷"}, {"status", "open"}});
        list.push_back(paper(10192, 1011, "未发布的密卷", 0, 3, 10, 20, 20, single));
        list.push_back(paper(10193, 1011, "已下架的密卷", 3, 3, 10, 20, 20, single));
    } else if (categoryId == 1021) {
        list.push_back(paper(20101, 1021, "2024年市政公用工程管理与实务考前密卷", 1, 3, 2210, 20, 20, single));
        list.push_back(paper(20102, 1021, "2023年市政公用工程管理与实务考前密卷", 2, 2, 5342, 20, 20, single));
    }
    return list;
}

// The extra papers of /__dev/secret/many.
void appendMany(Json &list, qint64 categoryId, const Json &many)
{
    const Json single = Json::array({group("一、单项选择题", 0, 20, 1)});
    const Json groupText = groups(single);
    qint64 id = 500000;
    for (int status : {1, 2}) {
        const char *key = status == 1 ? "current" : "past";
        const int n = many.is_object() && many.contains(key) && many[key].is_number_integer() ? many[key].get<int>() : 0;
        for (int i = 0; i < n; ++i, ++id) {
            const std::string name = "第" + std::to_string(i + 1) + "套考前密卷：建筑工程管理与实务高频考点冲刺与案例分析专项训练";
            list.push_back(Json{{"id", id}, {"categoryId", categoryId}, {"name", name}, {"status", status},
                                {"level", 1 + i % 5}, {"com", i}, {"total", 20}, {"answerTime", 120},
                                {"paperScore", 20}, {"groupList", groupText}});
        }
    }
}

static DevRouteRegistrar reg([](DevService &s) {
    s.onReset([](DevService &svc) { svc.state(QStringLiteral("secret")) = Json::object(); });
    s.control(QStringLiteral("POST"), QStringLiteral("secret/many"), [](const DevRequest &r, DevService &svc) {
        svc.state(QStringLiteral("secret"))["many"] = r.json.is_object() ? r.json : Json::object();
        return DevReply::ok(nullptr);
    });
    s.api("GET", "qmr_secret_paper", [](const DevRequest &r, DevService &svc) {
        const Json id = r.param("categoryId");
        bool ok = false;
        const qint64 categoryId = id.is_string() ? QString::fromStdString(id.get<std::string>()).toLongLong(&ok)
                                                 : (id.is_number_integer() ? (ok = true, id.get<qint64>()) : 0);
        if (!ok)
            return DevReply::error(1, QStringLiteral("categoryId 不能为空"));
        Json list = papersOf(categoryId);
        const Json &st = svc.state(QStringLiteral("secret"));
        if (st.is_object() && st.contains("many"))
            appendMany(list, categoryId, st["many"]);
        return DevReply::ok(std::move(list));
    });
});

} // namespace
