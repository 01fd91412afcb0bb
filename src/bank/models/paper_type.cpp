/*
 * Keeps the practice types in one constant list that the other functions scan from the front. Row
 * order therefore decides both the display order and the order of the categories. The list lives
 * until the program ends, so references and pointers into it can be kept.
 */
#include "bank/models/paper_type.h"

#include <QStringList>

namespace {
const QString kQuestion = QStringLiteral("题目反馈");
const QString kMalfunction = QStringLiteral("功能异常");
const QString kOther = QStringLiteral("其他建议");

// A flag not passed stays unset, which is distinct from false; `{}` skips one to reach the next,
// as row 28 does to set guestShow alone.
PaperTypeRow row(int id, const char *label, const QString &cat, std::optional<bool> isZti = {},
                 std::optional<bool> display = {}, std::optional<bool> guestShow = {})
{
    return PaperTypeRow{id, QString::fromUtf8(label), cat, isZti, display, guestShow};
}
} // namespace

Json PaperTypeRow::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["label"] = json::s(label);
    j["catName"] = json::s(catName);
    // Unset flags leave their key out: row 1 yields id, label and catName only, while row 9 adds
    // "display": false.
    if (isZti)
        j["isZti"] = *isZti;
    if (display)
        j["display"] = *display;
    if (guestShow)
        j["guestShow"] = *guestShow;
    return j;
}

const QList<PaperTypeRow> &paperTypeMap()
{
    // Position, not id, sets the order (8, 9, 24, 11). The list is built on the first call, which
    // must not come from another file's static initialiser: the category constants may not exist
    // yet.
    static const QList<PaperTypeRow> rows = {
        row(1, "每日一练", kQuestion),
        row(2, "章节练习", kQuestion),
        row(3, "真题练习", kQuestion),
        row(4, "真题考试", kQuestion, true),
        row(5, "智能组卷", kQuestion, true),
        row(8, "专项练习", kQuestion),
        row(9, "错题重练", kQuestion, {}, false),
        row(24, "重新练习", kQuestion, {}, false),
        row(11, "高频错题", kQuestion),
        row(26, "水平测试", kQuestion),
        row(14, "我的导出", kMalfunction, {}, false, true),
        row(13, "资料下载", kMalfunction, {}, false, true),
        row(15, "同步数据", kMalfunction, {}, false, false),
        row(16, "考点必刷", kQuestion),
        row(17, "考前密卷", kQuestion, true),
        row(18, "老师答疑", kMalfunction, {}, false, false),
        row(19, "章节测验", kQuestion),
        row(20, "消息通知", kMalfunction, {}, false),
        row(21, "投诉建议", kOther, {}, false),
        row(22, "考试缺失", kOther, {}, false),
        row(23, "学习报告", kMalfunction, {}, false),
        row(25, "学习笔记", kMalfunction, {}, false, false),
        row(27, "模考竞赛", kQuestion, true),
        row(28, "考试日历", kOther, {}, {}, true),
        row(29, "AI证件照", kMalfunction, {}, false, false),
        row(7, "答案解析", kQuestion, {}, false),
        row(6, "其他", kOther, {}, false, true),
    };
    return rows;
}

const PaperTypeRow *findPaperType(int id)
{
    for (const auto &r : paperTypeMap())
        if (r.id == id)
            return &r;
    return nullptr;
}

QStringList paperTypeCategories()
{
    QStringList cats;
    // Rows of one category need not be adjacent; the first one fixes its place, here rows 1, 14
    // and 21.
    for (const auto &r : paperTypeMap())
        if (!cats.contains(r.catName))
            cats.append(r.catName);
    return cats;
}
