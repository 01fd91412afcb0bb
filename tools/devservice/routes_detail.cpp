// Question detail of the local service: site-wide answer statistics and the comments of one
// question, with the comments signed-in users posted through "qmr_com_v2" (kept by the account
// area) in front of a few seeded comments of other users.
//
//   GET /api/qmr_question_detail ?questionId=<bank row id>
//       data: {"statistic": {"com": N, "success": N}, "commentList": [comment, ...]}
//       comment: {"id","nickname","avatar","message","created_at","province","userId","subList"}
//   GET /data/image/detail/avatar<k>.png, /data/image/detail/diagram.png   pictures the replies use
//
// Control (tests, demo):
//   POST /__dev/detail {"questionId": N (0 or absent: every question), "variant": V}
//        V: "normal" (default), "text-figures" (counts sent as texts, "10"), "code" (code 1),
//        "null-data" (code 0, data null), "defaults" (one comment without created_at, nickname,
//        avatar and province), "empty" (no comments, counts 0), "http500" (HTTP 500),
//        "statistic" with "com"/"success" given in the body (and no seeded comments),
//        "long": "count" comments (2500) of "chars" characters (1000) each, the first of them
//        "longest" characters (60000): with the defaults a reply of about 7.8 MB.
//   A slow reply: POST /__dev/script {"path": "qmr_question_detail", "delayMs": 1500}.
// Every question without a variant answers "normal": counts made from the id, and no seeded
// comments for ids that are multiples of 4 (the empty state).
#include "devservice.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>

namespace {

Json &detailState(DevService &s)
{
    Json &st = s.state(QStringLiteral("detail"));
    if (!st.is_object())
        st = Json{{"variants", Json::object()}};
    return st;
}

qint64 questionIdOf(const DevRequest &r)
{
    const Json v = r.param("questionId");
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

std::string timeAgo(qint64 seconds)
{
    return devNow().addSecs(-seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string picture(const DevService &svc, const std::string &name)
{
    return svc.baseUrl().toStdString() + "/data/image/detail/" + name;
}

Json seededComments(const DevService &svc, qint64 q)
{
    Json list = Json::array();
    if (q % 4 == 0)
        return list;
    const qint64 base = 900000 + q * 10;
    list.push_back(Json{{"id", base + 1},
                        {"nickname", "备考的小王"},
                        {"avatar", picture(svc, "avatar1.png")},
                        {"message", "这道题的关键是流水步距的计算，多做几遍就熟了。"},
                        {"created_at", timeAgo(2 * 3600)},
                        {"province", "浙江"},
                        {"userId", 20001},
                        {"subList", Json::array({Json{{"id", base + 9}, {"message", "同意"}}})}});
    list.push_back(Json{{"id", base + 2},
                        {"nickname", "<b>李工</b>"},
                        {"avatar", picture(svc, "avatar2.png")},
                        {"message", "<b>注意</b>表格里的<img src=\"https://example.invalid/x.png\">数据要对齐"},
                        {"created_at", timeAgo(26 * 3600)},
                        {"province", "广东"},
                        {"userId", 20002},
                        {"subList", Json::array()}});
    if (q % 4 == 2)
        list.push_back(Json{{"id", base + 3},
                            {"nickname", "一建冲刺"},
                            {"avatar", picture(svc, "avatar3.png")},
                            {"message", "去年考过类似的题。"},
                            {"created_at", timeAgo(400 * 86400)},
                            {"province", "四川"},
                            {"userId", 20003},
                            {"subList", Json::array()}});
    return list;
}

// The comments users posted on this question, newest first.
Json postedComments(DevService &svc, qint64 q)
{
    Json out = Json::array();
    const Json &account = svc.state(QStringLiteral("account"));
    if (!account.is_object() || !account.contains("comments"))
        return out;
    for (const Json &entry : account["comments"]) {
        const Json &c = entry.value("comment", Json::object());
        const Json bv = c.value("belongValue", Json());
        qint64 belong = 0;
        if (bv.is_number_integer())
            belong = bv.get<qint64>();
        else if (bv.is_string())
            belong = QString::fromStdString(bv.get<std::string>()).toLongLong();
        if (belong == q)
            out.insert(out.begin(), c);
    }
    return out;
}

QByteArray png(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

QByteArray avatarPicture(int k)
{
    static const QColor colors[] = {QColor(0xFF, 0x9F, 0x43), QColor(0x36, 0xD1, 0x9D), QColor(0x8E, 0x6C, 0xF0)};
    QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(colors[(k - 1) % 3].lighter(170));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors[(k - 1) % 3]);
    p.drawEllipse(QRectF(30, 16, 36, 36));
    p.drawEllipse(QRectF(14, 58, 68, 60));
    p.end();
    return png(img);
}

// A small bar chart, for analysis texts that carry a picture.
QByteArray diagramPicture()
{
    QImage img(360, 160, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xF7, 0xF9, 0xFC));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x41, 0x59, 0x66), 2));
    p.drawLine(30, 140, 340, 140);
    p.drawLine(30, 140, 30, 16);
    const int heights[] = {60, 100, 80, 115, 45};
    for (int i = 0; i < 5; ++i) {
        p.fillRect(QRect(50 + i * 58, 140 - heights[i], 36, heights[i]), QColor(0x13, 0x78, 0xFF).lighter(100 + i * 15));
    }
    p.end();
    return png(img);
}

} // namespace

static DevRouteRegistrar reg([](DevService &s) {
    s.onReset([](DevService &svc) { svc.state(QStringLiteral("detail")) = nullptr; });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_question_detail"), [](const DevRequest &r, DevService &svc) {
        const qint64 q = questionIdOf(r);
        const Json &variants = detailState(svc)["variants"];
        Json rule = Json{{"variant", "normal"}};
        if (variants.contains(std::to_string(q)))
            rule = variants[std::to_string(q)];
        else if (variants.contains("0"))
            rule = variants["0"];
        const std::string variant = rule.value("variant", std::string("normal"));

        if (variant == "http500")
            return DevReply::json(Json{{"code", 500}, {"msg", "server error"}}, 500);
        if (variant == "code")
            return DevReply::error(1, QStringLiteral("题目不存在"));
        if (variant == "null-data")
            return DevReply::json(Json{{"code", 0}, {"msg", "success"}, {"data", nullptr}});

        const qint64 seed = q < 0 ? -q : q;
        qint64 com = 20 + (seed * 37) % 480;
        qint64 success = com * (55 + (seed * 13) % 40) / 100;
        Json comments = postedComments(svc, q);
        if (variant == "statistic") {
            com = rule.value("com", qint64(0));
            success = rule.value("success", qint64(0));
        } else if (variant == "empty") {
            com = 0;
            success = 0;
        } else if (variant == "long") {
            const qint64 count = rule.value("count", qint64(2500));
            const qint64 chars = rule.value("chars", qint64(1000));
            const qint64 longest = rule.value("longest", qint64(60000));
            static const QString phrase = QStringLiteral("流水施工的流水步距按累加数列错位相减取大差法计算，");
            auto text = [](qint64 n, qint64 k) {
                QString t = QStringLiteral("第%1条：").arg(k);
                while (t.size() < n)
                    t += phrase;
                return t.left(int(n)).toStdString();
            };
            for (qint64 k = 0; k < count; ++k)
                comments.push_back(Json{{"id", 950000 + k},
                                        {"nickname", "考友" + std::to_string(k + 1)},
                                        {"avatar", picture(svc, "avatar" + std::to_string(k % 3 + 1) + ".png")},
                                        {"message", text(k == 0 ? longest : chars, k + 1)},
                                        {"created_at", timeAgo(k * 600)},
                                        {"province", "江苏"},
                                        {"userId", 30000 + k},
                                        {"subList", Json::array()}});
        } else if (variant == "defaults") {
            comments.push_back(Json{{"id", 910000 + seed}, {"message", "没有昵称和时间的评论"}, {"userId", 20009}});
        } else {
            for (const Json &c : seededComments(svc, q))
                comments.push_back(c);
        }
        Json statistic = variant == "text-figures"
                             ? Json{{"com", std::to_string(com)}, {"success", std::to_string(success)}}
                             : Json{{"com", com}, {"success", success}};
        return DevReply::ok(Json{{"statistic", statistic}, {"commentList", comments}});
    });

    s.control(QStringLiteral("POST"), QStringLiteral("detail"), [](const DevRequest &r, DevService &svc) {
        Json body = r.json.is_object() ? r.json : Json::object();
        const qint64 q = body.value("questionId", qint64(0));
        if (!body.contains("variant"))
            body["variant"] = "normal";
        detailState(svc)["variants"][std::to_string(q)] = body;
        return DevReply::ok(body);
    });

    for (int k = 1; k <= 3; ++k) {
        s.absolute(QStringLiteral("GET"), QStringLiteral("/data/image/detail/avatar%1.png").arg(k),
                   [k](const DevRequest &, DevService &) { return DevReply::raw(avatarPicture(k), "image/png"); });
    }
    s.absolute(QStringLiteral("GET"), QStringLiteral("/data/image/detail/diagram.png"), [](const DevRequest &, DevService &) {
        static const QByteArray bytes = diagramPicture();
        return DevReply::raw(bytes, "image/png");
    });
});
