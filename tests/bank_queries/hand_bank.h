#pragma once
// A small hand-written question bank, small enough that every expected answer of the queries
// can be worked out by reading the rows below. Ids run against their order on purpose (row ids,
// question ids, sort values and chapter ids disagree, and options are stored in another order
// than their letters), and the rows hold what a real bank holds at the edges: inactive rows and
// children, an old inactive row sharing its question id with the active one, NULL texts and
// test points, HTML to clean, a question filed twice, a child question filed and linked to a
// paper, a past-paper question in no paper, one only in a mock paper, a paper link to no row.
//
// Category 7001 (exam 70); "row" is app_question.id, "qid" its questionId; s = sort.
//
//   chapters   10 总论 > 30 建筑构造 > 25 民用建筑分类, 26 设计使用年限
//              10 总论 > 31 建筑材料 > 27 水泥
//              40 实务 > 41 案例分析            50 空章节 (no filings)
//
//   row  qid   type belong s  status  filed under        papers
//   305  9005  0    0     40  1       25 (twice)         -
//   301  9010  3    0     10  1       26                 608 (mock)
//   310  9002  1    2     30  1       25                 -
//   303  9020  4    0     20  1       27 (no test point) -
//   320  9030  0    0      5  1       26, then 27        -
//   330  9040  0    0     15  0       25                 -      old row of 9040
//   331  9040  0    0     15  1       25                 -
//   340  9050  0    0      1  0       27                 -
//   350  9060  6    0     50  1       41                 -      children 351, 352 (inactive), 353, 354
//   360  9070  -1   0      0  1       -                  -      type introduction
//   370  9080  2    2     25  1       41                 -
//   401  9101  0    1      3  1       27                 612
//   405  9105  6    1      1  1       -                  612    children 406, 407 (407 also linked to 612)
//   402  9102  3    1      2  1       -                  612
//   403  9103  0    1      4  1       -                  604, 608 (mock)
//   404  9104  0    1      6  0       -                  612
//   410  9110  0    1      7  1       -                  608 (mock)
//   420  9120  3    1      8  1       -                  -
//   child 351 is also filed under 41; paper 612 also links to row 99999, which does not exist.
//
//   papers     612 past 2023 (3 groups), 604 past 2021, 608 mock 2024, 615 past, no year
//
// Category 7002: rows 500 (belong 0), 501 (belong 0), both filed under chapter 90, and 502
// (belong 1) in past paper 630.
#include "bank_shape.h"
#include "core/sqlite.h"

#include <QString>

namespace HandBank {

constexpr qint64 kCategory = 7001;
constexpr qint64 kOtherCategory = 7002;

// Our own indexes on top of the service's tables (bank_shape.h).
inline const char *indexes()
{
    return R"SQL(
CREATE INDEX idx_question_row_cover ON app_question(id, parentId, status, belong, questionId, type);
CREATE INDEX idx_question_category_cover ON app_question(categoryId, parentId, status, belong, type, questionId);
CREATE INDEX idx_topic_question_chapter_cover ON app_topic_question(chapterId, questionId);
)SQL";
}

inline const char *rows()
{
    return R"SQL(
INSERT INTO app_chapter (id, categoryId, name, parentId, parentIds, sort) VALUES
 (10, 7001, '总论', 0, '10', 1), (30, 7001, '建筑构造', 10, '10,30', 1), (25, 7001, '民用建筑分类', 30, '10,30,25', 1),
 (26, 7001, '设计使用年限', 30, '10,30,26', 2), (31, 7001, '建筑材料', 10, '10,31', 2), (27, 7001, '水泥', 31, '10,31,27', 1),
 (40, 7001, '实务', 0, '40', 2), (41, 7001, '案例分析', 40, '40,41', 1), (50, 7001, '空章节', 0, '50', 3),
 (90, 7002, '其他科目', 0, '90', 1);

INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort, level,
                          content, analysisText, answerOption, com, success, score, videoUrl) VALUES
 (305, 9005, 801, 0, 7001, 1, 0, 0, 40, 2, '<p style="color:red">超高层建筑&nbsp;是指</p>', '见<br/>规范', 'D', 12, 7, 2.5, NULL),
 (301, 9010, 802, 0, 7001, 1, 0, 3, 10, 1, '临时性建筑结构的设计使用年限为5年', NULL, 'A', 0, 0, 1, NULL),
 (310, 9002, 803, 0, 7001, 1, 2, 1, 30, 3, '影响建筑构造的因素有', '<!-- 旧注 -->自然环境等', 'A,B,C', NULL, NULL, 2, NULL),
 (303, 9020, 804, 0, 7001, 1, 0, 4, 20, 1, '初凝时间均不得短于____min', NULL, '45', 0, 0, 1, NULL),
 (320, 9030, 805, 0, 7001, 1, 0, 0, 5, 1, '普通房屋和构筑物的设计使用年限为', NULL, 'C', 0, 0, 1, NULL),
 (330, 9040, 809, 0, 7001, 0, 0, 0, 15, 1, '旧版：建筑高度大于27.0m', NULL, 'A', 0, 0, 1, NULL),
 (331, 9040, 810, 0, 7001, 1, 0, 0, 15, 1, '建筑高度大于27.0m的住宅属于', NULL, 'B', 0, 0, 1, NULL),
 (340, 9050, 811, 0, 7001, 0, 0, 0, 1, 1, '每日砌筑高度不宜超过', NULL, 'B', 0, 0, 1, NULL),
 (350, 9060, 806, 0, 7001, 1, 0, 6, 50, 3, '某新建办公楼工程<br>背景资料', NULL, NULL, 0, 0, 20, 'https://v.example/350.mp4'),
 (351, 9061, 807, 350, 7001, 1, 0, 0, 1, 2, '<p>小题一</p><p> </p>', NULL, 'A', 0, 0, 2, NULL),
 (352, 9062, 812, 350, 7001, 0, 0, 0, 2, 2, '作废的小题', NULL, 'A', 0, 0, 2, NULL),
 (353, 9063, 813, 350, 7001, 1, 0, 5, 3, 2, '小题三', NULL, NULL, 0, 0, 6, NULL),
 (354, 9064, NULL, 350, 7001, 1, 0, 4, 4, 2, NULL, NULL, NULL, 0, 0, 4, NULL),
 (360, 9070, NULL, 0, 7001, 1, 0, -1, 0, NULL, '<p>单项选择题：每题的备选项中，只有1个最符合题意。</p>', NULL, NULL, NULL, NULL, NULL, NULL),
 (370, 9080, 814, 0, 7001, 1, 2, 2, 25, 2, '无支护结构的是', NULL, 'A,C', 0, 0, 2, NULL),
 (401, 9101, 901, 0, 7001, 1, 1, 0, 3, 1, '水化热最大的是', NULL, 'A', 0, 0, 1, NULL),
 (405, 9105, NULL, 0, 7001, 1, 1, 6, 1, 3, '背景资料：某住宅楼', NULL, NULL, 0, 0, 20, NULL),
 (406, 9106, 906, 405, 7001, 1, 1, 5, 1, 3, '问题一', NULL, NULL, 0, 0, 5, NULL),
 (407, 9107, 907, 405, 7001, 1, 1, 0, 2, 3, '问题二', NULL, 'B', 0, 0, 5, NULL),
 (402, 9102, 902, 0, 7001, 1, 1, 3, 2, 1, '地基验槽由总监理工程师组织', NULL, 'A', 0, 0, 1, NULL),
 (403, 9103, 903, 0, 7001, 1, 1, 0, 4, 1, '基础底板大体积混凝土浇筑', NULL, 'C', 0, 0, 1, NULL),
 (404, 9104, 904, 0, 7001, 0, 1, 0, 6, 1, '作废的真题', NULL, 'A', 0, 0, 1, NULL),
 (410, 9110, 910, 0, 7001, 1, 1, 0, 7, 1, '【模拟】砌筑砂浆的强度等级', NULL, 'B', 0, 0, 1, NULL),
 (420, 9120, 920, 0, 7001, 1, 1, 3, 8, 1, '临时用电设备在5台及以上应编制用电组织设计', NULL, 'A', 0, 0, 1, NULL),
 (500, 9500, 950, 0, 7002, 1, 0, 0, 1, 1, '其他科目单选', NULL, 'A', 0, 0, 1, NULL),
 (501, 9501, 951, 0, 7002, 1, 0, 3, 2, 1, '其他科目判断', NULL, 'A', 0, 0, 1, NULL),
 (502, 9502, 952, 0, 7002, 1, 1, 0, 3, 1, '其他科目真题', NULL, 'A', 0, 0, 1, NULL);

INSERT INTO app_option (id, topicId, seq, content) VALUES
 (11, 801, 'C', '50'), (12, 801, 'A', '<span style=''color:#333''>10</span>'), (13, 801, 'D', '100'), (14, 801, 'B', '24'),
 (21, 802, 'B', '错误'), (22, 802, 'A', '正确'),
 (31, 803, 'A', '自然环境'), (32, 803, 'B', '人为因素'), (33, 803, 'C', '技术条件'), (34, 803, 'D', '&nbsp;经济条件'),
 (41, 804, 'A', '填空题不带选项'),
 (51, 805, 'A', '5年'), (52, 805, 'B', '25年'), (53, 805, 'C', '50年'), (54, 805, 'D', '100年'),
 (61, 806, 'A', '案例题不带选项'),
 (71, 807, 'D', '丁'), (72, 807, 'B', '乙'), (73, 807, 'A', 'A项'), (74, 807, 'C', '丙'),
 (81, 813, 'A', '问答题不带选项'),
 (101, 810, 'A', '多层'), (102, 810, 'B', '高层'), (103, 810, 'C', NULL),
 (111, 901, 'A', '硅酸盐水泥'), (112, 901, 'B', '矿渣水泥'),
 (201, 907, 'B', '否'), (202, 907, 'A', '是'),
 (301, 814, 'C', '土钉墙'), (302, 814, 'A', '放坡开挖');

INSERT INTO app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId, topicName) VALUES
 (305, 25, '民用建筑分类', '10,30,25', 501, '民用建筑的分类'),
 (320, 26, '设计使用年限', '10,30,26', 502, '设计使用年限'),
 (310, 25, '民用建筑分类', '10,30,25', 501, '民用建筑的分类'),
 (301, 26, '设计使用年限', '10,30,26', 503, '临时性建筑'),
 (303, 27, '水泥', '10,31,27', NULL, NULL),
 (330, 25, '民用建筑分类', '10,30,25', 505, '建筑高度'),
 (320, 27, '水泥', '10,31,27', 506, '结构设计年限'),
 (331, 25, '民用建筑分类', '10,30,25', 505, '建筑高度'),
 (340, 27, '水泥', '10,31,27', 507, '砌筑'),
 (350, 41, '案例分析', '40,41', 508, '案例'),
 (370, 41, '案例分析', '40,41', 509, '基坑支护'),
 (401, 27, '水泥', '10,31,27', 510, '水泥的性能'),
 (500, 90, '其他科目', '90', 520, '其他'),
 (501, 90, '其他科目', '90', 521, '其他二'),
 (351, 41, '案例分析', '40,41', 508, '案例'),
 (305, 25, '民用建筑分类', '10,30,25', 501, '民用建筑的分类');

INSERT INTO app_paper (id, categoryId, examId, type, name, remark, paperYear, com, total, answerTime, paperScore,
                       paperPassScore, level, status, groupList) VALUES
 (612, 7001, 70, 3, '2023年建筑实务真题', NULL, 2023, 120, 4, 240, 160, 96, 2, 1,
  '[{"qtype":0,"questionTotal":20,"questionScore":1,"groupName":"单项选择题"},{"qtype":3,"questionTotal":10,"questionScore":1,"groupName":"判断题"},{"qtype":6,"questionTotal":4,"questionScore":20,"groupName":"案例分析题"}]'),
 (604, 7001, 70, 3, '2021年建筑实务真题', NULL, 2021, 80, 1, 240, 160, 96, 2, 1, '[]'),
 (608, 7001, 70, 4, '2024年考前密卷', '密卷', 2024, 0, 3, 240, 160, 96, 2, 1, NULL),
 (615, 7001, 70, 3, '年份不详的真题', NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 1, NULL),
 (630, 7002, 70, 3, '其他科目真题', NULL, 2022, 5, 1, 120, 100, 60, 1, 1, NULL);

INSERT INTO app_paper_question (paperId, questionId) VALUES
 (612, 401), (612, 405), (612, 402), (612, 404), (612, 99999), (604, 403), (608, 403),
 (608, 410), (608, 301), (630, 502), (612, 407);
)SQL";
}

// Writes the bank to a new file at path.
inline void write(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadWriteCreate);
    db.exec(QStringLiteral("PRAGMA synchronous=OFF; BEGIN;"));
    db.exec(QString::fromUtf8(BankShape::tables()));
    db.exec(QString::fromUtf8(BankShape::indexes()));
    db.exec(QString::fromUtf8(indexes()));
    db.exec(QString::fromUtf8(rows()));
    db.exec(QStringLiteral("COMMIT; ANALYZE;"));
}

} // namespace HandBank
