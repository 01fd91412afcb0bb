#pragma once
// A small bank of the service's shape (bank_shape.h: the documented tables and columns only)
// with the awkward rows real banks hold: "题型介绍" headings (type -1) inside the past papers,
// the mock paper and two chapters, a heading filed under a test point, case questions with
// children, a past-paper question also filed under a chapter, and a bulk of plain questions
// large enough for one high-frequency set. write(path, n) writes exam n's bank; every exam
// uses the same bank row ids (app_question.id restarts in every bank, as the service's do),
// while its question ids, topic ids, chapter, paper and test-point ids and its category are its
// own (ShapedBank::Exam).
//
// Exam n, category categoryId = 8000 + 10n + 1; qid = n x 100000 + row; every row's sort is
// its row id; "tp" names the filing's test point.
//
//   chapters  A  第一章 建筑构造 > A1 第一节 民用建筑, A2 第二节 建筑材料
//             B  第二章 施工管理 (no sub-chapters)
//
//   row  type belong  filed under (tp)          papers   what
//   1    -1   0       A1 (民用建筑分类)          -        heading "单项选择题"
//   2    0    0       A1 (民用建筑分类)          -
//   3    1    0       A1 (建筑构造要求)          -
//   4    3    0       A2 (水泥)                  -
//   5    4    0       A2 (水泥)                  -        fill-in
//   6    5    0       A2 (钢材)                  -        question and answer
//   7    2    2       A2 (钢材)                  -        indefinite choice, belong 2
//   8    -1   0       B  (施工安全)              -        heading "案例分析题"
//   9    6    0       B  (施工安全)              -        case: children 10 (0), 11 (5)
//   20   -1   1       -                          P1       heading "一、单项选择题"
//   21   0    1       A1 (民用建筑分类)          P1
//   22   0    1       -                          P1
//   23   -1   1       -                          P1       heading "二、多项选择题"
//   24   1    1       -                          P1
//   25   -1   1       -                          P1       heading "三、案例分析题"
//   26   6    1       -                          P1       case: children 27 (0), 28 (5)
//   30   -1   1       -                          P2       heading "一、判断题"
//   31   3    1       -                          P2
//   32   0    1       -                          P2
//   40   -1   1       -                          M        heading "一、单项选择题"
//   41   0    1       -                          M
//   42   3    1       -                          M
//   101-220 bulk: type 0, 0, 3, 1 in turn, filed under A1, A2, B in turn (tp 要点1-3), belong 0
//
//   papers  P1 past paper 2023 (groups 0, 1, 6), P2 past paper 2022 (groups 3, 0),
//           M mock paper 2024 (type 4; groups 0, 3)
//
// Answerable questions of exam n: 7 written in the chapters (2-7, 9), 6 in the past papers
// (21, 22, 24, 26, 31, 32), 2 in the mock paper, 120 bulk; 7 headings.
#include "bank_shape.h"
#include "core/sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ShapedBank {

struct Exam
{
    int n = 1;
    qint64 examId() const { return 80 + n; }
    qint64 categoryId() const { return 8000 + 10 * n + 1; }
    qint64 qid(qint64 row) const { return qint64(n) * 100000 + row; }
    qint64 topic(qint64 row) const { return qint64(n) * 100000 + 50000 + row; }
    qint64 chapterA() const { return n * 100 + 10; }
    qint64 chapterA1() const { return n * 100 + 11; }
    qint64 chapterA2() const { return n * 100 + 12; }
    qint64 chapterB() const { return n * 100 + 20; }
    qint64 pastPaper1() const { return n * 1000 + 1; }
    qint64 pastPaper2() const { return n * 1000 + 2; }
    qint64 mockPaper() const { return n * 1000 + 3; }
    qint64 testPoint(int k) const { return n * 1000 + 500 + k; }
};

constexpr int kBulkFirst = 101;
constexpr int kBulkCount = 120;
inline const QList<qint64> &headingRows()
{
    static const QList<qint64> rows{1, 8, 20, 23, 25, 30, 40};
    return rows;
}

namespace detail {

inline QString text(const QString &s) { return s.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + QString(s).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\''); }

struct Writer
{
    Exam e;
    QStringList questions, options, filings, links;

    // A question row; type -1 rows carry no topic, options, answer, score or counts.
    void question(qint64 row, int type, int belong, const QString &content, const QString &answer = {},
                  qint64 parent = 0, double score = 1)
    {
        const bool heading = type == -1;
        questions << QStringLiteral("(%1, %2, %3, %4, %5, 1, %6, %7, %1, %8, %9, %10, %11, %12, %13, %14, NULL)")
                         .arg(row).arg(e.qid(row))
                         .arg(heading ? QStringLiteral("NULL") : QString::number(e.topic(row)))
                         .arg(parent).arg(e.categoryId()).arg(belong).arg(type)
                         .arg(heading ? QStringLiteral("NULL") : QString::number(row % 4 + 1))
                         .arg(text(content))
                         .arg(heading ? QStringLiteral("NULL") : text(QStringLiteral("本题考查相关规定。")))
                         .arg(heading || answer.isEmpty() ? QStringLiteral("NULL") : text(answer))
                         .arg(heading ? QStringLiteral("NULL") : QString::number(100 + row * 7 % 300))
                         .arg(heading ? QStringLiteral("NULL") : QString::number((100 + row * 7 % 300) * (row % 5 + 3) / 10))
                         .arg(heading ? QStringLiteral("NULL") : QString::number(score));
        if (type == 0 || type == 1 || type == 2)
            for (const QString &seq : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")})
                option(row, seq, QStringLiteral("选项%1").arg(seq));
        else if (type == 3) {
            option(row, QStringLiteral("A"), QStringLiteral("正确"));
            option(row, QStringLiteral("B"), QStringLiteral("错误"));
        }
    }
    void option(qint64 row, const QString &seq, const QString &content)
    {
        options << QStringLiteral("(%1, %2, '%3', %4)").arg(e.topic(row) * 10 + options.size() % 10)
                       .arg(e.topic(row)).arg(seq).arg(text(content));
    }
    void file(qint64 row, qint64 chapter, const QString &name, const QString &path, int point, const QString &pointName)
    {
        filings << QStringLiteral("(%1, %2, %3, '%4', %5, %6)").arg(row).arg(chapter).arg(text(name)).arg(path)
                       .arg(e.testPoint(point)).arg(text(pointName));
    }
    void link(qint64 paper, qint64 row) { links << QStringLiteral("(%1, %2)").arg(paper).arg(row); }
};

} // namespace detail

// The statements that fill exam n's bank (after BankShape::tables()).
inline QString rows(int n)
{
    const Exam e{n};
    detail::Writer w{e, {}, {}, {}, {}};
    const qint64 a = e.chapterA(), a1 = e.chapterA1(), a2 = e.chapterA2(), b = e.chapterB();
    const QString pA1 = QStringLiteral("%1,%2").arg(a).arg(a1), pA2 = QStringLiteral("%1,%2").arg(a).arg(a2),
                  pB = QString::number(b);
    const QString nA1 = QStringLiteral("第一节 民用建筑"), nA2 = QStringLiteral("第二节 建筑材料"),
                  nB = QStringLiteral("第二章 施工管理");

    w.question(1, -1, 0, QStringLiteral("<p>单项选择题：每题的备选项中，只有1个最符合题意。</p>"));
    w.file(1, a1, nA1, pA1, 1, QStringLiteral("民用建筑分类"));
    w.question(2, 0, 0, QStringLiteral("建筑高度大于27.0m的住宅属于"), QStringLiteral("B"));
    w.file(2, a1, nA1, pA1, 1, QStringLiteral("民用建筑分类"));
    w.question(3, 1, 0, QStringLiteral("影响建筑构造的因素有"), QStringLiteral("A,B,C"), 0, 2);
    w.file(3, a1, nA1, pA1, 2, QStringLiteral("建筑构造要求"));
    w.question(4, 3, 0, QStringLiteral("硅酸盐水泥的初凝时间不得早于45min"), QStringLiteral("A"));
    w.file(4, a2, nA2, pA2, 3, QStringLiteral("水泥"));
    w.question(5, 4, 0, QStringLiteral("普通硅酸盐水泥的终凝时间不得长于____h"), QStringLiteral("10"));
    w.file(5, a2, nA2, pA2, 3, QStringLiteral("水泥"));
    w.question(6, 5, 0, QStringLiteral("简述钢材的力学性能指标。"), QStringLiteral("见解析"));
    w.file(6, a2, nA2, pA2, 4, QStringLiteral("钢材"));
    w.question(7, 2, 2, QStringLiteral("属于钢材工艺性能的有"), QStringLiteral("A,B"), 0, 2);
    w.file(7, a2, nA2, pA2, 4, QStringLiteral("钢材"));
    w.question(8, -1, 0, QStringLiteral("<p>案例分析题：根据背景资料作答。</p>"));
    w.file(8, b, nB, pB, 5, QStringLiteral("施工安全"));
    w.question(9, 6, 0, QStringLiteral("背景资料：某办公楼工程施工中发生如下事件。"), {}, 0, 0);
    w.file(9, b, nB, pB, 5, QStringLiteral("施工安全"));
    w.question(10, 0, 0, QStringLiteral("事件一中应采用的做法是"), QStringLiteral("C"), 9, 5);
    w.question(11, 5, 0, QStringLiteral("简述事件二的处理程序。"), QStringLiteral("见解析"), 9, 5);

    const qint64 p1 = e.pastPaper1(), p2 = e.pastPaper2(), m = e.mockPaper();
    w.question(20, -1, 1, QStringLiteral("一、单项选择题（共2题，每题1分）"));
    w.question(21, 0, 1, QStringLiteral("【真题】民用建筑按地上层数分类，正确的是"), QStringLiteral("A"));
    w.file(21, a1, nA1, pA1, 1, QStringLiteral("民用建筑分类"));
    w.question(22, 0, 1, QStringLiteral("【真题】大体积混凝土养护时间不得少于"), QStringLiteral("D"));
    w.question(23, -1, 1, QStringLiteral("二、多项选择题（共1题，每题2分）"));
    w.question(24, 1, 1, QStringLiteral("【真题】属于建筑构造设计要求的有"), QStringLiteral("A,C,D"), 0, 2);
    w.question(25, -1, 1, QStringLiteral("三、案例分析题（共1题，20分）"));
    w.question(26, 6, 1, QStringLiteral("【真题】背景资料：某住宅楼工程。"), {}, 0, 0);
    w.question(27, 0, 1, QStringLiteral("问题一的正确做法是"), QStringLiteral("B"), 26, 10);
    w.question(28, 5, 1, QStringLiteral("简述问题二的理由。"), QStringLiteral("见解析"), 26, 10);
    for (qint64 r : {20, 21, 22, 23, 24, 25, 26})
        w.link(p1, r);
    w.question(30, -1, 1, QStringLiteral("一、判断题（共1题，每题1分）"));
    w.question(31, 3, 1, QStringLiteral("【真题】地基验槽由总监理工程师组织"), QStringLiteral("A"));
    w.question(32, 0, 1, QStringLiteral("【真题】水化热最大的水泥是"), QStringLiteral("A"));
    for (qint64 r : {30, 31, 32})
        w.link(p2, r);
    w.question(40, -1, 1, QStringLiteral("一、单项选择题（共1题，每题1分）"));
    w.question(41, 0, 1, QStringLiteral("【模拟】砌筑砂浆的强度等级"), QStringLiteral("B"));
    w.question(42, 3, 1, QStringLiteral("【模拟】临时用电设备在5台及以上应编制用电组织设计"), QStringLiteral("A"));
    for (qint64 r : {40, 41, 42})
        w.link(m, r);

    static const int kBulkTypes[] = {0, 0, 3, 1};
    for (int i = 0; i < kBulkCount; ++i) {
        const qint64 row = kBulkFirst + i;
        const int type = kBulkTypes[i % 4];
        w.question(row, type, 0, QStringLiteral("练习第%1题：下列表述中，符合规定的是").arg(i + 1),
                   type == 1 ? QStringLiteral("A,C") : type == 3 ? QStringLiteral("A") : QStringLiteral("B"), 0,
                   type == 1 ? 2 : 1);
        const int k = i % 3;
        w.file(row, k == 0 ? a1 : k == 1 ? a2 : b, k == 0 ? nA1 : k == 1 ? nA2 : nB, k == 0 ? pA1 : k == 1 ? pA2 : pB,
               10 + k, QStringLiteral("要点%1").arg(k + 1));
    }

    const qint64 cat = e.categoryId();
    QString sql;
    sql += QStringLiteral("INSERT INTO app_chapter (id, categoryId, name, parentId, parentIds, sort) VALUES"
                          " (%1, %5, '第一章 建筑构造', 0, '0', 1), (%2, %5, '第一节 民用建筑', %1, '0,%1', 1),"
                          " (%3, %5, '第二节 建筑材料', %1, '0,%1', 2), (%4, %5, '第二章 施工管理', 0, '0', 2);\n")
               .arg(a).arg(a1).arg(a2).arg(b).arg(cat);
    sql += QStringLiteral("INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type,"
                          " sort, level, content, analysisText, answerOption, com, success, score, videoUrl) VALUES\n ")
           + w.questions.join(QStringLiteral(",\n ")) + QStringLiteral(";\n");
    sql += QStringLiteral("INSERT INTO app_option (id, topicId, seq, content) VALUES\n ")
           + w.options.join(QStringLiteral(",\n ")) + QStringLiteral(";\n");
    sql += QStringLiteral("INSERT INTO app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId,"
                          " topicName) VALUES\n ")
           + w.filings.join(QStringLiteral(",\n ")) + QStringLiteral(";\n");
    sql += QStringLiteral("INSERT INTO app_paper_question (paperId, questionId) VALUES\n ")
           + w.links.join(QStringLiteral(",\n ")) + QStringLiteral(";\n");
    // The papers' totals count their linked rows, headings included, as the service's do.
    sql += QStringLiteral(
               "INSERT INTO app_paper (id, categoryId, examId, type, name, remark, paperYear, com, total, answerTime,"
               " paperScore, paperPassScore, level, status, groupList) VALUES\n"
               " (%1, %4, %5, 3, '2023年建筑实务真题', NULL, 2023, 120, 7, 240, 24, 14, 2, 1,"
               " '[{\"questionScore\":1,\"questionTotal\":2,\"groupName\":\"一、单项选择题\",\"groupDesc\":\"\",\"qtype\":0},"
               "{\"questionScore\":2,\"questionTotal\":1,\"groupName\":\"二、多项选择题\",\"groupDesc\":\"\",\"qtype\":1},"
               "{\"questionScore\":20,\"questionTotal\":1,\"groupName\":\"三、案例分析题\",\"groupDesc\":\"\",\"qtype\":6}]'),\n"
               " (%2, %4, %5, 3, '2022年建筑实务真题', NULL, 2022, 80, 3, 120, 2, 1, 1, 1,"
               " '[{\"questionScore\":1,\"questionTotal\":1,\"groupName\":\"一、判断题\",\"groupDesc\":\"\",\"qtype\":3},"
               "{\"questionScore\":1,\"questionTotal\":1,\"groupName\":\"二、单项选择题\",\"groupDesc\":\"\",\"qtype\":0}]'),\n"
               " (%3, %4, %5, 4, '2024年考前密卷', '密卷', 2024, 0, 3, 60, 2, 1, 2, 1,"
               " '[{\"questionScore\":1,\"questionTotal\":1,\"groupName\":\"一、单项选择题\",\"groupDesc\":\"\",\"qtype\":0},"
               "{\"questionScore\":1,\"questionTotal\":1,\"groupName\":\"二、判断题\",\"groupDesc\":\"\",\"qtype\":3}]');\n")
               .arg(p1).arg(p2).arg(m).arg(cat).arg(e.examId());
    return sql;
}

// Writes exam n's bank to a new file at path.
inline void write(const QString &path, int n = 1)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadWriteCreate);
    db.exec(QString::fromUtf8(BankShape::tables()));
    db.exec(rows(n));
    db.exec(QString::fromUtf8(BankShape::indexes()));
}

} // namespace ShapedBank
