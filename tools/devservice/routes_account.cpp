// Profile, exams, feedback and comments of the local service, and the partner exam calendar.
//
//   GET  /api/qmr_info_v4             (token) data: {"userInfo": profile}
//   GET  /api/qmr_exam_type           data: [{"id","title","icon","sort"}]
//   GET  /api/qmr_exam_list_v2        (token) data: {"currList": the user's exams, "expandList": the others}
//   POST /api/qmr_save_exam/v2        (token) {"examId", "catIds": "1011,1012"}: the user's exam
//   POST /api/qmr_feedback            {"contact","bundleId","message","version","platform","type","images"}
//   POST /api/qmr_com_v2              (token) {"belongValue","message","belong","parentId","ip"}: data = the comment
//   POST /api/qmr_com_v2_delete       (token) {"commentId"}: only the author's own comment
//   GET  /partner/examKeeper/getExamKeeperBySecondCategoryAndAreaName
//        ?secondCategoryId=&areaName=...  {"status":{"code":0},"data":{"eKTimeList":[{"type":"5","startTime":ms}]}}
//
// Control (tests):
//   POST /__dev/login            {"userId": N}  -> {"token", "userId"} (also as data)
//   POST /__dev/account/user     {"userId", "examId"?, "exams"?: [ids], "profile"?: {...} | null}
//        sets a user's exam and list of exams; "profile" replaces keys of the profile answered
//        (null: the reply carries no "userInfo")
//   POST /__dev/account/calendar {"examId", "reply": <whole partner body>}  scripts the calendar of an exam
//   GET  /__dev/account/state    {"users", "feedback": [bodies], "comments": [...]}
//
// Exam dates are computed from today so the countdown always has something to show.
#include "devservice.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QDateTime>
#include <QStringList>

namespace {

// Must be the id of an exam in allExams(): user() takes a new user's subjects from it, and an
// unknown id would leave them with none.
constexpr qint64 kDefaultExam = 101;

// Adds up the groups' question counts for "total", while the score is passed in and not checked
// against the groups. Whoever changes a group must keep the two in step by hand.
Json layout(int score, int minutes, const Json &groups)
{
    int total = 0;
    for (const auto &g : groups)
        total += g.value("questionTotal", 0);
    return Json{{"score", score}, {"choiceType", 1}, {"choiceScore", 0.5}, {"answerTime", minutes},
                {"total", total}, {"group", groups}};
}

// The score per question is a double, so a 1 passed in is written to the JSON as 1.0.
Json group(const char *name, int qtype, int count, double each, const char *desc)
{
    return Json{{"groupName", name}, {"groupDesc", desc}, {"qtype", qtype}, {"questionTotal", count},
                {"questionScore", each}};
}

// Builds one subject of an exam. The switches go out as 0 or 1, not as true or false, and user()
// relies on that when it compares is_public with 1. The paper layout is put in "questionType" as a
// JSON text inside the JSON, so a client has to parse that value a second time.
Json category(qint64 id, const char *title, const char *name, bool isPublic, bool topError, bool zti, bool secret,
              bool quality, const Json &paperLayout)
{
    return Json{{"title", title},
                {"id", id},
                {"name", name},
                {"enable_top_error", topError ? 1 : 0},
                {"enable_zti", zti ? 1 : 0},
                {"enable_secret", secret ? 1 : 0},
                {"enable_quality", quality ? 1 : 0},
                {"enable_expand", 0},
                {"enable_video_note", 0},
                {"is_public", isPublic ? 1 : 0},
                {"questionType", paperLayout.dump()}};
}

// Counts from devNow(), so --now fixes these dates as well: with 2026-03-02, day(45) is
// "2026-04-16". A negative offset gives a past date.
QString day(int offset) { return devNow().date().addDays(offset).toString(Qt::ISODate); }

// The id goes out twice, as "id" and as "examId". The dates are texts in the order given, and the
// calendar endpoint takes the first one as the start of the exam.
Json exam(qint64 id, int sort, const char *title, const char *catName, const QStringList &dates, const Json &cats)
{
    Json times = Json::array();
    for (const auto &d : dates)
        times.push_back(d.toStdString());
    Json e{{"title", title}, {"id", id}, {"sort", sort}, {"tags", "热门"}, {"summary", std::string(title) + "考试题库"},
           {"examId", id}, {"type", 1}, {"examTime", times}, {"tagList", Json::array()}, {"cats", cats}};
    // Without a category name the key is left out altogether, not sent as null.
    if (catName)
        e["catName"] = catName;
    return e;
}

// Every exam on offer, in the service's order.
Json allExams()
{
    // 60 questions of 1 point and 20 of 2 points make the 100 points; "total" becomes 80.
    Json practice = layout(100, 150, Json::array({group("单项选择题", 0, 60, 1, "每题1分，只有1个最符合题意"),
                                                  group("多项选择题", 1, 20, 2, "每题2分，错选不得分，少选每个选项得0.5分")}));
    // 20 × 1 + 10 × 2 + 5 × 24 = 160 points over 35 questions; 24 is the average that makes the
    // case questions fit the sum.
    Json withCases = layout(160, 240, Json::array({group("单项选择题", 0, 20, 1, "每题1分"),
                                                   group("多项选择题", 1, 10, 2, "每题2分"),
                                                   group("案例分析题", 6, 5, 24, "共5题，每题20至30分")}));
    // 70 + 30 questions of 1 point each make 100 points.
    Json single = layout(100, 120, Json::array({group("单项选择题", 0, 70, 1, "每题1分"),
                                                group("判断题", 3, 30, 1, "每题1分")}));
    Json list = Json::array();
    list.push_back(exam(101, 1, "一级建造师（建筑工程）", "建造师", {day(45), day(46)},
                        Json::array({category(1011, "建筑工程管理与实务", "实务", true, true, true, true, true, withCases),
                                     category(1012, "建设工程法规及相关知识", "法规", true, true, true, false, true, practice),
                                     category(1013, "建设工程经济", "经济", false, true, false, false, true, practice),
                                     category(1014, "建设工程项目管理", "管理", false, false, false, false, false, practice)})));
    // The one exam whose dates have passed, about 300 days ago, so a client can be seen dealing
    // with a finished exam.
    list.push_back(exam(102, 2, "二级建造师（市政公用工程）", "建造师", {day(-300), day(-299)},
                        Json::array({category(1021, "市政公用工程管理与实务", "实务", false, true, true, true, true, withCases),
                                     category(1022, "建设工程施工管理", "管理", false, true, true, false, false, practice),
                                     category(1023, "建设工程法规及相关知识", "法规", false, false, false, false, false, practice)})));
    list.push_back(exam(103, 3, "一级建造师（机电工程）", "建造师", {day(45), day(46)},
                        Json::array({category(1031, "机电工程管理与实务", "实务", true, true, true, false, false, withCases),
                                     category(1032, "建设工程经济", "经济", true, false, false, false, false, practice)})));
    list.push_back(exam(201, 1, "一级造价工程师（土木建筑）", "造价工程师", {day(80), day(81)},
                        Json::array({category(2011, "建设工程计价", "计价", false, true, true, false, false, practice),
                                     category(2012, "建设工程造价管理", "管理", false, true, false, false, false, practice),
                                     category(2013, "建设工程技术与计量（土木建筑）", "计量", false, false, false, false, false, practice),
                                     category(2014, "建设工程造价案例分析", "案例", false, false, false, false, false, withCases)})));
    list.push_back(exam(202, 2, "二级造价工程师", "造价工程师", {day(120)},
                        Json::array({category(2021, "建设工程造价管理基础知识", "基础", true, false, false, false, false, practice),
                                     category(2022, "建设工程计量与计价实务", "实务", true, false, false, false, false, withCases)})));
    list.push_back(exam(301, 1, "监理工程师（土木建筑）", "监理工程师", {day(30), day(31)},
                        Json::array({category(3011, "建设工程监理基本理论和相关法规", "理论", false, true, true, false, false, practice),
                                     category(3012, "建设工程合同管理", "合同", false, false, true, false, false, practice),
                                     category(3013, "建设工程目标控制", "控制", false, false, false, false, false, practice)})));
    list.push_back(exam(401, 1, "中级注册安全工程师（建筑施工安全）", "安全工程师", {day(60), day(61)},
                        Json::array({category(4011, "安全生产法律法规", "法规", true, false, false, false, false, single),
                                     category(4012, "安全生产管理", "管理", true, false, false, false, false, single),
                                     category(4013, "建筑施工安全生产专业实务", "实务", false, false, false, false, false, withCases)})));
    // The one exam with neither a category name nor dates: "catName" is missing and "examTime" is
    // an empty array, and its calendar stays empty too.
    list.push_back(exam(901, 9, "建筑施工特种作业人员", nullptr, {},
                        Json::array({category(9011, "安全技术理论", "理论", false, false, false, false, false, single)})));
    return list;
}

// Builds the whole list anew on each call and returns a copy, so changing the result changes
// nothing else. An unknown id gives a JSON null, which callers test with is_null().
Json findExam(qint64 id)
{
    for (const auto &e : allExams())
        if (e.value("id", qint64(0)) == id)
            return e;
    return nullptr;
}

// Returns the area's state and builds it on first use. The reset hook stores null, which fails the
// is_object() test, so the next call starts again with no users, feedback, comments or scripted
// calendars, and with comment ids from 5001.
Json &accountState(DevService &s)
{
    Json &st = s.state(QStringLiteral("account"));
    if (!st.is_object() || !st.contains("users")) {
        st = Json{{"users", Json::object()}, {"feedback", Json::array()}, {"comments", Json::array()},
                  {"calendar", Json::object()}, {"nextCommentId", 5001}};
    }
    return st;
}

// Returns the stored record of a user and creates it on first sight, so there is no unknown user
// here. Writing through the reference changes the state. Don't hold it across a call for another
// user: ordered_json keeps object entries in a vector, and adding one can move the others.
Json &user(DevService &s, qint64 userId)
{
    Json &users = accountState(s)["users"];
    // JSON object keys are texts, so the id 10001 is stored under "10001".
    std::string key = std::to_string(userId);
    if (!users.contains(key)) {
        Json first = findExam(kDefaultExam);
        Json catIds = Json::array();
        // A new user starts with the public subjects only; for exam 101 these are 1011 and 1012.
        for (const auto &c : first["cats"])
            if (c.value("is_public", 0) == 1)
                catIds.push_back(c["id"]);
        users[key] = Json{{"examId", kDefaultExam}, {"exams", Json::array({kDefaultExam})}, {"catIds", catIds},
                          {"profile", Json::object()}};
    }
    return users[key];
}

// Accepts a JSON whole number or a text holding one, since form and query values arrive as texts.
// A missing key, a fraction such as 3.5 or a text such as "12a" gives the fallback, so a caller
// can't tell a bad value from an absent one.
qint64 intParam(const DevRequest &r, const char *key, qint64 fallback = 0)
{
    Json v = r.param(key);
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        if (ok)
            return n;
    }
    return fallback;
}

QString nowText() { return devNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

} // namespace

// The default avatar the profiles point at: a plain head-and-shoulders figure.
static QByteArray avatarPng()
{
    QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xEF, 0xF4, 0xFF));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x13, 0x78, 0xFF));
    p.drawEllipse(QRectF(30, 16, 36, 36));
    // The ellipse reaches down to 118 in a picture 96 high; the edge cuts it off, and what is left
    // looks like shoulders.
    p.drawEllipse(QRectF(14, 58, 68, 60));
    // Painting has to be finished before the image is saved.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Constructed before main() and only stores the installer; the routes come into being when
// DevService::setup() calls it.
static DevRouteRegistrar reg([](DevService &s) {
    // Null makes accountState() build a fresh state on next use. Sign-in tokens are kept
    // elsewhere, so this hook leaves them valid; a signed-in user simply gets a new default
    // record.
    s.onReset([](DevService &svc) { svc.state(QStringLiteral("account")) = nullptr; });

    s.absolute(QStringLiteral("GET"), QStringLiteral("/data/image/2022/09/29/man.png"), [](const DevRequest &, DevService &) {
        // Drawn at the first request and then reused for later ones.
        static const QByteArray png = avatarPng();
        return DevReply::raw(png, "image/png");
    });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_info_v4"), [](const DevRequest &r, DevService &svc) {
        qint64 userId = 0;
        // The pattern of the endpoints that need a user: a value means the request was refused and
        // is the finished reply; otherwise userId has been set.
        if (auto denied = svc.requireUser(r, &userId))
            return *denied;
        Json &u = user(svc, userId);
        const Json &overrides = u["profile"];
        // Set through the control endpoint with "profile": null; the reply then reports success
        // with an empty data object.
        if (overrides.is_null())
            return DevReply::ok(Json::object());
        // The control endpoint stores exam ids without looking them up, so the exam may be
        // unknown; the title is then an empty text.
        Json current = findExam(u["examId"].get<qint64>());
        Json profile{{"userId", userId},
                     {"nickname", "考生" + std::to_string(userId)},
                     {"avatar", svc.baseUrl().toStdString() + "/data/image/2022/09/29/man.png"},
                     {"examId", u["examId"]},
                     {"examTitle", current.is_null() ? "" : current["title"]},
                     {"catIds", u["catIds"]},
                     {"sex", "1"},
                     {"degree", nullptr},
                     {"birthday", "1995-06-01"},
                     {"major", "土木工程"}};
        // Applied last, so the overrides win over the values above. A null removes the key and
        // another value replaces or adds it: {"sex": null, "major": "x"} drops "sex" and changes
        // "major". The stored record itself stays as it is.
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            if (it.value().is_null())
                profile.erase(it.key());
            else
                profile[it.key()] = it.value();
        }
        return DevReply::ok(Json{{"userInfo", profile}});
    });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_exam_type"), [](const DevRequest &, DevService &) {
        // Listed with sort values 4, 1, 3, 2, so a client that shows the types as they arrive gets
        // a different order from one that sorts by "sort".
        return DevReply::ok(Json::array({Json{{"id", 4}, {"title", "安全工程师"}, {"icon", ""}, {"sort", 4}},
                                         Json{{"id", 1}, {"title", "建造师"}, {"icon", ""}, {"sort", 1}},
                                         Json{{"id", 3}, {"title", "监理工程师"}, {"icon", ""}, {"sort", 3}},
                                         Json{{"id", 2}, {"title", "造价工程师"}, {"icon", ""}, {"sort", 2}}}));
    });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_exam_list_v2"), [](const DevRequest &r, DevService &svc) {
        qint64 userId = 0;
        if (auto denied = svc.requireUser(r, &userId))
            return *denied;
        const Json &mine = user(svc, userId)["exams"];
        Json curr = Json::array(), expand = Json::array();
        // Walks the full list, so both halves keep the service's order and not the order in which
        // the user added exams. An id in the user's list that matches no exam simply doesn't
        // appear. A new user gets exam 101 in "currList" and the other seven in "expandList".
        for (const auto &e : allExams()) {
            // JSON numbers are compared by value, so an id that came from a request body matches
            // one written in this file.
            bool own = std::find(mine.begin(), mine.end(), e["id"]) != mine.end();
            (own ? curr : expand).push_back(e);
        }
        return DevReply::ok(Json{{"currList", curr}, {"expandList", expand}});
    });

    // Checks the exam and each subject before it touches the user's record, so a refused request
    // leaves the earlier choice in place.
    s.api(QStringLiteral("POST"), QStringLiteral("qmr_save_exam/v2"), [](const DevRequest &r, DevService &svc) {
        qint64 userId = 0;
        if (auto denied = svc.requireUser(r, &userId))
            return *denied;
        qint64 examId = intParam(r, "examId");
        Json e = findExam(examId);
        if (e.is_null())
            return DevReply::error(1, QStringLiteral("考试不存在"));
        Json catIds = Json::array();
        const Json text = r.param("catIds");
        // A "catIds" that is missing or not a text counts as empty and ends in the error below.
        // Empty pieces are skipped, so "1011,,1012," gives two ids.
        for (const QString &piece : QString::fromStdString(text.is_string() ? text.get<std::string>() : "")
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // A piece that is no number becomes 0, which is no subject's id, so it is refused like
            // a subject of another exam.
            qint64 id = piece.toLongLong();
            bool known = false;
            for (const auto &c : e["cats"])
                known = known || c["id"].get<qint64>() == id;
            if (!known)
                return DevReply::error(1, QStringLiteral("科目不属于该考试"));
            catIds.push_back(id);
        }
        if (catIds.empty())
            return DevReply::error(1, QStringLiteral("请选择科目"));
        Json &u = user(svc, userId);
        u["examId"] = examId;
        u["catIds"] = catIds;
        // The exam joins the user's list once; exams chosen earlier stay in it, and
        // qmr_exam_list_v2 then shows them all under "currList".
        Json &exams = u["exams"];
        if (std::find(exams.begin(), exams.end(), Json(examId)) == exams.end())
            exams.push_back(examId);
        return DevReply::ok();
    });

    s.api(QStringLiteral("POST"), QStringLiteral("qmr_feedback"), [](const DevRequest &r, DevService &svc) {
        // Only a JSON object counts as a body here; a form or another body is treated as empty and
        // fails on the missing message.
        Json body = r.json.is_object() ? r.json : Json::object();
        // Fetched as JSON first, so a number or a null is answered with the error below instead of
        // a type exception.
        const Json message = body.value("message", Json());
        if (!message.is_string() || message.get<std::string>().empty())
            return DevReply::error(1, QStringLiteral("请填写反馈内容"));
        // Keeps the whole body, not just the message, so that a test can read each field the
        // client sent from account/state. No token is asked for.
        accountState(svc)["feedback"].push_back(body);
        return DevReply::ok();
    });

    s.api(QStringLiteral("POST"), QStringLiteral("qmr_com_v2"), [](const DevRequest &r, DevService &svc) {
        qint64 userId = 0;
        if (auto denied = svc.requireUser(r, &userId))
            return *denied;
        Json body = r.json.is_object() ? r.json : Json::object();
        const Json message = body.value("message", Json());
        if (!message.is_string() || message.get<std::string>().empty())
            return DevReply::error(1, QStringLiteral("请输入评论内容"));
        Json &st = accountState(svc);
        // Ids count up from 5001 and are not given out again after a deletion; only a reset starts
        // them over.
        qint64 id = st["nextCommentId"].get<qint64>();
        st["nextCommentId"] = id + 1;
        // The author's name and picture come from the token's user id, not from the request.
        // Fields the client leaves out get defaults: belong 1, parentId 0 and belongValue null.
        Json comment{{"id", id},
                     {"nickname", "考生" + std::to_string(userId)},
                     {"avatar", svc.baseUrl().toStdString() + "/data/image/2022/09/29/man.png"},
                     {"message", message},
                     {"created_at", nowText().toStdString()},
                     {"province", "北京"},
                     {"userId", userId},
                     {"likeCount", 0},
                     {"isLike", 0},
                     {"belong", body.value("belong", Json(1))},
                     {"belongValue", body.value("belongValue", Json())},
                     {"parentId", body.value("parentId", Json(0))},
                     {"subList", Json::array()}};
        // Stored as a pair, the comment as answered and the request as received, so tests can
        // compare the two. The delete endpoint depends on this shape when it reads the "comment"
        // part.
        st["comments"].push_back(Json{{"comment", comment}, {"request", body}});
        return DevReply::ok(comment);
    });

    s.api(QStringLiteral("POST"), QStringLiteral("qmr_com_v2_delete"), [](const DevRequest &r, DevService &svc) {
        qint64 userId = 0;
        if (auto denied = svc.requireUser(r, &userId))
            return *denied;
        qint64 commentId = intParam(r, "commentId");
        Json &comments = accountState(svc)["comments"];
        // Looks for the id first and checks the author second, so someone else's comment and an
        // unknown id get different messages, and neither changes the list.
        for (auto it = comments.begin(); it != comments.end(); ++it) {
            const Json &c = (*it)["comment"];
            if (c["id"].get<qint64>() != commentId)
                continue;
            if (c["userId"].get<qint64>() != userId)
                return DevReply::error(1, QStringLiteral("只能删除自己的评论"));
            // erase() makes both the iterator and c invalid, so the loop has to be left right
            // here.
            comments.erase(it);
            return DevReply::ok();
        }
        return DevReply::error(1, QStringLiteral("评论不存在"));
    });

    s.partner(QStringLiteral("GET"), QStringLiteral("examKeeper/getExamKeeperBySecondCategoryAndAreaName"),
              [](const DevRequest &r, DevService &svc) {
                  std::string examId = r.query.value("secondCategoryId", std::string());
                  const Json &scripted = accountState(svc)["calendar"];
                  // A scripted reply is sent exactly as it was stored and comes before the exam
                  // lookup, so it works for exam 102 and for ids that no exam has. The contains()
                  // test is needed because reading a missing key of a const JSON object is
                  // undefined.
                  if (scripted.contains(examId))
                      return DevReply::json(scripted[examId]);
                  Json list = Json::array();
                  // An empty or non-numeric id becomes 0, finds no exam and gets an ordinary reply
                  // with an empty "eKTimeList".
                  Json e = findExam(QString::fromStdString(examId).toLongLong());
                  // Exam 102 has no calendar entry: the app falls back to the exam's own dates.
                  if (!e.is_null() && examId != "102") {
                      const Json &times = e["examTime"];
                      if (!times.empty()) {
                          // The exam begins at 9:00 local time on its first date, and registration
                          // is put 60 days before that. For exam 101, 45 days ahead, registration
                          // therefore began 15 days ago. Both are sent as milliseconds since the
                          // epoch.
                          QDateTime start(QDate::fromString(QString::fromStdString(times[0].get<std::string>()), Qt::ISODate),
                                          QTime(9, 0));
                          list.push_back(Json{{"type", "1"}, {"name", "报名"}, {"startTime", start.addDays(-60).toMSecsSinceEpoch()}});
                          list.push_back(Json{{"type", "5"}, {"name", "考试"}, {"startTime", start.toMSecsSinceEpoch()}});
                      }
                  }
                  // The area name is only echoed; it has no influence on the dates.
                  return DevReply::json(Json{{"status", {{"code", 0}, {"msg", "ok"}}},
                                             {"data", {{"areaName", r.query.value("areaName", std::string())},
                                                       {"eKTimeList", list}}}});
              });

    // Gives a test a valid token without the QR sign-in; the user is 10001 when none is named.
    s.control(QStringLiteral("POST"), QStringLiteral("login"), [](const DevRequest &r, DevService &svc) {
        qint64 userId = intParam(r, "userId", 10001);
        QString token = svc.issueToken(userId);
        // Called for its effect only: it creates the record, so the user appears in account/state
        // straight after the login.
        user(svc, userId);
        Json out{{"token", token.toStdString()}, {"userId", userId}};
        // A copy is extended, so that "data" holds just the token and the user id, while the same
        // two also stand at the top level.
        Json reply = out;
        reply["code"] = 0;
        reply["data"] = out;
        return DevReply::json(reply);
    });

    // Changes only the keys that are present and answers with the whole record. The values are
    // stored unchecked, so a test can set up states that qmr_save_exam/v2 would refuse. A new
    // "examId" is not added to "exams"; a test that wants both sends both.
    s.control(QStringLiteral("POST"), QStringLiteral("account/user"), [](const DevRequest &r, DevService &svc) {
        qint64 userId = intParam(r, "userId", 10001);
        Json &u = user(svc, userId);
        Json body = r.json.is_object() ? r.json : Json::object();
        if (body.contains("examId"))
            u["examId"] = body["examId"];
        if (body.contains("exams"))
            u["exams"] = body["exams"];
        if (body.contains("catIds"))
            u["catIds"] = body["catIds"];
        // contains() is also true for a null value, which is how "no userInfo" gets stored. The
        // overrides are replaced as a whole: keys from an earlier call are gone unless they are
        // sent again.
        if (body.contains("profile"))
            u["profile"] = body["profile"];
        return DevReply::ok(u);
    });

    s.control(QStringLiteral("POST"), QStringLiteral("account/calendar"), [](const DevRequest &r, DevService &svc) {
        Json body = r.json.is_object() ? r.json : Json::object();
        // Turned back into a text because the partner endpoint looks the calendar up by the text
        // of its query: 101 and "101" both end up as "101".
        std::string examId = std::to_string(intParam(r, "examId"));
        // Posting again for the same exam replaces its script, and a missing "reply" scripts an
        // empty object. A reset brings the computed dates back.
        accountState(svc)["calendar"][examId] = body.value("reply", Json::object());
        return DevReply::ok();
    });

    s.control(QStringLiteral("GET"), QStringLiteral("account/state"), [](const DevRequest &, DevService &svc) {
        // Sends the complete state, so the scripted calendars and the next comment id are in it as
        // well.
        return DevReply::ok(accountState(svc));
    });
});
