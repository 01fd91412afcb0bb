/*
 * Builds the sample questions as JSON from fixed tables of facts and from loops that derive
 * numbers, answers, near-miss options and solutions from a counter. madeQuestions picks the groups
 * for one pool and feeds them to a fresh Builder, which lays out options, expands picture and
 * table marks and hands out chapters in rotation. patternText works the other way: it rewrites a
 * question the caller already holds, choosing facts by chapter name and remembering its place
 * between calls. Nothing is random, so the order of rows and calls decides letters, chapters and
 * levels.
 */
#include "sample_content.h"

#include "pictures.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

using Json = nlohmann::ordered_json;

namespace bankgen {
namespace {

// Texts below may carry two marks: "@pic:NAME@" becomes the picture's tag, and
// "@table:H1|H2;a|b;c|d@" a table whose first row is the header. Both stand as blocks of their
// own: the paragraph around them is closed before and opened again after.
QString expand(QString s)
{
    // File names in a mark are limited to lower-case letters and underscores with a png or jpg
    // ending. A name with a digit or a capital does not match, and its mark would stay in the
    // question as plain text.
    static const QRegularExpression pic(QStringLiteral("@pic:([a-z_]+\\.(png|jpg))@"));
    // The body runs up to the next '@', so a table cannot hold that character. This is why
    // pictures are replaced first: a picture mark still standing in a cell would end the table
    // early.
    static const QRegularExpression table(QStringLiteral("@table:([^@]*)@"));
    // The text is matched afresh after each replacement, because the inserted markup shifts the
    // offsets of what follows. The loop ends when no mark is left, so the tag put in must not hold
    // a picture mark itself.
    for (auto m = pic.match(s); m.hasMatch(); m = pic.match(s))
        s.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("</p><p>%1</p><p>").arg(pictureTag(m.captured(1))));
    for (auto m = table.match(s); m.hasMatch(); m = table.match(s)) {
        QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" style=\"border-collapse: collapse;\">");
        // The separators have no escape: each ';' starts a row and each '|' a cell, so neither can
        // be part of a cell's text.
        const QStringList rows = m.captured(1).split(u';');
        for (int r = 0; r < rows.size(); ++r) {
            html += QStringLiteral("<tr>");
            // Rows may differ in length, since a row yields as many cells as it has pieces. Empty
            // or blank pieces still become cells, which the table of claimable items uses for the
            // columns that do not apply.
            for (const QString &cell : rows[r].split(u'|'))
                html += r == 0 ? QStringLiteral("<th>%1</th>").arg(cell) : QStringLiteral("<td>%1</td>").arg(cell);
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
        s.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("</p>%1<p>").arg(html));
    }
    // A mark at the start or end of a paragraph, or two marks side by side, leaves an empty
    // paragraph behind. A paragraph holding just one picture mark becomes empty paragraph, picture
    // paragraph, empty paragraph, and this step cuts it back to the picture alone.
    s.remove(QStringLiteral("<p></p>"));
    return s;
}

// Expands marks without adding a paragraph, for short texts such as options. The text is taken as
// HTML and not escaped, so tags written in the tables below take effect.
std::string html(const QString &s) { return expand(s).toStdString(); }
// Wraps the text in one paragraph unless it already begins with one. Case backgrounds bring
// several paragraphs of their own and pass through unwrapped. The wrapping must come before
// expand, which closes and reopens the paragraph around a mark.
std::string para(const QString &s) { return html(s.startsWith(QLatin1String("<p>")) ? s : QStringLiteral("<p>%1</p>").arg(s)); }

// Must match the blank in the stems character for character, full-width brackets and both
// ideographic spaces included. A stem that writes it differently is not filled by the replace
// calls, and the answer would be missing from the statement without any error.
const QString kBlank = QStringLiteral("（　　）");

// One piece of knowledge with a single gap, from which Builder::fact and patternText make several
// kinds of question. The stem has to read as a correct sentence once the answer is put in, and as
// a plausible wrong one with each entry of wrong.
struct Fact
{
    // Key into the chapter map given to Builder, and the value sectionsOfChapter selects by. It is
    // not shown to the reader; a key without chapters makes Builder drop the question.
    const char *section;
    const char *point;
    const char *stem; // holds kBlank where the answer goes
    // Goes into the stem, the options and the blank-filling answer. As the latter it is stored as
    // it stands, without expanding marks, so it should stay plain text.
    const char *answer;
    // Three entries give four options with the answer, so letters run from A to D. The position
    // counts as well: patternText uses entry 0 for false statements and for option B, and entry 1
    // for option D.
    std::array<const char *, 3> wrong;
    const char *analysis;
};

// Material for a question with several right options. The two lists may have different lengths,
// since multi derives the letters from whatever it is given, but the right list needs at least two
// entries because madeQuestions also uses each row as a multiple choice.
struct Multi
{
    const char *section;
    const char *point;
    const char *stem;
    std::vector<const char *> right;
    std::vector<const char *> wrong;
    const char *analysis;
};

// An open question. The stored answer is a fixed reference to the analysis, so the text in answer
// reaches the reader through the analysis.
struct Essay
{
    const char *section;
    const char *point;
    const char *question;
    const char *answer; // also the analysis
};

// Decodes a literal of the tables as UTF-8. Keys need it too: the chapter map is keyed by QString
// while the tables hold plain character pointers.
QString u(const char *s) { return QString::fromUtf8(s); }

// Formats with a fixed number of decimals and then drops trailing zeros, so 540.80 becomes "540.8"
// and 4.00 becomes "4". Right and wrong options both pass through here in the calculated
// questions, so no option stands out by its format.
QString num(double v, int decimals = 2)
{
    QString s = QString::number(v, 'f', decimals);
    // Zeros are cut only behind a decimal point. With decimals = 0 there is none, and without this
    // check 6250 would shrink to "625".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}


// Options with the right one at position slot; answer letter returned.
std::string placeOptions(Json &q, const QString &right, const QStringList &wrong, int slot)
{
    // Worked numbers can make two options alike: such a wrong one is moved away.
    QStringList opts;
    // Each w is a copy, so the caller's list keeps its values; Builder::fact relies on that when
    // it reuses the list for the false statement. Options are compared as finished text, so two
    // numbers that differ only beyond the printed decimals count as alike.
    for (QString w : wrong) {
        while (w == right || opts.contains(w)) {
            bool ok = false;
            const double v = w.toDouble(&ok);
            // A number is shifted and printed again, other text gets a suffix. With wrong values
            // "1", "1" and "2" the second "1" becomes 1 × 1.1 + 1 = "2.1". A value with a percent
            // sign does not parse as a number and takes the suffix. The loop then tests the new
            // text once more.
            w = ok ? num(v * 1.1 + 1) : w + QStringLiteral("以上");
        }
        opts << w;
    }
    // Lets callers pass a running counter as the slot. With three wrong options, slot 7 becomes 3
    // and the answer is D. The counter must not be negative, as the remainder would then be
    // negative too.
    slot = slot % (wrong.size() + 1);
    // Inserted after the wrong options are settled, so the right text is never altered and its
    // index is the slot. The letter returned below depends on nothing being reordered after this.
    opts.insert(slot, right);
    Json arr = Json::array();
    for (const QString &o : opts)
        arr.push_back(html(o));
    q["options"] = arr;
    return std::string(1, char('A' + slot));
}

// Collects the questions of one run. The public makers each fill in one JSON object and end in
// add, which is the one place that assigns chapter, point and a default level and stores the
// result. Type codes used here are 0 single choice, 1 multiple, 2 indefinite, 3 true or false, 4
// blank, 5 essay and 6 case.
class Builder
{
public:
    // Takes a map from section key to chapter ids and keeps its own copy, so the caller's map may
    // change or go away afterwards. A key that is present must have at least one id, because add
    // divides by the length of the list.
    explicit Builder(const QHash<QString, QList<std::int64_t>> &chapters) : m_chapters(chapters) {}

    // Tells whether the bank being built has a chapter for this section. A missing key is an
    // ordinary case, not an error.
    bool has(const char *section) const { return m_chapters.contains(u(section)); }

    // Final step for each question. The object is taken by value and moved into the output, so a
    // caller can hand over its local with std::move.
    void add(Json q, const char *section, const char *point)
    {
        // Questions for sections the bank does not have are dropped silently. A dropped question
        // uses up neither a chapter turn nor a step of the level cycle, but the caller's seed
        // still moves on, so the letters of later questions stay the same.
        if (!has(section))
            return;
        const QList<std::int64_t> ids = m_chapters.value(u(section));
        // Spreads a section over its chapters in turn: with ids 7 and 9, successive questions get
        // 7, 9, 7, 9. The counter starts at 0 because QHash creates a missing entry with a default
        // value, and it belongs to the section, not to the kind of question.
        q["chapter"] = ids[m_turn[u(section)]++ % ids.size()];
        q["point"] = point;
        // Without a level of its own a question gets 1, 2 or 3 by the number already stored.
        // Questions with a fixed level also count, so adding one shifts the default levels of
        // those after it.
        if (!q.contains("level"))
            q["level"] = 1 + int(m_out.size() % 3);
        m_out.push_back(std::move(q));
    }

    // A fact as a single choice, a true statement, a false one and a blank to fill.
    void fact(const Fact &f, int seed)
    {
        // Decoded once and left unchanged; the blocks below fill copies of the stem, each in a
        // different way.
        const QString stem = u(f.stem);
        const QString analysis = u(f.analysis);
        QStringList wrong;
        for (const char *w : f.wrong)
            wrong << u(w);
        {
            Json q = Json::object();
            q["type"] = 0;
            q["content"] = para(stem);
            // The right side runs first in C++17, so "options" is in place before "answer" is
            // looked up. That order matters: ordered_json keeps members in a vector, and a
            // reference to "answer" taken earlier could dangle when "options" is added. It also
            // puts the options ahead of the answer in the output.
            q["answer"] = placeOptions(q, u(f.answer), wrong, seed);
            q["analysis"] = para(analysis);
            add(std::move(q), f.section, f.point);
        }
        {
            Json q = Json::object();
            q["type"] = 3;
            QString s = stem;
            // Filling the blank with the right answer turns the stem into a true statement, hence
            // the fixed answer A, the first of the two options below.
            s.replace(kBlank, u(f.answer));
            q["content"] = para(s);
            q["options"] = Json::array({"正确", "错误"});
            q["answer"] = "A";
            q["analysis"] = para(QStringLiteral("表述正确。") + analysis);
            add(std::move(q), f.section, f.point);
        }
        {
            Json q = Json::object();
            q["type"] = 3;
            QString s = stem;
            // The seed picks the wrong text by its remainder by three, while placeOptions uses the
            // remainder by four. Seed 4 therefore puts the right answer at B in the single choice
            // and uses the second wrong text here.
            const QString w = wrong[seed % wrong.size()];
            s.replace(kBlank, w);
            q["content"] = para(s);
            q["options"] = Json::array({"正确", "错误"});
            q["answer"] = "B";
            // Both texts go in with one call of arg, so a percent sign inside the first is not
            // taken for a place marker of the second. The analysis is joined on afterwards for the
            // same reason, as several of them contain percentages.
            q["analysis"] = para(QStringLiteral("表述错误，应为“%1”，而非“%2”。").arg(u(f.answer), w) + analysis);
            add(std::move(q), f.section, f.point);
        }
        {
            Json q = Json::object();
            q["type"] = 4;
            QString s = stem;
            // The brackets stand for a choice to be made, so they are exchanged for an underscore
            // line where the reader has to write.
            s.replace(kBlank, QStringLiteral("______"));
            q["content"] = para(s);
            q["answer"] = f.answer;
            q["analysis"] = para(QStringLiteral("答案：%1。").arg(u(f.answer)) + analysis);
            add(std::move(q), f.section, f.point);
        }
    }

    // type 1 (multiple choice, at least two right) or 2 (indefinite: one or more right).
    void multi(const Multi &m, int type, int seed)
    {
        // all and isRight run in parallel: index n of one belongs to index n of the other. The
        // shuffle below moves neither of them, just a list of indices, so the pairing cannot come
        // apart.
        QStringList all;
        QList<bool> isRight;
        for (const char *r : m.right)
            all << u(r), isRight << true;
        for (const char *w : m.wrong)
            all << u(w), isRight << false;
        // A fixed shuffle so the right ones are spread over the letters.
        QList<int> order(all.size());
        std::iota(order.begin(), order.end(), 0);
        // Goes from the back and swaps with a position computed from the seed, so the result is a
        // permutation and the same on each run. Seed 0 with six options gives the order 4, 5, 0,
        // 1, 2, 3. If the first four are right, as in the first row of lawMulti, they land on C,
        // D, E and F.
        for (int i = order.size() - 1; i > 0; --i)
            std::swap(order[i], order[(seed * 7 + i * 3) % (i + 1)]);
        Json q = Json::object();
        q["type"] = type;
        q["content"] = para(u(m.stem));
        Json opts = Json::array();
        QStringList letters;
        // k is the place shown to the reader and order[k] the option standing there. Letters are
        // gathered while k rises, so the answer comes out sorted, such as "C,D,E,F", and needs no
        // sorting of its own.
        for (int k = 0; k < order.size(); ++k) {
            opts.push_back(html(all[order[k]]));
            if (isRight[order[k]])
                letters << QString(QChar('A' + k));
        }
        q["options"] = opts;
        q["answer"] = letters.join(u',').toStdString();
        q["analysis"] = para(u(m.analysis));
        // Choices with several answers carry an explicit score; the other makers leave the field
        // out.
        q["score"] = 2.0;
        add(std::move(q), m.section, m.point);
    }

    // The question and the model answer may hold table marks and line breaks, since both pass
    // through para.
    void essay(const Essay &e)
    {
        Json q = Json::object();
        q["type"] = 5;
        q["content"] = para(u(e.question));
        q["answer"] = "见解析";
        q["analysis"] = para(u(e.answer));
        add(std::move(q), e.section, e.point);
    }

    // Single choice from ready texts, used by the loops that calculate their numbers. seed sets
    // the place of the right option, and level 0 leaves the level to the cycle in add.
    void single(const char *section, const char *point, const QString &stem, const QString &right,
                const QStringList &wrong, const QString &analysis, int seed, int level = 0)
    {
        Json q = Json::object();
        q["type"] = 0;
        q["content"] = para(stem);
        q["answer"] = placeOptions(q, right, wrong, seed);
        q["analysis"] = para(analysis);
        if (level)
            q["level"] = level;
        add(std::move(q), section, point);
    }

    // Blank to fill from ready texts. The stem must already contain its underscore line, and the
    // answer is stored as plain text because it is what the reader's input stands against.
    void fill(const char *section, const char *point, const QString &stem, const QString &answer, const QString &analysis)
    {
        Json q = Json::object();
        q["type"] = 4;
        q["content"] = para(stem);
        q["answer"] = answer.toStdString();
        q["analysis"] = para(analysis);
        add(std::move(q), section, point);
    }

    // A case: background, then children in the samples' form (no chapter of their own).
    void caseQuestion(const char *section, const char *point, const QString &background, Json children)
    {
        // The parent holds the shared background, and the children hold the answers, so there is
        // no "answer" here. The children never pass through add and so get no chapter, point or
        // level.
        Json q = Json::object();
        q["type"] = 6;
        q["content"] = para(background);
        q["analysis"] = para(QStringLiteral("本题为案例分析题，各小问的解析见小题。"));
        q["children"] = std::move(children);
        // Set before add, which would otherwise give the case a level from its cycle.
        q["level"] = 3;
        add(std::move(q), section, point);
    }

    // Hands out a copy of the array, in the order in which add accepted the questions.
    Json out() const { return m_out; }

private:
    QHash<QString, QList<std::int64_t>> m_chapters;
    // Next position within each section's list of chapter ids, counted up without wrapping; add
    // takes the remainder when it reads it.
    QHash<QString, int> m_turn;
    // Starts as an array rather than null, so a run that adds nothing still yields an empty list.
    // Its size also drives the default level in add.
    Json m_out = Json::array();
};

// Same option layout as Builder::single, but it returns the object instead of storing it, for use
// inside a case. The slot is written by hand at each call, so neighbouring children can have
// different letters.
Json childSingle(const QString &stem, const QString &right, const QStringList &wrong, const QString &analysis, int slot)
{
    Json q = Json::object();
    q["type"] = 0;
    q["content"] = para(stem);
    q["answer"] = placeOptions(q, right, wrong, slot);
    q["analysis"] = para(analysis);
    return q;
}

// Keeps the options in the order given and takes the letters from the caller. Nothing checks one
// against the other: reordering opts means correcting answer as well.
Json childMulti(const QString &stem, const QStringList &opts, const QString &answer, const QString &analysis)
{
    Json q = Json::object();
    q["type"] = 1;
    q["content"] = para(stem);
    Json arr = Json::array();
    for (const QString &o : opts)
        arr.push_back(html(o));
    q["options"] = arr;
    q["answer"] = answer.toStdString();
    q["analysis"] = para(analysis);
    return q;
}

// Open child question; the text to compare with is in the analysis, as with Builder::essay.
Json childEssay(const QString &stem, const QString &analysis)
{
    Json q = Json::object();
    q["type"] = 5;
    q["content"] = para(stem);
    q["answer"] = "见解析";
    q["analysis"] = para(analysis);
    return q;
}

// ---------------------------------------------------------------------------------------------
// 建设工程法规及相关知识

const std::vector<Fact> &lawFacts()
{
    // Built on the first call and kept for the whole run, which patternText needs because it holds
    // pointers to the rows. A row's position is its seed in madeQuestions: the first row has its
    // right answer at A, the second at B, the fifth at A again. Inserting a row in the middle
    // shifts the letters of those after it.
    static const std::vector<Fact> f = {
        {"forms", "法的形式", "由全国人民代表大会及其常务委员会制定的规范性文件称为（　　）。", "法律", {"行政法规", "部门规章", "地方性法规"},
         "法律由全国人民代表大会及其常务委员会制定，如《中华人民共和国建筑法》《中华人民共和国招标投标法》；行政法规由国务院制定；部门规章由国务院各部、委员会制定。"},
        {"forms", "法的形式", "《建设工程质量管理条例》在法的形式上属于（　　）。", "行政法规", {"法律", "部门规章", "地方政府规章"},
         "行政法规是国务院根据宪法和法律制定的规范性文件，名称多为“条例”，如《建设工程质量管理条例》《建设工程安全生产管理条例》。"},
        {"forms", "法的形式", "国务院各部、委员会根据法律和国务院的行政法规、决定、命令，在本部门的权限范围内制定的规范性文件是（　　）。", "部门规章", {"行政法规", "地方性法规", "司法解释"},
         "部门规章的名称多以“规定”“办法”“实施细则”等结尾，如《建筑业企业资质管理规定》。"},
        {"forms", "法的形式", "《中华人民共和国建筑法》的制定机关是（　　）。", "全国人民代表大会常务委员会", {"全国人民代表大会", "国务院", "住房和城乡建设部"},
         "《建筑法》于1997年11月1日由第八届全国人民代表大会常务委员会第二十八次会议通过，属于法律。"},
        {"levels", "法的效力层级", "地方性法规与部门规章之间对同一事项的规定不一致，不能确定如何适用时，由（　　）提出意见。", "国务院", {"全国人民代表大会常务委员会", "最高人民法院", "省级人民政府"},
         "国务院认为应当适用地方性法规的，应当决定在该地方适用地方性法规的规定；认为应当适用部门规章的，应当提请全国人民代表大会常务委员会裁决。法的效力层级如下图所示。@pic:law_levels.png@"},
        {"levels", "法的效力层级", "部门规章与地方政府规章之间具有（　　），在各自的权限范围内施行。", "同等效力", {"部门规章优先的效力", "地方政府规章优先的效力", "由国务院确定的效力"},
         "部门规章之间、部门规章与地方政府规章之间具有同等效力，在各自的权限范围内施行。"},
        {"levels", "法的效力层级", "同一机关制定的法律，新的一般规定与旧的特别规定不一致，不能确定如何适用时，由（　　）裁决。", "制定机关", {"上级机关", "人民法院", "国务院"},
         "法律之间对同一事项的新的一般规定与旧的特别规定不一致，不能确定如何适用时，由全国人民代表大会常务委员会裁决；行政法规之间不一致的，由国务院裁决，即均由制定机关裁决。"},
        {"usufruct", "用益物权", "土地承包经营权、建设用地使用权、宅基地使用权和地役权属于（　　）。", "用益物权", {"所有权", "担保物权", "债权"},
         "用益物权人对他人所有的不动产或者动产，依法享有占有、使用和收益的权利。抵押权、质权和留置权属于担保物权。"},
        {"usufruct", "建设用地使用权", "建设用地使用权自（　　）时设立。", "登记", {"出让合同签订", "土地交付", "出让金缴清"},
         "设立建设用地使用权的，应当向登记机构申请建设用地使用权登记。建设用地使用权自登记时设立，登记机构应当向建设用地使用权人发放权属证书。"},
        {"usufruct", "地役权", "地役权自（　　）时设立。", "地役权合同生效", {"登记", "交付", "公证"},
         "地役权自地役权合同生效时设立。当事人要求登记的，可以向登记机构申请地役权登记；未经登记，不得对抗善意第三人。"},
        {"debt", "债的发生根据", "施工单位在施工中因管理不善造成邻近建筑物损坏，由此产生的债属于（　　）之债。", "侵权", {"合同", "不当得利", "无因管理"},
         "侵权是指公民或法人没有法律依据而侵害他人的财产权利或人身权利的行为，侵权行为一经发生，即在侵权行为人和被侵权人之间形成债的关系。"},
        {"debt", "债的发生根据", "没有法定的或者约定的义务，为避免他人利益受损失而进行管理的人，有权请求受益人偿还由此支出的必要费用，由此形成的是（　　）之债。", "无因管理", {"不当得利", "合同", "侵权"},
         "债的发生根据有合同、侵权、无因管理和不当得利。无因管理之债的管理人有权请求受益人偿还因管理事务而支出的必要费用。"},
        {"permit", "施工许可证的有效期限", "建设单位应当自领取施工许可证之日起（　　）内开工。", "3个月", {"1个月", "6个月", "1年"},
         "因故不能按期开工的，应当向发证机关申请延期；延期以两次为限，每次不超过3个月。既不开工又不申请延期或者超过延期时限的，施工许可证自行废止。"},
        {"permit", "中止施工和恢复施工", "在建的建筑工程因故中止施工的，建设单位应当自中止施工之日起（　　）内，向发证机关报告。", "1个月", {"2个月", "3个月", "6个月"},
         "中止施工时，建设单位应报告中止施工的时间、原因、在施部位、维修管理措施等，并按照规定做好建设工程的维护管理工作。"},
        {"permit", "中止施工和恢复施工", "中止施工满（　　）的工程恢复施工前，建设单位应当报发证机关核验施工许可证。", "1年", {"6个月", "3个月", "2年"},
         "建筑工程恢复施工时，应当向发证机关报告；中止施工满1年的工程恢复施工前，建设单位应当报发证机关核验施工许可证。"},
        {"permit", "开工报告", "按照国务院规定的权限和程序批准开工报告的建筑工程，因故不能按期开工超过（　　）的，应当重新办理开工报告的批准手续。", "6个月", {"3个月", "1年", "2个月"},
         "实行开工报告制度的建筑工程，因故不能按期开工或者中止施工的，应当及时向批准机关报告情况；不能按期开工超过6个月的，应当重新办理开工报告的批准手续。"},
        {"builder", "注册建造师的注册", "一级建造师注册证书与执业印章的有效期为（　　）年。", "3", {"2", "4", "5"},
         "注册证书与执业印章有效期为3年。注册有效期满需继续执业的，应当在注册有效期届满30日前申请延续注册。"},
        {"builder", "注册建造师的注册", "取得建造师资格证书的人员，可自资格证书签发之日起（　　）内提出初始注册申请。", "3年", {"1年", "2年", "5年"},
         "逾期未申请者，须符合本专业继续教育的要求后方可申请初始注册。"},
        {"offer", "要约与要约邀请", "商业广告和宣传的内容符合要约条件的，构成（　　）。", "要约", {"要约邀请", "承诺", "新要约"},
         "拍卖公告、招标公告、招股说明书、债券募集办法、基金招募说明书、商业广告和宣传、寄送的价目表等为要约邀请；但商业广告和宣传的内容符合要约条件的，构成要约。"},
        {"offer", "要约与要约邀请", "在招标投标活动中，招标人发布的招标公告属于（　　）。", "要约邀请", {"要约", "承诺", "预约合同"},
         "招标公告是希望他人向自己发出要约的表示，属于要约邀请；投标是要约；中标通知书是承诺。"},
        {"offer", "承诺", "受要约人对要约的内容作出实质性变更的，为（　　）。", "新要约", {"有效承诺", "要约撤回", "要约邀请"},
         "有关合同标的、数量、质量、价款或者报酬、履行期限、履行地点和方式、违约责任和解决争议方法等的变更，是对要约内容的实质性变更。"},
        {"offer", "承诺", "承诺生效时（　　）。", "合同成立", {"合同履行完毕", "要约失效", "合同必须办理批准手续"},
         "承诺生效时合同成立，但是法律另有规定或者当事人另有约定的除外。以通知方式作出的承诺，生效的时间适用意思表示到达生效的规定。"},
        {"labor", "试用期", "劳动合同期限三个月以上不满一年的，试用期不得超过（　　）。", "1个月", {"2个月", "3个月", "6个月"},
         "试用期的法定期限如下：@table:劳动合同期限|试用期上限;不满3个月或以完成一定工作任务为期限|不得约定试用期;3个月以上不满1年|1个月;1年以上不满3年|2个月;3年以上固定期限和无固定期限|6个月@同一用人单位与同一劳动者只能约定一次试用期。"},
        {"labor", "劳动者单方解除", "劳动者提前（　　）以书面形式通知用人单位，可以解除劳动合同。", "30日", {"3日", "15日", "60日"},
         "劳动者在试用期内提前3日通知用人单位，可以解除劳动合同；试用期满后应提前30日以书面形式通知。"},
        {"labor", "书面劳动合同", "用人单位自用工之日起超过一个月不满一年未与劳动者订立书面劳动合同的，应当向劳动者每月支付（　　）的工资。", "二倍", {"一倍半", "三倍", "等额"},
         "用人单位自用工之日起满一年不与劳动者订立书面劳动合同的，视为用人单位与劳动者已订立无固定期限劳动合同。"},
        {"warranty", "最低保修期限", "在正常使用条件下，屋面防水工程的最低保修期限为（　　）。", "5年", {"2年", "3年", "10年"},
         "《建设工程质量管理条例》规定的最低保修期限：@table:工程部位|最低保修期限;基础设施工程、地基基础和主体结构工程|设计文件规定的合理使用年限;屋面防水工程、有防水要求的卫生间、房间和外墙面的防渗漏|5年;供热与供冷系统|2个采暖期、供冷期;电气管线、给排水管道、设备安装和装修工程|2年@"},
        {"warranty", "最低保修期限", "电气管线、给排水管道、设备安装和装修工程的最低保修期限为（　　）。", "2年", {"1年", "3年", "5年"},
         "其他项目的保修期限由发包方与承包方约定。建设工程在保修范围和保修期限内发生质量问题的，施工单位应当履行保修义务。"},
        {"warranty", "最低保修期限", "在正常使用条件下，供热与供冷系统的最低保修期限为（　　）。", "2个采暖期、供冷期", {"1个采暖期、供冷期", "3年", "5年"},
         "供热与供冷系统的保修期以采暖期、供冷期计算，为2个采暖期、供冷期。"},
        {"warranty", "保修期的起算", "建设工程的保修期自（　　）之日起计算。", "竣工验收合格", {"工程交付使用", "竣工结算完成", "颁发施工许可证"},
         "建设工程的保修期，自竣工验收合格之日起计算。施工单位在向建设单位提交工程竣工验收报告时，应当向建设单位出具质量保修书。"},
        {"warranty", "最低保修期限", "基础设施工程、房屋建筑的地基基础工程和主体结构工程的最低保修期限为（　　）。", "设计文件规定的该工程的合理使用年限", {"50年", "70年", "终身"},
         "地基基础工程和主体结构工程关系到建筑物的安全，其保修期限为设计文件规定的该工程的合理使用年限。"},
        {"agency", "表见代理", "行为人没有代理权、超越代理权或者代理权终止后，仍然实施代理行为，相对人有理由相信行为人有代理权的，构成（　　）。", "表见代理", {"无权代理", "委托代理", "法定代理"},
         "表见代理的代理行为有效，被代理人应当承担代理行为的法律后果；被代理人承担责任后，可以向无权代理人追偿因代理行为而遭受的损失。"},
        {"agency", "无权代理", "对于无权代理，相对人可以催告被代理人自收到通知之日起（　　）内予以追认。", "30日", {"7日", "15日", "60日"},
         "被代理人未作表示的，视为拒绝追认。行为人实施的行为被追认前，善意相对人有撤销的权利。"},
        {"agency", "项目经理部的法律地位", "项目经理部不具备独立的法人资格，其在施工中实施的行为由（　　）承担法律后果。", "施工企业", {"项目经理", "项目经理部", "建设单位"},
         "项目经理部是施工企业为完成某项建设工程施工任务而设立的组织，其行为的法律后果由施工企业承担。"},
        {"safety", "安全生产许可证", "建筑施工企业安全生产许可证的有效期为（　　）年。", "3", {"1", "2", "5"},
         "安全生产许可证有效期满需要延期的，企业应当于期满前3个月向原安全生产许可证颁发管理机关办理延期手续。"},
        {"safety", "安全生产许可证", "安全生产许可证有效期满需要延期的，企业应当于期满前（　　）向原发证机关办理延期手续。", "3个月", {"1个月", "6个月", "15日"},
         "企业在安全生产许可证有效期内，严格遵守有关安全生产的法律法规，未发生死亡事故的，经同意，不再审查，有效期延期3年。"},
        {"accident", "生产安全事故等级", "造成10人以上30人以下死亡的生产安全事故属于（　　）。", "重大事故", {"特别重大事故", "较大事故", "一般事故"},
         "生产安全事故等级划分如下（“以上”包括本数，“以下”不包括本数）：@table:等级|死亡|重伤（含急性工业中毒）|直接经济损失;特别重大事故|30人以上|100人以上|1亿元以上;重大事故|10~30人|50~100人|5000万~1亿元;较大事故|3~10人|10~50人|1000万~5000万元;一般事故|3人以下|10人以下|1000万元以下@"},
        {"accident", "事故报告", "事故发生后，单位负责人接到报告后，应当于（　　）内向事故发生地县级以上人民政府安全生产监督管理部门和负有安全生产监督管理职责的有关部门报告。", "1小时", {"2小时", "12小时", "24小时"},
         "事故发生后，事故现场有关人员应当立即向本单位负责人报告；情况紧急时，事故现场有关人员可以直接向事故发生地县级以上人民政府有关部门报告。"},
        {"accident", "生产安全事故等级", "造成3人以上10人以下死亡，或者1000万元以上5000万元以下直接经济损失的事故属于（　　）。", "较大事故", {"一般事故", "重大事故", "特别重大事故"},
         "较大事故还包括造成10人以上50人以下重伤的事故。"},
        {"limitation", "诉讼时效期间", "向人民法院请求保护民事权利的普通诉讼时效期间为（　　）。", "3年", {"1年", "2年", "4年"},
         "诉讼时效期间自权利人知道或者应当知道权利受到损害以及义务人之日起计算。法律另有规定的，依照其规定。"},
        {"limitation", "诉讼时效中止", "在诉讼时效期间的最后（　　）内，因不可抗力等障碍不能行使请求权的，诉讼时效中止。", "6个月", {"3个月", "1年", "30日"},
         "自中止时效的原因消除之日起满6个月，诉讼时效期间届满。"},
        {"limitation", "诉讼时效期间", "自权利受到损害之日起超过（　　）的，人民法院不予保护；有特殊情况的，人民法院可以根据权利人的申请决定延长。", "20年", {"10年", "5年", "30年"},
         "20年为最长权利保护期间，不适用中止、中断的规定。"},
        {"arbitration", "仲裁制度", "仲裁实行（　　）制度。", "一裁终局", {"两审终审", "三审终审", "一裁两审"},
         "裁决作出后，当事人就同一纠纷再申请仲裁或者向人民法院起诉的，仲裁委员会或者人民法院不予受理。"},
        {"arbitration", "撤销仲裁裁决", "当事人申请撤销仲裁裁决的，应当自收到裁决书之日起（　　）内提出。", "6个月", {"3个月", "1个月", "1年"},
         "当事人申请撤销裁决，应向仲裁委员会所在地的中级人民法院提出，人民法院应当在受理之日起2个月内作出撤销裁决或者驳回申请的裁定。"},
    };
    return f;
}

const std::vector<Multi> &lawMulti()
{
    // Each row becomes two questions, a multiple and an indefinite choice, with different
    // shuffles. The analysis therefore must not refer to options by letter; it has to name them by
    // content.
    static const std::vector<Multi> m = {
        {"permit", "施工许可证的申请条件", "申请领取施工许可证，应当具备的条件有（　　）。",
         {"已经办理该建筑工程用地批准手续", "依法应当办理建设工程规划许可证的，已经取得建设工程规划许可证", "已经确定建筑施工企业", "有满足施工需要的资金安排、施工图纸及技术资料"},
         {"已经签订全部材料设备采购合同", "已经完成施工图预算审核"},
         "申请领取施工许可证的条件还包括：需要征收房屋的，其进度符合施工要求；有保证工程质量和安全的具体措施。"},
        {"offer", "要约与要约邀请", "下列行为中，属于要约邀请的有（　　）。", {"招标公告", "拍卖公告", "寄送的价目表", "招股说明书"},
         {"投标文件", "中标通知书"}, "投标文件为要约，中标通知书为承诺，其余均为要约邀请。"},
        {"usufruct", "用益物权", "下列权利中，属于用益物权的有（　　）。", {"土地承包经营权", "建设用地使用权", "地役权"},
         {"抵押权", "质权", "留置权"}, "抵押权、质权、留置权属于担保物权。"},
        {"labor", "劳动者单方解除", "用人单位有下列情形之一的，劳动者可以解除劳动合同的有（　　）。",
         {"未按照劳动合同约定提供劳动保护或者劳动条件的", "未及时足额支付劳动报酬的", "未依法为劳动者缴纳社会保险费的"},
         {"劳动者患病在规定的医疗期内的", "用人单位生产经营发生严重困难的"},
         "后两项是用人单位能否解除劳动合同时需考虑的情形，不属于劳动者解除劳动合同的法定事由。"},
        {"warranty", "最低保修期限", "关于建设工程最低保修期限的说法，正确的有（　　）。",
         {"屋面防水工程为5年", "有防水要求的卫生间为5年", "电气管线、给排水管道为2年"},
         {"装修工程为5年", "供热与供冷系统为1个采暖期、供冷期"}, "装修工程为2年；供热与供冷系统为2个采暖期、供冷期。"},
        {"agency", "表见代理", "构成表见代理应当具备的要件有（　　）。", {"行为人没有代理权、超越代理权或者代理权已终止", "相对人主观上善意且无过失", "相对人有理由相信行为人有代理权"},
         {"被代理人事后予以追认", "行为人与相对人恶意串通"}, "被代理人追认的是无权代理转为有权代理；恶意串通损害他人合法权益的民事法律行为无效。"},
        {"accident", "事故调查报告", "生产安全事故调查报告应当包括的内容有（　　）。",
         {"事故发生单位概况", "事故发生经过和事故救援情况", "事故造成的人员伤亡和直接经济损失", "事故发生的原因和事故性质"},
         {"事故责任人的家庭经济状况"}, "调查报告还应包括事故责任的认定以及对事故责任者的处理建议、事故防范和整改措施。"},
        {"limitation", "诉讼时效中断", "下列情形中，导致诉讼时效中断的有（　　）。",
         {"权利人向义务人提出履行请求", "义务人同意履行义务", "权利人提起诉讼或者申请仲裁"},
         {"发生不可抗力", "权利人被宣告失踪"}, "不可抗力等障碍发生在诉讼时效期间最后6个月内的，导致诉讼时效中止而非中断。"},
        {"arbitration", "仲裁范围", "下列纠纷中，可以申请仲裁的有（　　）。", {"建设工程施工合同纠纷", "货物买卖合同纠纷", "设备租赁合同纠纷"},
         {"婚姻、收养纠纷", "依法应当由行政机关处理的行政争议"}, "平等主体的公民、法人和其他组织之间发生的合同纠纷和其他财产权益纠纷，可以仲裁。"},
        {"forms", "法的形式", "下列规范性文件中，属于行政法规的有（　　）。", {"建设工程质量管理条例", "建设工程安全生产管理条例", "安全生产许可证条例"},
         {"中华人民共和国建筑法", "建筑业企业资质管理规定"}, "《建筑法》属于法律；《建筑业企业资质管理规定》属于部门规章。"},
        {"safety", "安全生产许可证", "建筑施工企业取得安全生产许可证，应当具备的安全生产条件有（　　）。",
         {"建立、健全安全生产责任制", "保证本单位安全生产条件所需资金的投入", "设置安全生产管理机构，配备专职安全生产管理人员", "依法参加工伤保险"},
         {"企业注册资本达到5000万元以上"}, "安全生产许可证条件与企业注册资本规模无关。"},
        {"builder", "注册建造师的注册", "申请人有下列情形之一的，不予注册的有（　　）。",
         {"不具有完全民事行为能力的", "申请在两个或者两个以上单位注册的", "因执业活动受到刑事处罚，自刑事处罚执行完毕之日起至申请注册之日止不满5年的"},
         {"取得资格证书已满2年的", "在一个单位申请注册的"}, "注册建造师只能受聘于一个单位并在该单位注册。"},
    };
    return m;
}

const std::vector<Essay> &lawEssays()
{
    // Answers are HTML: the numbered parts are separated by line breaks, and comparisons are
    // written as table marks with the header in the first row.
    static const std::vector<Essay> e = {
        {"permit", "施工许可证的有效期限", "简述施工许可证延期、中止施工与恢复施工的规定。",
         "（1）建设单位应当自领取施工许可证之日起3个月内开工；因故不能按期开工的，应当向发证机关申请延期；延期以两次为限，每次不超过3个月。<br>（2）在建工程因故中止施工的，建设单位应当自中止施工之日起1个月内向发证机关报告，并做好维护管理工作。<br>（3）恢复施工时应当向发证机关报告；中止施工满1年的工程恢复施工前，应当报发证机关核验施工许可证。"},
        {"agency", "表见代理", "简述表见代理的构成要件及其法律后果。",
         "构成要件：行为人无代理权；相对人有理由相信行为人有代理权；相对人主观上善意且无过失；行为人与相对人之间的民事行为具备生效要件。<br>法律后果：代理行为有效，由被代理人承担责任；被代理人可向行为人追偿。"},
        {"accident", "生产安全事故等级", "简述生产安全事故的等级划分标准。",
         "@table:等级|死亡|重伤|直接经济损失;特别重大事故|30人以上|100人以上|1亿元以上;重大事故|10人以上30人以下|50人以上100人以下|5000万元以上1亿元以下;较大事故|3人以上10人以下|10人以上50人以下|1000万元以上5000万元以下;一般事故|3人以下|10人以下|1000万元以下@"},
        {"limitation", "诉讼时效中止与中断", "简述诉讼时效中止与诉讼时效中断的区别。",
         "@table:比较项|诉讼时效中止|诉讼时效中断;发生时间|诉讼时效期间的最后6个月内|诉讼时效期间内任何时间;法定事由|不可抗力、无民事行为能力人没有法定代理人等障碍|权利人提出请求、义务人同意履行、提起诉讼或申请仲裁等;法律效果|障碍消除之日起满6个月时效期间届满|从中断、有关程序终结时起重新计算@"},
        {"labor", "试用期", "简述劳动合同试用期的法定期限。",
         "@table:劳动合同期限|试用期;以完成一定工作任务为期限或不满3个月|不得约定;3个月以上不满1年|不超过1个月;1年以上不满3年|不超过2个月;3年以上及无固定期限|不超过6个月@试用期包含在劳动合同期限内。"},
        {"offer", "承诺", "简述承诺的生效时间及承诺期限的确定。",
         "承诺通知到达要约人时生效；承诺不需要通知的，根据交易习惯或者要约的要求作出承诺的行为时生效。要约确定了承诺期限的，承诺应当在要约确定的期限内到达要约人；要约没有确定承诺期限的，以对话方式作出的要约应当即时作出承诺，以非对话方式作出的要约，承诺应当在合理期限内到达。"},
    };
    return e;
}

void lawCases(Builder &b)
{
    // Three months from 1 March 2023 end on 1 June, so on 10 July the permit has lapsed, as no
    // extension was requested. The dates carry the answer; moving either one means checking that
    // the gap still exceeds three months.
    b.caseQuestion("permit", "施工许可证的有效期限",
                   QStringLiteral("<p>背景资料：</p><p>某房地产开发公司投资建设一栋28层住宅楼，于2023年3月1日领取施工许可证。因周边拆迁未完成，至2023年7月10日仍未开工，开发公司也未向发证机关申请延期。2023年8月，开发公司要求施工单位进场施工。</p>"),
                   Json::array({childSingle(QStringLiteral("该工程施工许可证的状态为（　　）。"), QStringLiteral("已自行废止"),
                                            {QStringLiteral("仍然有效"), QStringLiteral("自动延期3个月"), QStringLiteral("经监理同意后有效")},
                                            QStringLiteral("建设单位应当自领取施工许可证之日起3个月内开工，既不开工又不申请延期的，施工许可证自行废止。"), 0),
                                childEssay(QStringLiteral("开发公司要求施工单位进场施工前应当怎样办理？"),
                                           QStringLiteral("施工许可证已经废止，开发公司应当重新申请领取施工许可证后方可开工。"))}));
    // Five years from acceptance on 20 May 2021 run to 20 May 2026, so the leaks of June 2024 fall
    // inside the period. Slot 2 puts that date at C. In the second child the first two statements
    // are the right ones, matching the fixed "A,B".
    b.caseQuestion("warranty", "最低保修期限",
                   QStringLiteral("<p>背景资料：</p><p>某办公楼工程于2021年5月20日竣工验收合格并交付使用。2024年6月，使用单位发现屋面多处渗漏、部分卫生间墙面返潮，通知施工单位维修。施工单位以工程已交付使用3年、超过保修期为由拒绝维修。</p>"),
                   Json::array({childSingle(QStringLiteral("该工程屋面防水的最低保修期限截止于（　　）。"), QStringLiteral("2026年5月20日"),
                                            {QStringLiteral("2023年5月20日"), QStringLiteral("2024年5月20日"), QStringLiteral("2031年5月20日")},
                                            QStringLiteral("屋面防水工程最低保修期限为5年，自竣工验收合格之日起计算。"), 2),
                                childMulti(QStringLiteral("关于施工单位的做法，下列说法正确的有（　　）。"),
                                           {QStringLiteral("施工单位应当履行保修义务"), QStringLiteral("有防水要求的卫生间保修期限为5年"),
                                            QStringLiteral("施工单位可以拒绝维修"), QStringLiteral("保修期自交付使用之日起计算")},
                                           QStringLiteral("A,B"), QStringLiteral("保修期自竣工验收合格之日起计算；屋面和有防水要求的卫生间均在5年保修期内。")),
                                childEssay(QStringLiteral("保修费用应当如何承担？"),
                                           QStringLiteral("保修费用由造成质量缺陷的责任方承担。因施工单位原因造成的质量缺陷，由施工单位负责维修并承担费用。"))}));
    // Four deaths lie between 3 and 10, and a loss of 12 million yuan lies between 10 and 50
    // million, so both measures lead to the same grade. The delay named in the last child is the
    // span from 14:00 to 16:30, or 2.5 hours.
    b.caseQuestion("accident", "事故报告",
                   QStringLiteral("<p>背景资料：</p><p>某施工现场一台塔式起重机在顶升作业时发生倒塌，造成4人死亡、2人重伤，直接经济损失约1200万元。事故发生后，现场负责人于当日14:00报告项目经理，项目经理于16:30报告企业负责人。</p>"),
                   Json::array({childSingle(QStringLiteral("该事故的等级为（　　）。"), QStringLiteral("较大事故"),
                                            {QStringLiteral("一般事故"), QStringLiteral("重大事故"), QStringLiteral("特别重大事故")},
                                            QStringLiteral("死亡3人以上10人以下、直接经济损失1000万元以上5000万元以下，为较大事故。"), 1),
                                childSingle(QStringLiteral("企业负责人接到报告后，应当在（　　）内向有关部门报告。"), QStringLiteral("1小时"),
                                            {QStringLiteral("2小时"), QStringLiteral("12小时"), QStringLiteral("24小时")},
                                            QStringLiteral("单位负责人接到报告后，应当于1小时内报告。"), 0),
                                childEssay(QStringLiteral("指出事故报告过程中的不妥之处。"),
                                           QStringLiteral("项目经理延迟2.5小时报告企业负责人不妥。事故现场有关人员应当立即向本单位负责人报告。"))}));
    // A contract of two years falls in the band from one to three years, so the limit is two
    // months and the agreed three are too long. Slot 3 places the answer at D. The 70% wage is a
    // second point, taken up in the essay child against the 80% floor.
    b.caseQuestion("labor", "试用期",
                   QStringLiteral("<p>背景资料：</p><p>2023年4月，某施工企业与技术员张某签订了为期2年的劳动合同，约定试用期3个月，试用期工资为转正工资的70%。试用期第二个月，张某提前3日通知企业解除劳动合同。</p>"),
                   Json::array({childSingle(QStringLiteral("该劳动合同约定的试用期最长不得超过（　　）。"), QStringLiteral("2个月"),
                                            {QStringLiteral("1个月"), QStringLiteral("3个月"), QStringLiteral("6个月")},
                                            QStringLiteral("劳动合同期限1年以上不满3年的，试用期不得超过2个月。"), 3),
                                childEssay(QStringLiteral("张某解除劳动合同的做法是否合法？说明理由。"),
                                           QStringLiteral("合法。劳动者在试用期内提前3日通知用人单位，可以解除劳动合同。另外，试用期工资不得低于本单位相同岗位最低档工资或者劳动合同约定工资的80%，约定70%不合法。"))}));
}

// ---------------------------------------------------------------------------------------------
// 建设工程项目管理 / 施工管理

const std::vector<Fact> &managementFacts()
{
    // Some section keys also occur in other tables. "safety" is used here and in lawFacts:
    // madeQuestions keeps the two apart by pool, but patternText searches both, so a chapter
    // mapped to "safety" draws on rows of either table.
    static const std::vector<Fact> f = {
        {"goals", "施工方项目管理的任务", "在施工方项目管理的任务中，（　　）是项目管理中最重要的任务。", "安全管理", {"成本控制", "进度控制", "合同管理"},
         "安全管理关系到人身的健康与安全，而投资控制、进度控制、质量控制和合同管理等则主要涉及物质的利益，因此安全管理是项目管理中最重要的任务。"},
        {"goals", "项目管理的核心任务", "建设工程项目管理的核心任务是项目的（　　）。", "目标控制", {"组织协调", "信息管理", "合同管理"},
         "项目管理的核心任务是项目的目标控制，没有明确目标的建设工程不是项目管理的对象。"},
        {"goals", "项目的全寿命周期", "建设工程项目的全寿命周期包括项目的决策阶段、实施阶段和（　　）。", "使用阶段", {"设计阶段", "保修阶段", "招标阶段"},
         "项目的实施阶段包括设计前的准备阶段、设计阶段、施工阶段、动用前准备阶段和保修期。"},
        {"org", "组织结构模式", "每一个工作部门只有一个直接的上级部门，指令来源唯一的组织结构模式是（　　）。", "线性组织结构", {"职能组织结构", "矩阵组织结构", "事业部组织结构"},
         "在线性组织结构中，每一个工作部门只能对其直接的下属部门下达工作指令，避免了由于矛盾的指令而影响组织系统的运行。常见的施工项目经理部组织结构如下图所示。@pic:site_organization.png@"},
        {"org", "组织结构模式", "矩阵组织结构中，每一项纵向和横向交汇的工作，指令来源为（　　）个。", "2", {"1", "3", "4"},
         "矩阵组织结构设纵向和横向两种不同类型的工作部门，指令来自纵向和横向两个工作部门。为避免矛盾指令，可以采用以纵向或横向工作部门指令为主的矩阵组织结构。"},
        {"org", "组织工具", "反映一个组织系统中各项工作之间逻辑关系的组织工具是（　　）。", "工作流程图", {"组织结构图", "项目结构图", "合同结构图"},
         "工作流程图反映的是动态关系；组织结构图反映组织系统中各工作部门之间的指令关系；项目结构图反映组成项目的所有工作任务。"},
        {"org", "组织工具", "通过树状图的方式对一个项目的结构进行逐层分解，以反映组成该项目所有工作任务的组织工具是（　　）。", "项目结构图", {"组织结构图", "工作流程图", "合同结构图"},
         "项目结构图也称WBS，图中矩形框表示工作任务，矩形框之间用直线连接。"},
        {"network", "关键工作", "在双代号网络计划中，总时差最小的工作为（　　）。", "关键工作", {"非关键工作", "虚工作", "起始工作"},
         "当计划工期等于计算工期时，总时差为零的工作为关键工作。"},
        {"network", "自由时差", "工作的自由时差是指在不影响其（　　）的前提下，本工作可以利用的机动时间。", "紧后工作最早开始时间", {"紧后工作最迟开始时间", "总工期", "紧前工作最早完成时间"},
         "自由时差 FF = min(紧后工作ES) − 本工作EF；自由时差总是小于或等于总时差。"},
        {"network", "总时差", "工作的总时差是指在不影响（　　）的前提下，本工作可以利用的机动时间。", "总工期", {"紧后工作最早开始时间", "紧前工作最早完成时间", "关键线路长度"},
         "总时差 TF = LS − ES = LF − EF。"},
        {"flow", "流水参数", "在组织流水施工时，某施工过程在某施工段上的作业持续时间称为（　　）。", "流水节拍", {"流水步距", "流水施工工期", "间歇时间"},
         "流水施工的时间参数包括流水节拍、流水步距和流水施工工期。"},
        {"flow", "流水参数", "相邻两个施工过程（或专业工作队）相继开始施工的最小间隔时间称为（　　）。", "流水步距", {"流水节拍", "技术间歇", "流水强度"},
         "流水步距的数目取决于参加流水的施工过程数，施工过程数为n时，流水步距共有n−1个。"},
        {"flow", "等节奏流水施工", "固定节拍流水施工中，各施工过程在各施工段上的流水节拍相等，且流水步距（　　）流水节拍。", "等于", {"大于", "小于", "不小于两倍的"},
         "固定节拍流水施工的特点：流水节拍均相等；流水步距相等且等于流水节拍；专业工作队数等于施工过程数；施工段之间没有空闲时间。@pic:flow_gantt.png@"},
        {"ev", "赢得值法", "赢得值法中，费用偏差CV为负值时，表示（　　）。", "项目运行超出预算费用", {"项目运行节支", "进度延误", "进度提前"},
         "费用偏差CV = BCWP − ACWP；CV < 0 表示超支，CV > 0 表示节支。"},
        {"ev", "赢得值法", "进度偏差SV等于已完工作预算费用减去（　　）。", "计划工作预算费用", {"已完工作实际费用", "计划工作实际费用", "预算总费用"},
         "SV = BCWP − BCWS；SV < 0 表示进度延误，SV > 0 表示进度提前。赢得值法的三条曲线如下图所示。@pic:earned_value.png@"},
        {"ev", "赢得值法", "费用绩效指数CPI小于1时，表示（　　）。", "实际费用高于预算费用", {"实际费用低于预算费用", "实际进度落后于计划进度", "实际进度快于计划进度"},
         "CPI = BCWP / ACWP；CPI < 1 超支，CPI > 1 节支；SPI = BCWP / BCWS，SPI < 1 进度延误。"},
        {"costplan", "施工成本计划", "按施工进度编制的施工成本计划，其结果通常用（　　）表示。", "时间-成本累积曲线（S形曲线）", {"直方图", "排列图", "控制图"},
         "按施工进度编制施工成本计划，通常利用控制项目进度的网络图进一步扩充得到，可以在网络图上按月编制成本计划直方图，也可以用S形曲线表示。"},
        {"costplan", "施工成本分析方法", "施工成本分析的基本方法包括比较法、因素分析法、差额计算法和（　　）。", "比率法", {"价值工程法", "排列图法", "专家评分法"},
         "因素分析法又称连环置换法，用来分析各种因素对成本的影响程度；差额计算法是因素分析法的一种简化形式。"},
        {"quality", "排列图法", "质量统计方法中，用于寻找影响质量的主次因素的方法是（　　）。", "排列图法", {"因果分析图法", "直方图法", "控制图法"},
         "排列图中，按累计频率划分为三个区：@table:区间|类别|说明;0~80%|A类|主要问题，进行重点管理;80%~90%|B类|次要问题，作为次重点管理;90%~100%|C类|一般问题，按照常规适当加强管理@"},
        {"quality", "排列图法", "在排列图中，累计频率在（　　）区间的问题为A类问题，即主要问题。", "0~80%", {"0~70%", "80%~90%", "90%~100%"},
         "累计频率在80%~90%的为B类问题，在90%~100%的为C类问题。"},
        {"quality", "质量控制环节", "施工质量控制的基本环节包括事前质量控制、事中质量控制和（　　）。", "事后质量控制", {"竣工验收", "质量保修", "质量评定"},
         "事前质量控制强调预防；事中质量控制包括自控和监控两大环节，关键是坚持质量标准；事后质量控制包括对质量活动结果的评价、认定和质量偏差的纠正。"},
        {"quality", "PDCA循环", "PDCA循环中的“C”是指（　　）。", "检查", {"计划", "实施", "处置"},
         "PDCA即计划（Plan）、实施（Do）、检查（Check）和处置（Action），是质量管理的基本方法。"},
        {"safety", "施工安全", "施工现场的“三宝”是指安全帽、安全带和（　　）。", "安全网", {"安全绳", "防护栏杆", "绝缘手套"},
         "“四口”指楼梯口、电梯井口、预留洞口和通道口，“临边”指未安装栏杆的阳台、屋面、基坑周边等，都必须设置防护。"},
        {"safety", "安全教育", "施工企业新进场工人的“三级安全教育”是指公司、项目部和（　　）三级。", "班组", {"分公司", "作业队", "工段"},
         "新工人必须经过三级安全教育，考试合格后方可上岗作业。"},
        {"safety", "专项施工方案", "危险性较大的分部分项工程专项施工方案应当由（　　）组织编制。", "施工单位", {"建设单位", "监理单位", "设计单位"},
         "实行施工总承包的，专项施工方案应当由施工总承包单位组织编制；超过一定规模的危大工程，施工单位应当组织召开专家论证会。"},
        {"claim", "索赔程序", "承包人应在知道或应当知道索赔事件发生后（　　）天内，向监理人递交索赔意向通知书。", "28", {"14", "21", "42"},
         "承包人未在前述28天内发出索赔意向通知书的，丧失要求追加付款和（或）延长工期的权利。"},
        {"claim", "索赔程序", "索赔事件具有持续影响的，承包人应在索赔事件影响结束后（　　）天内，向监理人递交最终索赔通知书。", "28", {"7", "14", "42"},
         "持续影响的索赔事件，承包人应按合理时间间隔继续递交延续索赔通知，说明持续影响的实际情况和记录。"},
        {"claim", "可索赔的内容", "因发包人未按合同约定提供施工现场导致工期延误的，承包人可以索赔（　　）。", "工期、费用和利润", {"仅工期", "仅费用", "工期和费用"},
         "可索赔内容归纳如下：@table:事件|工期|费用|利润;发包人未按约定提供现场或图纸|√|√|√;异常恶劣的气候条件|√| | ;不可抗力导致的停工|√|部分| ;发包人要求提前竣工| |√|√@"},
    };
    return f;
}

const std::vector<Multi> &managementMulti()
{
    // Right and wrong options are listed apart here and mixed by Builder::multi. Any split works
    // as long as at least two are right.
    static const std::vector<Multi> m = {
        {"goals", "施工方项目管理的任务", "施工方项目管理的任务包括（　　）。", {"施工安全管理", "施工成本控制", "施工进度控制", "施工质量控制"},
         {"项目融资管理", "设计方案审批"}, "施工方项目管理的任务还包括施工合同管理、施工信息管理以及与施工有关的组织与协调。"},
        {"network", "关键线路", "关于双代号网络计划中关键线路的说法，正确的有（　　）。", {"线路上各项工作持续时间之和最长", "关键线路上的工作均为关键工作", "网络计划中至少有一条关键线路"},
         {"关键线路上不能有虚工作", "关键线路在计划执行中不会转移"}, "关键线路上可以有虚工作；计划执行中，由于工作持续时间的变化，关键线路可能发生转移。"},
        {"quality", "直方图法", "质量统计方法中，直方图可用于（　　）。", {"观察分析生产过程质量是否处于正常、稳定和受控状态", "判断质量特性值的分布状态", "估算施工生产过程总体的不合格品率"},
         {"找出影响质量问题的主要因素", "逐层分析质量问题产生的原因"}, "寻找主要因素用排列图法；逐层分析原因用因果分析图法。"},
        {"ev", "赢得值法", "赢得值法的三个基本参数包括（　　）。", {"已完工作预算费用", "计划工作预算费用", "已完工作实际费用"},
         {"计划工作实际费用", "未完工作预算费用"}, "三个基本参数为BCWP、BCWS和ACWP，由此得到CV、SV、CPI和SPI四个评价指标。"},
        {"claim", "可索赔事件", "下列事件中，承包人可以向发包人提出索赔的有（　　）。", {"发包人未按合同约定提供施工场地", "发包人要求承包人提前竣工", "监理人发出错误的指令"},
         {"承包人的施工机械出现故障", "承包人施工组织不当造成返工"}, "因承包人自身原因引起的损失由承包人承担，不能索赔。"},
        {"flow", "流水参数", "流水施工参数中，属于时间参数的有（　　）。", {"流水节拍", "流水步距", "流水施工工期"},
         {"施工过程数", "施工段数"}, "施工过程数属于工艺参数，施工段数属于空间参数。"},
        {"safety", "安全检查", "施工安全检查的主要形式包括（　　）。", {"定期安全检查", "经常性安全检查", "季节性安全检查", "专项安全检查"},
         {"年度工程款审计"}, "安全检查形式还包括节假日安全检查、开工复工安全检查、设备设施安全验收检查等。"},
        {"org", "组织结构模式", "关于矩阵组织结构的说法，正确的有（　　）。", {"适用于大型组织系统", "每一项工作有纵向和横向两个指令源", "可以采用以纵向工作部门指令为主的模式"},
         {"指令来源是唯一的", "适用于小型简单项目"}, "指令来源唯一是线性组织结构的特点。"},
    };
    return m;
}

const std::vector<Essay> &managementEssays()
{
    // These reuse the topics of managementFacts in open form, under the same section keys, so they
    // share the chapter rotation with the questions made from that table.
    static const std::vector<Essay> e = {
        {"network", "时间参数", "简述双代号网络计划中工作总时差与自由时差的含义及相互关系。",
         "总时差是在不影响总工期的前提下本工作可以利用的机动时间；自由时差是在不影响紧后工作最早开始时间的前提下本工作可以利用的机动时间。自由时差小于或等于总时差；以关键节点为完成节点的工作，其总时差与自由时差相等。"},
        {"ev", "赢得值法", "简述赢得值法的四个评价指标及其判断标准。",
         "@table:指标|计算式|判断;费用偏差CV|BCWP − ACWP|CV&lt;0超支，CV&gt;0节支;进度偏差SV|BCWP − BCWS|SV&lt;0延误，SV&gt;0提前;费用绩效指数CPI|BCWP / ACWP|CPI&lt;1超支;进度绩效指数SPI|BCWP / BCWS|SPI&lt;1延误@"},
        {"claim", "索赔程序", "简述承包人提出索赔的程序。",
         "（1）知道或应当知道索赔事件发生后28天内，向监理人递交索赔意向通知书；（2）发出索赔意向通知书后28天内，递交正式索赔通知书，详细说明索赔理由以及要求追加的付款金额和（或）延长的工期，并附必要的记录和证明材料；（3）有持续影响的，按合理时间间隔递交延续索赔通知；（4）影响结束后28天内递交最终索赔通知书。"},
        {"quality", "质量控制环节", "简述施工质量控制中事前、事中、事后控制的主要内容。",
         "事前控制：编制施工质量计划，明确质量目标，分析可能导致质量目标偏离的影响因素并制定预防措施。事中控制：自我控制与他人监控相结合，关键是坚持质量标准。事后控制：对质量活动结果的评价、认定，对工序质量偏差的纠正，对不合格产品的整改和处理。"},
        {"org", "组织工具", "简述组织结构图、项目结构图和工作流程图的区别。",
         "@table:组织工具|反映的关系|图形表达;项目结构图|组成项目的所有工作任务|矩形框之间用直线连接;组织结构图|各工作部门之间的指令关系（静态）|矩形框之间用单向箭线连接;工作流程图|各项工作之间的逻辑关系（动态）|矩形框、菱形框之间用箭线连接@"},
    };
    return e;
}

void networkQuestions(Builder &b)
{
    // Shared opening of the questions on one drawn network. The picture mark sits at the end, so
    // the question sentence added after it starts a new paragraph below the picture.
    const QString intro = QStringLiteral("某工程双代号网络计划如下图所示（时间单位：天）。@pic:network_plan.png@");
    // The worked table for that network, repeated in each solution. F can start when both C (day
    // 8) and D (day 6) are done, hence ES = 8, and D keeps 8 − 6 = 2 days of free float. The
    // durations restate those of the picture, so the picture, this table and the answers below
    // have to change together.
    const QString params = QStringLiteral(
        "各工作时间参数如下：@table:工作|持续时间|ES|EF|LS|LF|TF|FF;A|3|0|3|1|4|1|0;B|4|0|4|0|4|0|0;C|5|3|8|4|9|1|0;"
        "D|2|4|6|7|9|3|2;E|6|4|10|4|10|0|0;F|4|8|12|9|13|1|1;G|3|10|13|10|13|0|0@");
    // The wrong values 12 and 10 are the lengths of the two shorter paths, 3 + 5 + 4 and 4 + 2 +
    // 4, so a reader who misses the longest path finds a matching option.
    b.single("network", "计算工期", intro + QStringLiteral("该网络计划的计算工期为（　　）天。"), QStringLiteral("13"),
             {QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("14")},
             QStringLiteral("线路①→③→⑤→⑥（B→E→G）持续时间之和为4+6+3=13天，为最长线路。") + params, 1, 2);
    b.single("network", "关键线路", intro + QStringLiteral("该网络计划的关键线路为（　　）。"), QStringLiteral("①→③→⑤→⑥"),
             {QStringLiteral("①→②→④→⑥"), QStringLiteral("①→③→④→⑥"), QStringLiteral("①→②→④→⑤→⑥")},
             QStringLiteral("三条线路长度分别为：A→C→F 12天，B→D→F 10天，B→E→G 13天，最长者为关键线路。") + params, 0, 2);
    b.single("network", "总时差", intro + QStringLiteral("工作C的总时差为（　　）天。"), QStringLiteral("1"),
             {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3")},
             QStringLiteral("工作C：ES=3，EF=8，LF=LS<sub>F</sub>=13−4=9，TF=LF−EF=1天。") + params, 2, 3);
    b.single("network", "自由时差", intro + QStringLiteral("工作D的自由时差为（　　）天。"), QStringLiteral("2"),
             {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3")},
             QStringLiteral("工作D的紧后工作F最早开始时间为8，D的最早完成时间为6，FF=8−6=2天。") + params, 3, 3);
    // Has no level argument, so the level comes from the cycle in add, unlike the four questions
    // before it.
    b.fill("network", "总时差", intro + QStringLiteral("工作D的总时差为______天。"), QStringLiteral("3"),
           QStringLiteral("TF<sub>D</sub> = LF − EF = 9 − 6 = 3天。") + params);

    // Parameters of one work from its neighbours, with numbers of its own.
    for (int k = 0; k < 14; ++k) {
        // Multiplying k and taking remainders gives varied but repeatable numbers: the start lies
        // between 3 and 19, the duration between 2 and 8.
        const int es = 3 + (k * 5) % 17, d = 2 + (k * 3) % 7;
        // The first successor starts no earlier than this work ends, and the second at least one
        // day after the first. So the minimum over both successors is always next1, and the free
        // float is just k % 4, which cannot be negative.
        const int next1 = es + d + (k % 4), next2 = next1 + 1 + (k * 2) % 5;
        const int ff = next1 - (es + d);
        // The latest finish lies at least two days after next2, so the total float is positive and
        // larger than the free float. For k = 1: start 8, duration 5, successors at 14 and 17,
        // latest finish 20, which gives a total float of 20 − 8 − 5 = 7.
        const int lf = next2 + (k % 3) + 2, tf = lf - es - d;
        // Even k asks for the free float and odd k for the total float. For k = 2 the work runs
        // from 13 to 21 and its successors start at 23 and 28, so the answer is 2; the options
        // include 7, the result of using the later successor.
        if (k % 2 == 0)
            b.single("network", "自由时差",
                     QStringLiteral("在某工程双代号网络计划中，工作M的最早开始时间为第%1天，持续时间为%2天，其两项紧后工作的最早开始时间分别为第%3天和第%4天，则工作M的自由时差为（　　）天。")
                         .arg(es).arg(d).arg(next1).arg(next2),
                     QString::number(ff), {QString::number(ff + 1), QString::number(next2 - es - d), QString::number(ff + d)},
                     QStringLiteral("工作M的最早完成时间EF = %1 + %2 = %3；自由时差 FF = min(%4, %5) − %3 = %6天。")
                         .arg(es).arg(d).arg(es + d).arg(next1).arg(next2).arg(ff),
                     k, 2);
        else
            b.single("network", "总时差",
                     QStringLiteral("某工程网络计划中，工作N的最早开始时间为第%1天，持续时间为%2天，最迟完成时间为第%3天，则工作N的总时差为（　　）天。")
                         .arg(es).arg(d).arg(lf),
                     QString::number(tf), {QString::number(tf + d), QString::number(qMax(0, tf - 1)) == QString::number(tf) ? QString::number(tf + 2) : QString::number(qMax(0, tf - 1)), QString::number(lf - es)},
                     QStringLiteral("TF = LF − EF = %1 − (%2 + %3) = %4天。").arg(lf).arg(es).arg(d).arg(tf), k, 2);
    }
}

void flowQuestions(Builder &b)
{
    // The calculated length, (4 + 3 − 1) × 2 = 12, depends on the four sections, three processes
    // and two-day beat of the pictured chart. buildingPictures asks about the same chart and
    // relies on the same numbers.
    b.single("flow", "固定节拍流水施工",
             QStringLiteral("某现浇钢筋混凝土工程分为4个施工段组织流水施工，其横道图如下。@pic:flow_gantt.png@该工程的流水施工工期为（　　）天。"),
             QStringLiteral("12"), {QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("14")},
             QStringLiteral("固定节拍流水施工工期 T = (m + n − 1)·t = (4 + 3 − 1) × 2 = 12天。"), 2, 2);
    for (int k = 0; k < 12; ++k) {
        // k % 4 and k / 4 together give a different pair of sections and processes in each of the
        // twelve rounds. Every third round, starting with k = 1, adds a pause of two days.
        const int m = 3 + k % 4, n = 3 + (k / 4) % 3, t = 2 + k % 3, g = k % 3 == 1 ? 2 : 0;
        // For k = 1 there are 4 sections, 3 processes, a beat of 3 days and a pause of 2, so T =
        // (4 + 3 − 1) × 3 + 2 = 20 days.
        const int T = (m + n - 1) * t + g;
        // Left empty when there is no pause, so the sentence closes up without a trace of it. The
        // solution still shows the term as + 0.
        const QString gap = g ? QStringLiteral("，第二、三施工过程之间有%1天技术间歇").arg(g) : QString();
        b.single("flow", "固定节拍流水施工",
                 QStringLiteral("某分部工程划分为%1个施工段，有%2个施工过程，流水节拍均为%3天%4，组织固定节拍流水施工，则流水施工工期为（　　）天。")
                     .arg(m).arg(n).arg(t).arg(gap),
                 QString::number(T), {QString::number(m * n * t), QString::number((m + n) * t + g), QString::number((m + n - 1) * t + g + t)},
                 QStringLiteral("T = (m + n − 1)·t + ΣG = (%1 + %2 − 1) × %3 + %4 = %5天。").arg(m).arg(n).arg(t).arg(g).arg(T), k);
    }
    // Accelerated multiple-rhythm flow: K is the greatest common divisor of the beats.
    const int beats[][3] = {{2, 4, 6}, {4, 2, 6}, {2, 6, 4}, {3, 6, 9}, {6, 3, 3}, {4, 8, 4}, {2, 2, 6}, {6, 4, 2}};
    // The bound matches the eight rows of beats; a new row needs the bound raised with it.
    for (int k = 0; k < 8; ++k) {
        const int m = 4 + k % 3;
        const int *t = beats[k];
        // The common step between teams. Since K divides each of the three beats, the divisions on
        // the next line are exact.
        const int K = std::gcd(std::gcd(t[0], t[1]), t[2]);
        // A process whose beat is several times K gets that many teams. Beats 2, 4 and 6 give K =
        // 2 and 1 + 2 + 3 = 6 teams; with 4 sections that makes T = (4 + 6 − 1) × 2 = 18 days.
        const int teams = t[0] / K + t[1] / K + t[2] / K;
        const int T = (m + teams - 1) * K;
        // One wrong option, (m + 3 − 1) × K, counts the three processes instead of the teams. As
        // the three beats are not all equal in any row, there are more than three teams and this
        // value stays below T.
        b.single("flow", "成倍节拍流水施工",
                 QStringLiteral("某工程划分为%1个施工段，有甲、乙、丙三个施工过程，流水节拍分别为%2天、%3天、%4天，组织加快的成倍节拍流水施工，则流水施工工期为（　　）天。")
                     .arg(m).arg(t[0]).arg(t[1]).arg(t[2]),
                 QString::number(T), {QString::number(T + K), QString::number((m + 3 - 1) * K), QString::number(T + 2 * K)},
                 QStringLiteral("流水步距K = 最大公约数(%1, %2, %3) = %4；专业工作队数 n' = %1/%4 + %2/%4 + %3/%4 = %5；T = (m + n' − 1)K = (%6 + %5 − 1) × %4 = %7天。")
                     .arg(t[0]).arg(t[1]).arg(t[2]).arg(K).arg(teams).arg(m).arg(T),
                 k + 1, 3);
    }
}

void earnedValueQuestions(Builder &b)
{
    for (int k = 0; k < 16; ++k) {
        // The earned value is set from 150 below to 109 above the planned one, and the actual cost
        // from 120 below to 159 above the earned one. So overruns and savings, delays and leads
        // can all occur. For k = 0 the figures are 800, 650 and 530, giving a cost variance of 120
        // and a schedule variance of −150.
        const int bcws = 800 + (k * 137) % 900, bcwp = bcws - 150 + (k * 53) % 260, acwp = bcwp - 120 + (k * 71) % 280;
        const int cv = bcwp - acwp, sv = bcwp - bcws;
        const QString data = QStringLiteral("@table:参数|金额（万元）;计划工作预算费用BCWS|%1;已完工作预算费用BCWP|%2;已完工作实际费用ACWP|%3@")
                                 .arg(bcws).arg(bcwp).arg(acwp);
        // The data table goes in last, so nothing inside it is searched for place markers. Its
        // closing mark ends the paragraph, and the question sentence added later opens the next
        // one.
        const QString stem = QStringLiteral("某工程施工到第%1个月月底时，经统计分析得到如下数据：%2").arg(3 + k % 8).arg(data);
        // Sixteen rounds over four cases give four questions of each kind. The default case is a
        // blank to fill, the others are single choices.
        switch (k % 4) {
        case 0:
            // The tests catch wrong values that would equal the right one: a variance of zero is
            // its own opposite, and both variances can coincide. For k = 0 the answer is 120 and
            // the wrong options are −120, −150 and −270.
            b.single("ev", "费用偏差", stem + QStringLiteral("则该工程此时的费用偏差为（　　）万元。"), QString::number(cv),
                     {QString::number(-cv == cv ? cv + 40 : -cv), QString::number(sv == cv ? sv + 30 : sv), QString::number(acwp - bcws)},
                     QStringLiteral("CV = BCWP − ACWP = %1 − %2 = %3万元，%4。").arg(bcwp).arg(acwp).arg(cv).arg(cv < 0 ? "表示超支" : "表示节支"), k, 2);
            break;
        case 1:
            b.single("ev", "进度偏差", stem + QStringLiteral("则该工程此时的进度偏差为（　　）万元。"), QString::number(sv),
                     {QString::number(-sv == sv ? sv + 40 : -sv), QString::number(cv == sv ? cv + 30 : cv), QString::number(acwp - bcws == sv ? sv - 20 : acwp - bcws)},
                     QStringLiteral("SV = BCWP − BCWS = %1 − %2 = %3万元，%4。").arg(bcwp).arg(bcws).arg(sv).arg(sv < 0 ? "表示进度延误" : "表示进度提前"), k, 2);
            break;
        case 2: {
            // The cast keeps this from being an integer division, which would cut 1030 / 1052 down
            // to 0 instead of 0.98.
            const double cpi = double(bcwp) / acwp;
            // The schedule index serves as a wrong option unless it prints the same as the cost
            // index. The comparison is made on the formatted text, because two different ratios
            // can round to the same two decimals.
            b.single("ev", "费用绩效指数", stem + QStringLiteral("则该工程此时的费用绩效指数CPI为（　　）。"), num(cpi),
                     {num(1 / cpi), num(double(bcwp) / bcws) == num(cpi) ? num(cpi + 0.05) : num(double(bcwp) / bcws), num(double(acwp) / bcws)},
                     QStringLiteral("CPI = BCWP / ACWP = %1 / %2 ≈ %3，%4。").arg(bcwp).arg(acwp).arg(num(cpi)).arg(cpi < 1 ? "小于1，表示超支" : "大于1，表示节支"), k, 3);
            break;
        }
        default:
            b.fill("ev", "进度绩效指数", stem + QStringLiteral("该工程此时的进度绩效指数SPI为______（保留两位小数）。"), num(double(bcwp) / bcws),
                   QStringLiteral("SPI = BCWP / BCWS = %1 / %2 ≈ %3。").arg(bcwp).arg(bcws).arg(num(double(bcwp) / bcws)));
        }
    }
}

void managementCases(Builder &b)
{
    // Uses the network of networkQuestions. C has one day of float, so a delay of three days
    // lengthens the project by two. E lies on the critical path, but its delay is the contractor's
    // own doing, so nothing can be claimed whatever the float.
    b.caseQuestion("network", "网络计划",
                   QStringLiteral("<p>背景资料：</p><p>某施工单位承接一栋框架结构办公楼工程，经监理批准的施工网络计划如下图所示（时间单位：天）。@pic:network_plan.png@</p><p>施工过程中发生如下事件：事件一，工作C因设计变更推迟3天完成；事件二，工作E因施工单位机械故障延误2天。</p>"),
                   Json::array({childSingle(QStringLiteral("事件一发生后，总工期（　　）。"), QStringLiteral("延长2天"),
                                            {QStringLiteral("不受影响"), QStringLiteral("延长3天"), QStringLiteral("延长1天")},
                                            QStringLiteral("工作C总时差为1天，推迟3天使总工期延长3−1=2天。"), 1),
                                childSingle(QStringLiteral("就事件二，施工单位可以索赔的工期为（　　）天。"), QStringLiteral("0"),
                                            {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                                            QStringLiteral("机械故障属于施工单位自身原因，不能索赔。"), 0),
                                childEssay(QStringLiteral("写出该网络计划的关键线路并计算计算工期。"),
                                           QStringLiteral("关键线路为①→③→⑤→⑥（B→E→G），计算工期为4+6+3=13天。"))}));
    // The totals row is typed in, not summed by the code: 420 + 680 + 900 = 2000, 420 + 610 + 720
    // = 1750 and 398 + 655 + 760 = 1813. The children work from the totals, so a changed line item
    // has to be carried into them and into the solutions.
    b.caseQuestion("ev", "赢得值法",
                   QStringLiteral("<p>背景资料：</p><p>某施工项目进行到第6个月时，项目经理部对进度和费用进行检查，相关数据如下：@table:工作|计划工作预算费用（万元）|已完工作预算费用（万元）|已完工作实际费用（万元）;土方工程|420|420|398;基础工程|680|610|655;主体结构|900|720|760;合计|2000|1750|1813@</p>"),
                   Json::array({childSingle(QStringLiteral("第6个月末该项目的费用偏差为（　　）万元。"), QStringLiteral("−63"),
                                            {QStringLiteral("63"), QStringLiteral("−250"), QStringLiteral("−187")},
                                            QStringLiteral("CV = BCWP − ACWP = 1750 − 1813 = −63万元，超支。"), 0),
                                childSingle(QStringLiteral("第6个月末该项目的进度偏差为（　　）万元。"), QStringLiteral("−250"),
                                            {QStringLiteral("250"), QStringLiteral("−63"), QStringLiteral("−187")},
                                            QStringLiteral("SV = BCWP − BCWS = 1750 − 2000 = −250万元，进度延误。"), 2),
                                childEssay(QStringLiteral("分析该项目的费用和进度状况，并提出纠偏措施。"),
                                           QStringLiteral("CPI = 1750/1813 ≈ 0.97 < 1，费用超支；SPI = 1750/2000 = 0.875 < 1，进度延误。应增加资源投入加快进度，同时优化施工方案、加强材料和人工成本控制。@pic:earned_value.png@"))}));
    // The defects add up to 46 + 28 + 10 + 8 + 8 = 100, so counts and percentages agree. The
    // running shares are 46, 74 and 84 percent, which puts the first two in class A and the third
    // in class B. The base is the 100 defects, not the 200 points inspected.
    b.caseQuestion("quality", "排列图法",
                   QStringLiteral("<p>背景资料：</p><p>某住宅工程对现浇混凝土楼板的质量问题进行了统计，共检查200个点，不合格点数如下：@table:序号|质量问题|不合格点数;1|表面平整度|46;2|截面尺寸|28;3|预埋件位置|10;4|蜂窝麻面|8;5|其他|8@</p>"),
                   Json::array({childMulti(QStringLiteral("按排列图法，属于A类问题的有（　　）。"),
                                           {QStringLiteral("表面平整度"), QStringLiteral("截面尺寸"), QStringLiteral("预埋件位置"), QStringLiteral("蜂窝麻面")},
                                           QStringLiteral("A,B"), QStringLiteral("不合格点总数100，累计频率：表面平整度46%，截面尺寸74%，预埋件位置84%。0~80%为A类。")),
                                childEssay(QStringLiteral("计算预埋件位置问题的累计频率并判断其类别。"),
                                           QStringLiteral("累计频率 = (46 + 28 + 10) / 100 = 84%，位于80%~90%区间，属于B类问题。"))}));
}

// ---------------------------------------------------------------------------------------------
// 建设工程经济

const std::vector<Fact> &economicsFacts()
{
    // Covers rules and definitions; the formulas some analyses mention are exercised with numbers
    // in economicsCalculations under the same section keys.
    static const std::vector<Fact> f = {
        {"interest", "利率", "在市场经济条件下，利率的高低首先取决于（　　）。", "社会平均利润率", {"借贷资本的供求情况", "通货膨胀", "借出资本的期限长短"},
         "利率随社会平均利润率的变化而变化；在社会平均利润率不变的情况下，利率高低取决于金融市场上借贷资本的供求情况。"},
        {"effective", "有效利率", "当一年内计息周期数m大于1时，年有效利率（　　）年名义利率。", "大于", {"小于", "等于", "不一定大于"},
         "年有效利率 i<sub>eff</sub> = (1 + r/m)<sup>m</sup> − 1，计息周期越短，有效利率与名义利率的差异越大。"},
        {"payback", "投资回收期", "静态投资回收期（　　）基准投资回收期时，表明技术方案可以考虑接受。", "小于或等于", {"大于", "大于或等于", "不等于"},
         "静态投资回收期的不足是没有全面考虑技术方案整个计算期内的现金流量，只考虑回收之前的效果。"},
        {"npv", "财务净现值", "技术方案的财务净现值（　　）0时，该方案财务上可行。", "大于或等于", {"小于", "小于或等于", "不等于"},
         "FNPV = Σ(CI − CO)<sub>t</sub>(1 + i<sub>c</sub>)<sup>−t</sup>；财务净现值是评价技术方案盈利能力的绝对指标。"},
        {"bep", "盈亏平衡分析", "盈亏平衡点越低，技术方案投产后盈利的可能性越（　　），适应市场变化的能力越强。", "大", {"小", "不变", "无法判断"},
         "盈亏平衡点反映技术方案对市场变化的适应能力和抗风险能力。"},
        {"equipment", "设备经济寿命", "设备的经济寿命是指设备从投入使用开始，到（　　）最小的使用年限。", "年平均使用成本", {"年运行成本", "年资产消耗成本", "年维修费用"},
         "设备的经济寿命是从经济观点确定的设备更新的最佳时刻，由设备维护费用的提高和使用价值的降低决定。"},
        {"equipment", "设备寿命", "设备的自然寿命主要是由设备的（　　）决定的。", "有形磨损", {"无形磨损", "技术进步速度", "经济效益"},
         "设备的技术寿命主要由无形磨损决定；自然寿命不能成为设备更新的估算依据。"},
        {"fees", "按费用构成要素划分", "按费用构成要素划分，建筑安装工程费由人工费、材料费、施工机具使用费、企业管理费、利润、（　　）和税金组成。", "规费", {"措施项目费", "其他项目费", "暂列金额"},
         "建筑安装工程费用项目的两种划分方式如下：@table:按费用构成要素划分|按造价形成划分;人工费、材料费、施工机具使用费|分部分项工程费;企业管理费、利润|措施项目费;规费|其他项目费;税金|规费、税金@"},
        {"fees", "按造价形成划分", "按造价形成划分，建筑安装工程费由分部分项工程费、措施项目费、其他项目费、规费和（　　）组成。", "税金", {"利润", "企业管理费", "暂估价"},
         "分部分项工程费、措施项目费、其他项目费中均包含人工费、材料费、施工机具使用费、企业管理费和利润。"},
        {"unitprice", "综合单价", "工程量清单计价中，综合单价包括人工费、材料费、施工机具使用费、企业管理费、利润以及（　　）。", "一定范围内的风险费用", {"规费", "税金", "暂列金额"},
         "综合单价不包括规费和税金，规费和税金应按国家或省级、行业建设主管部门的规定计算，不得作为竞争性费用。"},
        {"ratio", "偿债能力比率", "流动比率等于流动资产除以（　　）。", "流动负债", {"总负债", "速动资产", "所有者权益"},
         "流动比率是衡量企业短期偿债能力的指标，一般认为生产企业合理的最低流动比率为2。"},
        {"ratio", "偿债能力比率", "速动资产是指流动资产扣除（　　）后的资产。", "存货", {"应收账款", "货币资金", "交易性金融资产"},
         "速动比率 = 速动资产 / 流动负债，一般认为速动比率为1较为合适。"},
        {"quota", "建设工程定额", "施工定额是以（　　）为研究对象编制的定额。", "同一性质的施工过程或工序", {"分项工程", "扩大的分部分项工程", "单位工程"},
         "施工定额是施工企业组织生产和加强管理在企业内部使用的一种定额，属于企业定额的性质，是定额中分项最细、定额子目最多的一种。"},
        {"quota", "建设工程定额", "预算定额是以建筑物或构筑物各个（　　）为对象编制的定额。", "分部分项工程", {"施工过程", "扩大的结构构件", "单项工程"},
         "预算定额是以施工定额为基础综合扩大编制的，同时也是编制概算定额的基础。"},
        {"cost", "期间费用", "施工企业的期间费用包括管理费用、财务费用和（　　）。", "销售费用", {"制造费用", "间接费用", "直接费用"},
         "期间费用是企业当期发生的，必须从当期收入中得到补偿的费用，直接计入当期损益。"},
        {"cost", "期间费用", "施工企业为筹集生产经营所需资金发生的利息支出，应计入（　　）。", "财务费用", {"管理费用", "间接费用", "直接费用"},
         "财务费用包括利息支出（减利息收入）、汇兑损失（减汇兑收益）、相关手续费等。"},
        {"payback", "投资回收期", "静态投资回收期的主要不足是没有全面考虑技术方案整个计算期内的（　　）。", "现金流量", {"投资总额", "资金来源", "建设期长短"},
         "静态投资回收期舍弃了回收期以后的收入与支出数据，不能全面反映技术方案在整个计算期内的真实效益。"},
    };
    return f;
}

const std::vector<Multi> &economicsMulti()
{
    // The first row has the least allowed number of right options, two. Builder::multi would
    // accept one, but the row is also used as a multiple choice.
    static const std::vector<Multi> m = {
        {"fees", "规费", "根据现行规定，建筑安装工程费中的规费包括（　　）。", {"社会保险费", "住房公积金"},
         {"安全文明施工费", "夜间施工增加费", "工程定位复测费"}, "安全文明施工费、夜间施工增加费、工程定位复测费属于措施项目费。"},
        {"interest", "资金时间价值", "影响资金时间价值的因素有（　　）。", {"资金的使用时间", "资金数量的多少", "资金投入和回收的特点", "资金周转的速度"},
         {"资金的来源渠道"}, "在其他条件不变的情况下，资金使用时间越长、数量越多、周转越快，资金的时间价值越大。"},
        {"payback", "经济效果评价指标", "下列技术方案经济效果评价指标中，属于盈利能力分析指标的有（　　）。", {"财务净现值", "财务内部收益率", "静态投资回收期", "总投资收益率"},
         {"利息备付率", "流动比率"}, "利息备付率和流动比率属于偿债能力分析指标。"},
        {"unitprice", "措施项目费", "下列费用中，属于措施项目费的有（　　）。", {"安全文明施工费", "夜间施工增加费", "二次搬运费", "冬雨季施工增加费"},
         {"暂列金额", "总承包服务费"}, "暂列金额和总承包服务费属于其他项目费。"},
        {"equipment", "设备磨损的补偿", "设备磨损的补偿方式有（　　）。", {"大修理", "现代化改装", "更新"},
         {"计提折旧", "融资租赁"}, "可消除性的有形磨损通过修理补偿；无形磨损通过现代化改装补偿；不可消除性的有形磨损通过更新补偿。"},
    };
    return m;
}

const std::vector<Essay> &economicsEssays()
{
    // Long answers with line breaks between the parts, or a table mark. They are shown through the
    // analysis field of the essay.
    static const std::vector<Essay> e = {
        {"npv", "财务净现值", "简述财务净现值指标的优点和不足。",
         "优点：考虑了资金的时间价值，并全面考虑了技术方案在整个计算期内的现金流量的时间分布状况；经济意义明确直观，能够直接以货币额表示技术方案的盈利水平；判断直观。<br>不足：必须首先确定一个符合经济现实的基准收益率；互斥方案寿命不等时需构造相同的分析期；不能真正反映技术方案投资中单位投资的使用效率；不能直接说明运营期间各年的经营成果；不能反映投资的回收速度。"},
        {"fees", "建筑安装工程费用", "简述建筑安装工程费用按造价形成划分的组成。",
         "@table:费用|内容;分部分项工程费|各专业工程的分部分项工程应予列支的各项费用;措施项目费|安全文明施工费、夜间施工增加费、二次搬运费、冬雨季施工增加费、已完工程及设备保护费、脚手架工程费等;其他项目费|暂列金额、计日工、总承包服务费;规费|社会保险费、住房公积金;税金|增值税@"},
        {"bep", "盈亏平衡分析", "简述盈亏平衡分析中固定成本与可变成本的区分。",
         "固定成本是在技术方案一定产量范围内不受产品产量影响的成本，如工资及福利费（计件工资除外）、折旧费、修理费、无形资产摊销费等；可变成本是随产品产量增减而成正比例变化的成本，如原材料、燃料、动力费、包装费和计件工资等。"},
    };
    return e;
}

// (P/A, i, n) and (1 + i)^n.
double annuityFactor(double i, int n) { return (1 - std::pow(1 + i, -n)) / i; }

void economicsCalculations(Builder &b)
{
    for (int k = 0; k < 20; ++k) {
        // Principals run from 500 to 5000 in steps of 100. 7 and 46 have no common divisor, so no
        // principal repeats within the twenty rounds.
        const int p = 100 * (5 + (k * 7) % 46);
        const int rate = 4 + k % 7, n = 2 + k % 5;
        const double i = rate / 100.0;
        // Both results are computed in each round, because whichever is not asked for becomes a
        // wrong option. The term is at least two years, so the two differ. For k = 0, 500 at 4%
        // over 2 years gives 540.8 compound and 540 simple.
        const double compound = p * std::pow(1 + i, n), simple = p * (1 + i * n);
        // The rounds take turns: compound interest as a choice, simple interest as a choice,
        // compound interest as a blank to fill.
        if (k % 3 == 2) {
            b.fill("interest", "复利计算",
                   QStringLiteral("某施工企业从银行借款%1万元，年利率%2%，按年复利计息，%3年末一次还本付息，则到期应偿还的本利和为______万元（保留两位小数）。")
                       .arg(p).arg(rate).arg(n),
                   num(compound), QStringLiteral("F = P(1 + i)<sup>n</sup> = %1 × (1 + %2%)<sup>%3</sup> = %4万元。").arg(p).arg(rate).arg(n).arg(num(compound)));
            continue;
        }
        const bool askSimple = k % 3 == 1;
        const double answer = askSimple ? simple : compound;
        // The wrong options stand for three slips: the other kind of interest, one year too few,
        // and the interest without the principal. For k = 0 the answer is 540.8 against 540, 520
        // and 40.8.
        b.single("interest", askSimple ? "单利计算" : "复利计算",
                 QStringLiteral("某企业向银行借款%1万元，借款期%2年，年利率%3%，按年%4计息，到期一次还本付息，则到期应归还的本利和为（　　）万元。")
                     .arg(p).arg(n).arg(rate).arg(askSimple ? QStringLiteral("单利") : QStringLiteral("复利")),
                 num(answer), {num(askSimple ? compound : simple), num(p * std::pow(1 + i, n - 1)), num(answer - p)},
                 askSimple ? QStringLiteral("单利计息：F = P(1 + n·i) = %1 × (1 + %2 × %3%) = %4万元。").arg(p).arg(n).arg(rate).arg(num(simple))
                           : QStringLiteral("复利计息：F = P(1 + i)<sup>n</sup> = %1 × (1 + %2%)<sup>%3</sup> = %4万元。").arg(p).arg(rate).arg(n).arg(num(compound)),
                 k, 2);
    }
    // Runs in parallel with periodNames; the same index k % 3 reads both, so entries have to be
    // added or moved in the two arrays together.
    const int periods[] = {2, 4, 12};
    const char *periodNames[] = {"半年", "季度", "月"};
    for (int k = 0; k < 12; ++k) {
        const int r = 6 + k % 7, m = periods[k % 3];
        // r is a whole percentage, so dividing by 100.0 first makes it a fraction and avoids
        // integer division. With r = 6 and m = 2 this is 1.03² − 1 = 0.0609, shown as 6.09%.
        const double eff = std::pow(1 + r / 100.0 / m, m) - 1;
        // Wrong options are the nominal rate, a value slightly too high and the rate of one
        // period: for 6% compounded twice a year, 6.00%, 6.21% and 3% against 6.09%.
        b.single("effective", "有效利率",
                 QStringLiteral("已知年名义利率为%1%，按%2复利计息，则年有效利率为（　　）。").arg(r).arg(QString::fromUtf8(periodNames[k % 3])),
                 num(eff * 100) + u'%', {QString::number(r) + QStringLiteral(".00%"), num((eff + 0.0012) * 100) + u'%', num(r / double(m)) + u'%'},
                 QStringLiteral("i<sub>eff</sub> = (1 + r/m)<sup>m</sup> − 1 = (1 + %1%/%2)<sup>%2</sup> − 1 = %3%。").arg(r).arg(m).arg(num(eff * 100)),
                 k, 2);
    }
    // Payback periods from a cash-flow table.
    for (int k = 0; k < 12; ++k) {
        // The six yearly inflows sum to at least 6 × 100 + 40 × 15 = 1200, which is also the
        // largest investment. The running total therefore gets back to zero within the table in
        // each round; smaller inflows or larger investments could leave the payback time unset.
        const int invest = 600 + 100 * (k % 7);
        const int first = 100 + 20 * (k % 4);
        // Index 0 is the investment as a negative flow, so the index of an entry is also its year.
        QList<int> flows{-invest};
        for (int y = 1; y <= 6; ++y)
            flows << first + 40 * (y - 1) + 10 * (k % 3);
        QString head = QStringLiteral("年份"), row1 = QStringLiteral("净现金流量"), row2 = QStringLiteral("累计净现金流量");
        int cum = 0, year = -1;
        double pt = 0;
        for (int y = 0; y < flows.size(); ++y) {
            const int before = cum;
            cum += flows[y];
            head += QStringLiteral("|%1").arg(y);
            row1 += QStringLiteral("|%1").arg(flows[y]);
            row2 += QStringLiteral("|%1").arg(cum);
            // year < 0 keeps the first year in which the total is no longer negative; later years
            // also pass the test on cum but must not replace it.
            if (year < 0 && cum >= 0 && y > 0) {
                year = y;
                // Whole years before the crossing plus the part of the crossing year needed for
                // the rest. For k = 0 the total stands at −180 after year 3 and year 4 brings 220,
                // so the result is 3 + 180 / 220 = 3.82 years.
                pt = (y - 1) + double(-before) / flows[y];
            }
        }
        // The question gets the yearly flows alone. The version with running totals is kept for
        // the solution, as it would show the reader the year of the crossing.
        const QString table = QStringLiteral("@table:%1;%2@").arg(head, row1);
        const QString full = QStringLiteral("@table:%1;%2;%3@").arg(head, row1, row2);
        b.single("payback", "静态投资回收期",
                 QStringLiteral("某技术方案的净现金流量如下表（单位：万元），则该方案的静态投资回收期为（　　）年。%1").arg(table),
                 num(pt), {num(pt + 0.5), num(year), num(qMax(1.0, pt - 0.4))},
                 QStringLiteral("计算累计净现金流量：%1P<sub>t</sub> = (累计净现金流量出现正值的年份 − 1) + 上一年累计净现金流量的绝对值 / 出现正值年份的净现金流量 = %2年。")
                     .arg(full, num(pt)),
                 k, 3);
    }
    // Net present value of the pictured flow, then flows of their own.
    const double npv = -1000 + 300 * annuityFactor(0.08, 5);
    // Wrong options are the sum without discounting (500), the value with one year too few, and
    // the present value of the inflows before the investment is taken off (1197.81).
    b.single("npv", "财务净现值", QStringLiteral("某技术方案的现金流量如下图所示，基准收益率为8%，则该方案的财务净现值为（　　）万元。@pic:cash_flow.png@"),
             num(npv), {num(300 * 5 - 1000.0), num(-1000 + 300 * annuityFactor(0.08, 4)), num(300 * annuityFactor(0.08, 5))},
             QStringLiteral("FNPV = −1000 + 300 × (P/A, 8%, 5) = −1000 + 300 × %1 = %2万元 &gt; 0，方案可行。").arg(num(annuityFactor(0.08, 5), 4)).arg(num(npv)),
             1, 3);
    for (int k = 0; k < 10; ++k) {
        // The ranges are mixed so that both signs of the result occur. For k = 0, 800 invested
        // returns 180 a year for 5 years at 6%, and the value is about −41.77.
        const int invest = 800 + 200 * (k % 5), annual = 180 + 30 * (k % 6), n = 5 + k % 4, rate = 6 + k % 5;
        const double f = annuityFactor(rate / 100.0, n), v = -invest + annual * f;
        // The factor is given to the reader with four decimals, so no table is needed. The verdict
        // in the solution follows the sign of v, with zero counted as feasible.
        b.single("npv", "财务净现值",
                 QStringLiteral("某技术方案初始投资%1万元，投产后每年末净现金流量为%2万元，计算期%3年，基准收益率为%4%，已知(P/A, %4%, %3) = %5，则该方案的财务净现值为（　　）万元。")
                     .arg(invest).arg(annual).arg(n).arg(rate).arg(num(f, 4)),
                 num(v), {num(double(annual * n - invest)), num(v + annual * 0.35), num(annual * f)},
                 QStringLiteral("FNPV = −%1 + %2 × %3 = %4万元，%5。").arg(invest).arg(annual).arg(num(f, 4)).arg(num(v)).arg(v >= 0 ? "方案财务上可行" : "方案财务上不可行"),
                 k, 3);
    }
    for (int k = 0; k < 12; ++k) {
        // The price is at least 900 while variable cost and tax reach at most 510 and 50, so the
        // margin in the divisor below stays positive. Widening these ranges means checking that
        // again.
        const int fixed = 300 + 60 * (k % 9), price = 900 + 50 * (k % 5), variable = 420 + 30 * (k % 4), tax = 30 + 10 * (k % 3);
        // The fixed cost is in units of ten thousand yuan and the unit amounts are in yuan, hence
        // the factor. For k = 0 this is 3,000,000 / (900 − 420 − 30), about 6667 units.
        const double q = fixed * 10000.0 / (price - variable - tax);
        // The first two wrong options leave out the tax or the variable cost: 6250 and 3448 for k
        // = 0. Quantities are printed without decimals, because units are whole.
        b.single("bep", "产销量盈亏平衡点",
                 QStringLiteral("某技术方案年设计生产能力为10万台，年固定成本为%1万元，产品单台售价为%2元，单台产品可变成本为%3元，单台产品税金及附加为%4元，则以产销量表示的盈亏平衡点为（　　）台。")
                     .arg(fixed).arg(price).arg(variable).arg(tax),
                 num(q, 0), {num(fixed * 10000.0 / (price - variable), 0), num(fixed * 10000.0 / (price - tax), 0), num(q * 1.1, 0)},
                 QStringLiteral("BEP(Q) = C<sub>F</sub> / (p − C<sub>u</sub> − T<sub>u</sub>) = %1 × 10<sup>4</sup> / (%2 − %3 − %4) ≈ %5台。")
                     .arg(fixed).arg(price).arg(variable).arg(tax).arg(num(q, 0)),
                 k, 2);
    }
    for (int k = 0; k < 10; ++k) {
        // The stock stays well below the current assets, and the liabilities are at least 1000, so
        // both ratios are positive and the divisor is not zero.
        const int assets = 2000 + 150 * k, stock = 500 + 70 * (k % 5), liabilities = 1000 + 90 * (k % 6);
        const bool quick = k % 2;
        // Odd rounds take the stock off first. For k = 1 that is (2150 − 570) / 1090 = 1.45; the
        // ratio with the stock left in, 1.97, becomes a wrong option.
        const double v = double(quick ? assets - stock : assets) / liabilities;
        b.single("ratio", quick ? "速动比率" : "流动比率",
                 QStringLiteral("某施工企业年末流动资产%1万元，其中存货%2万元，流动负债%3万元，则该企业的%4为（　　）。")
                     .arg(assets).arg(stock).arg(liabilities).arg(quick ? QStringLiteral("速动比率") : QStringLiteral("流动比率")),
                 num(v), {num(double(quick ? assets : assets - stock) / liabilities), num(double(liabilities) / assets), num(v + 0.3)},
                 quick ? QStringLiteral("速动比率 = (流动资产 − 存货) / 流动负债 = (%1 − %2) / %3 = %4。").arg(assets).arg(stock).arg(liabilities).arg(num(v))
                       : QStringLiteral("流动比率 = 流动资产 / 流动负债 = %1 / %2 = %3。").arg(assets).arg(liabilities).arg(num(v)),
                 k, 1);
    }
}

void economicsCases(Builder &b)
{
    for (int k = 0; k < 4; ++k) {
        // Investment and yearly return grow together, so the four cases differ in numbers but not
        // in outcome: payback stays below 5 years and the present value stays positive.
        const int invest = 1200 + 200 * k, annual = 320 + 40 * k;
        // Dividing the investment by the yearly return is enough here because the inflows are
        // equal; the uneven flows in economicsCalculations need the running total. For k = 0 the
        // payback is 1200 / 320 = 3.75 years.
        const double f = annuityFactor(0.1, 6), v = -invest + annual * f, pt = double(invest) / annual;
        // The verdict in the last child is put together from pt and v, so it follows the numbers
        // if they are changed. In its text the blank in "%4 0" matters: without it, arg would read
        // the marker as number 40.
        b.caseQuestion("npv", "技术方案经济效果评价",
                       QStringLiteral("<p>背景资料：</p><p>某企业拟投资建设一条预制构件生产线，建设投资%1万元于第0年末一次投入，投产后第1~6年每年末净现金流量均为%2万元，计算期末无残值。行业基准收益率为10%，基准投资回收期为5年，(P/A, 10%, 6) = %3。</p>")
                           .arg(invest).arg(annual).arg(num(f, 4)),
                       Json::array({childSingle(QStringLiteral("该方案的静态投资回收期为（　　）年。"), num(pt),
                                                {num(pt + 1), num(pt - 0.5), num(6.0)},
                                                QStringLiteral("各年净现金流量相等：P<sub>t</sub> = I / A = %1 / %2 = %3年。").arg(invest).arg(annual).arg(num(pt)), k),
                                    childSingle(QStringLiteral("该方案的财务净现值为（　　）万元。"), num(v),
                                                {num(double(annual * 6 - invest)), num(annual * f), num(v - 100)},
                                                QStringLiteral("FNPV = −%1 + %2 × %3 = %4万元。").arg(invest).arg(annual).arg(num(f, 4)).arg(num(v)), k + 1),
                                    childEssay(QStringLiteral("根据计算结果判断该方案是否可行，并说明理由。"),
                                               QStringLiteral("静态投资回收期%1年%2基准投资回收期5年，财务净现值%3万元%4 0，%5。")
                                                   .arg(num(pt)).arg(pt <= 5 ? "小于等于" : "大于").arg(num(v)).arg(v >= 0 ? "大于等于" : "小于")
                                                   .arg(pt <= 5 && v >= 0 ? "方案可行" : "方案在经济上不可行"))}));
    }
}

// ---------------------------------------------------------------------------------------------
// 建筑工程管理与实务、市政公用工程管理与实务: questions built around the pictures.

void buildingPictures(Builder &b)
{
    // The answer and the solution describe what the picture shows, down to the two rows of
    // anchors, and the case at the end of this function builds on the same drawing.
    b.single("excavation", "基坑支护", QStringLiteral("某工程基坑支护剖面如下图所示。@pic:excavation_support.png@该基坑采用的支护形式为（　　）。"),
             QStringLiteral("排桩加锚杆支护"), {QStringLiteral("土钉墙支护"), QStringLiteral("水泥土重力式围护墙"), QStringLiteral("地下连续墙加内支撑")},
             QStringLiteral("图中为钻孔灌注排桩，桩顶设冠梁，桩身设两道预应力锚杆，属于排桩加锚杆支护。排桩支护适用于基坑侧壁安全等级为一级、二级、三级的基坑。"), 0, 2);
    b.single("excavation", "锚杆施工", QStringLiteral("如图所示的基坑支护中，锚杆施工时，土方开挖的分层厚度应与锚杆竖向间距相协调，每层开挖至锚杆标高以下（　　）m时方可进行锚杆施工。@pic:excavation_support.png@"),
             QStringLiteral("0.5"), {QStringLiteral("1.0"), QStringLiteral("1.5"), QStringLiteral("2.0")},
             QStringLiteral("锚杆施工应在土方开挖至锚杆标高以下0.5m时进行，严禁超挖；锚杆张拉锁定应在锚固段强度达到设计强度的75%后进行。"), 1, 3);
    // The wrong options are the other markings of the same section, or mixtures of them, so the
    // reader has to tell bottom bars, top bars and stirrups apart.
    b.single("beam", "梁截面配筋", QStringLiteral("某框架梁截面配筋如下图所示，图中梁底的受力纵筋为（　　）。@pic:beam_section.png@"),
             QStringLiteral("4Φ22"), {QStringLiteral("2Φ14"), QStringLiteral("Φ8@200"), QStringLiteral("4Φ14")},
             QStringLiteral("梁底4根直径22mm的钢筋为受力纵筋，梁顶2Φ14为架立筋，Φ8@200为箍筋，间距200mm。"), 2, 1);
    b.fill("beam", "梁截面配筋", QStringLiteral("图示框架梁的箍筋间距为______mm。@pic:beam_section.png@"), QStringLiteral("200"),
           QStringLiteral("Φ8@200表示直径8mm的HPB300级钢筋，间距200mm。"));
    {
        // Built by hand because its options are pictures. placeOptions would send the finished
        // tags through text handling and choose the position itself.
        Json q = Json::object();
        q["type"] = 0;
        q["content"] = para(QStringLiteral("下列示意图中，表示钢筋混凝土梁截面配筋的是（　　）。"));
        // Pictures as options are shown small; a tap on one opens it large.
        Json opts = Json::array();
        // The order of the names fixes the letters: beam_section.png is second, so the answer is
        // B, and the analysis explains A to D in this order. The tags are added without html(),
        // which keeps them free of paragraph tags; width 240 applies to these options alone.
        for (const char *name : {"excavation_support.png", "beam_section.png", "flow_gantt.png", "network_plan.png"})
            opts.push_back(pictureTag(QString::fromLatin1(name), 240).toStdString());
        q["options"] = opts;
        q["answer"] = "B";
        q["analysis"] = para(QStringLiteral("A为基坑支护剖面，B为梁截面配筋，C为流水施工横道图，D为双代号网络计划。"));
        b.add(std::move(q), "beam", "梁截面配筋");
    }
    b.single("schedule", "流水施工", QStringLiteral("某工程流水施工横道图如下，该工程的流水步距为（　　）天。@pic:flow_gantt.png@"),
             QStringLiteral("2"), {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("6")},
             QStringLiteral("固定节拍流水施工的流水步距等于流水节拍，为2天；流水施工工期 T = (4 + 3 − 1) × 2 = 12天。"), 0, 2);
    // F ends on day 12 at the earliest and the project takes 13 days, so one day of float remains.
    // The small table repeats the path A, C, F from networkQuestions and has to agree with it.
    b.single("schedule", "网络计划", QStringLiteral("某工程双代号网络计划如下图所示，工作F的总时差为（　　）天。@pic:network_plan.png@"),
             QStringLiteral("1"), {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3")},
             QStringLiteral("计算工期13天，工作F：ES=8，EF=12，LF=13，TF=13−12=1天。@table:工作|ES|EF|LS|LF|TF;A|0|3|1|4|1;C|3|8|4|9|1;F|8|12|9|13|1@"), 3, 3);
    // The pit is 8.5 m deep, above the 7 m the solution names for the highest safety class. The
    // first cut down to 4.5 m in one go is the mistake to be found, measured against the 0.5 m
    // below anchor level that an earlier question here asks for.
    b.caseQuestion("excavation", "基坑工程",
                   QStringLiteral("<p>背景资料：</p><p>某商业综合体工程地下2层，基坑开挖深度8.5m，采用排桩加两道预应力锚杆支护，支护剖面如下图所示。@pic:excavation_support.png@</p><p>施工过程中，施工单位为加快进度，第一层土方一次开挖至-4.5m后才开始施工第一道锚杆；监测发现支护结构水平位移累计值达到设计报警值。</p>"),
                   Json::array({childSingle(QStringLiteral("该基坑支护结构的安全等级宜为（　　）。"), QStringLiteral("一级"),
                                            {QStringLiteral("二级"), QStringLiteral("三级"), QStringLiteral("四级")},
                                            QStringLiteral("开挖深度大于等于7m、周边环境复杂的基坑，支护结构安全等级为一级。"), 0),
                                childEssay(QStringLiteral("指出施工单位做法的不妥之处，并写出正确做法。"),
                                           QStringLiteral("不妥之处：一次开挖至-4.5m后才施工锚杆，属于超挖。正确做法：分层开挖，每层开挖至锚杆标高以下0.5m时即进行锚杆施工，锚杆张拉锁定后方可开挖下一层。"))}));
}

void municipalPictures(Builder &b)
{
    // The picture is named with a jpg ending here; the mark pattern in expand accepts that as well
    // as png.
    b.single("pavement", "沥青路面结构", QStringLiteral("某城镇主干路沥青路面结构如下图所示，图中直接承受行车荷载作用的结构层是（　　）。@pic:pavement_layers.jpg@"),
             QStringLiteral("面层"), {QStringLiteral("基层"), QStringLiteral("底基层"), QStringLiteral("路基")},
             QStringLiteral("面层直接同行车和大气相接触，承受行车荷载引起的竖向力、水平力和冲击力作用；基层是路面结构中的承重层。@table:结构层|主要作用;面层|直接承受行车荷载，要求平整、抗滑、耐磨;基层|承重层，将荷载扩散至路基;垫层|改善路基湿度和温度状况@"), 0, 1);
    b.single("pavement", "基层材料", QStringLiteral("如图所示的沥青路面结构中，基层采用的材料属于（　　）。@pic:pavement_layers.jpg@"),
             QStringLiteral("无机结合料稳定粒料"), {QStringLiteral("沥青稳定碎石"), QStringLiteral("级配碎石"), QStringLiteral("贫混凝土")},
             QStringLiteral("水泥稳定碎石属于无机结合料稳定粒料基层，具有强度高、稳定性好的特点，广泛用于城镇道路基层。"), 1, 1);
    b.fill("pavement", "沥青路面结构", QStringLiteral("图示路面结构中，上面层采用______沥青玛蹄脂碎石混合料。@pic:pavement_layers.jpg@"), QStringLiteral("SMA-13"),
           QStringLiteral("SMA为沥青玛蹄脂碎石混合料，属于骨架-密实结构，内摩擦角和黏聚力均较高。"));
    b.single("bridge", "桥梁的基本组成", QStringLiteral("某梁式桥立面如下图所示，图中l<sub>0</sub>表示（　　）。@pic:bridge_elevation.png@"),
             QStringLiteral("净跨径"), {QStringLiteral("计算跨径"), QStringLiteral("标准跨径"), QStringLiteral("桥梁全长")},
             QStringLiteral("净跨径是相邻两个桥墩（或桥台）之间的净距；计算跨径是桥跨结构相邻两个支座中心之间的距离。"), 2, 1);
    {
        // Assembled directly because the options stay in this order: the first three are the right
        // ones, as the fixed "A,B,C" states. The score is set by hand to the value Builder::multi
        // uses.
        Json q = Json::object();
        q["type"] = 1;
        q["content"] = para(QStringLiteral("根据下图，属于桥梁下部结构的有（　　）。@pic:bridge_elevation.png@"));
        q["options"] = Json::array({"桥墩", "桥台", "墩台基础", "桥跨结构", "伸缩缝"});
        q["answer"] = "A,B,C";
        q["analysis"] = para(QStringLiteral("桥梁由上部结构（桥跨结构）、下部结构（桥墩、桥台和墩台基础）、支座系统和附属设施组成，伸缩缝属于附属设施。"));
        q["score"] = 2.0;
        b.add(std::move(q), "bridge", "桥梁的基本组成");
    }
    // The wrong options are other steps of the pictured process, two that come before the cage is
    // placed and the pouring that follows later, so the order has to be read from the chart.
    b.single("pile", "钻孔灌注桩工艺", QStringLiteral("钻孔灌注桩施工工艺流程如下图所示，吊放钢筋笼之后应进行的工序是（　　）。@pic:bored_pile_flow.png@"),
             QStringLiteral("安装导管"), {QStringLiteral("第一次清孔"), QStringLiteral("埋设护筒"), QStringLiteral("灌注水下混凝土")},
             QStringLiteral("钢筋笼吊放就位后安装导管，进行第二次清孔，孔底沉渣厚度符合要求后立即灌注水下混凝土。"), 1, 3);
    b.single("pile", "水下混凝土灌注", QStringLiteral("水下混凝土灌注时，导管首次埋入混凝土灌注面以下不少于（　　）m。@pic:bored_pile_flow.png@"),
             QStringLiteral("1.0"), {QStringLiteral("0.5"), QStringLiteral("2.0"), QStringLiteral("6.0")},
             QStringLiteral("导管首次埋入混凝土灌注面以下不少于1.0m，正常灌注时导管埋入深度宜控制在2~6m，并经常测探井孔内混凝土面的位置。"), 2, 3);
    // The interruption and the fast lifting of the pipe are two separate causes, and the essay
    // child answers both. The depth of 2 to 6 m appears in its solution and in the first child, so
    // the two need to agree.
    b.caseQuestion("pile", "钻孔灌注桩",
                   QStringLiteral("<p>背景资料：</p><p>某跨河桥梁下部结构采用直径1.5m的钻孔灌注桩，正循环回转钻进成孔，施工工艺流程如下图所示。@pic:bored_pile_flow.png@</p><p>第3号桩灌注时，因混凝土供应中断40分钟，恢复后导管提升过快，发生断桩。</p>"),
                   Json::array({childSingle(QStringLiteral("水下混凝土灌注时，导管埋入混凝土深度宜控制在（　　）。"), QStringLiteral("2~6m"),
                                            {QStringLiteral("0.5~1m"), QStringLiteral("6~10m"), QStringLiteral("1~2m")},
                                            QStringLiteral("导管埋置深度宜控制在2~6m。"), 0),
                                childEssay(QStringLiteral("分析发生断桩的原因，并写出预防措施。"),
                                           QStringLiteral("原因：混凝土供应中断导致灌注间断；导管提升过快，底口脱离混凝土面。预防：保证混凝土连续供应，灌注前备足混凝土；随时测量混凝土面高度，控制导管埋深2~6m。"))}));
}

// ---------------------------------------------------------------------------------------------
// Material for the patterned practice questions of the written chapters.

const std::vector<Fact> &chapterFacts()
{
    // Read by patternText and not by madeQuestions, so these rows do not show up in the generated
    // pools. Each section needs at least two rows here or in the other tables searched, or
    // patternText declines the chapter.
    static const std::vector<Fact> f = {
        {"bidding", "招标方式", "依法必须进行招标的项目，自招标文件开始发出之日起至投标人提交投标文件截止之日止，最短不得少于（　　）日。", "20", {"10", "15", "30"},
         "招标人对已发出的招标文件进行必要的澄清或者修改的，应当在招标文件要求提交投标文件截止时间至少15日前，以书面形式通知所有招标文件收受人。"},
        {"bidding", "投标保证金", "投标保证金不得超过招标项目估算价的（　　）。", "2%", {"1%", "3%", "5%"},
         "投标保证金有效期应当与投标有效期一致；招标人最迟应当在书面合同签订后5日内退还投标保证金及银行同期存款利息。"},
        {"bidding", "评标委员会", "依法必须进行招标的项目，评标委员会成员人数为（　　）人以上单数，其中技术、经济等方面的专家不得少于成员总数的三分之二。", "5", {"3", "7", "9"},
         "评标委员会由招标人的代表和有关技术、经济等方面的专家组成，与投标人有利害关系的人不得进入评标委员会。"},
        {"bidding", "中标与合同签订", "招标人和中标人应当自中标通知书发出之日起（　　）日内，按照招标文件和中标人的投标文件订立书面合同。", "30", {"15", "20", "60"},
         "履约保证金不得超过中标合同金额的10%。"},
        {"bidding", "开标", "开标应当在招标文件确定的提交投标文件截止时间的（　　）公开进行。", "同一时间", {"次日", "3日后", "5日内"},
         "开标由招标人主持，邀请所有投标人参加；开标地点应当为招标文件中预先确定的地点。"},
        {"design", "建筑构造设计要求", "民用建筑中，临空高度在24m以下时，阳台、外廊等临空处栏杆高度不应低于（　　）m。", "1.05", {"0.90", "1.10", "1.20"},
         "临空高度在24m及24m以上时，栏杆高度不应低于1.10m；上人屋面和交通、商业、旅馆、学校、医院等建筑临开敞中庭的栏杆高度不应低于1.2m。"},
        {"design", "建筑构造设计要求", "住宅、托儿所、幼儿园等建筑中，供少年儿童专用活动场所的栏杆，其垂直杆件间的净空不应大于（　　）m。", "0.11", {"0.09", "0.15", "0.20"},
         "少年儿童专用活动场所的栏杆必须采用防止攀登的构造，当采用垂直杆件做栏杆时，其杆件净距不应大于0.11m。"},
        {"design", "楼梯的构造", "楼梯平台上部及下部过道处的净高不应小于（　　）m。", "2.0", {"1.8", "2.2", "2.4"},
         "梯段净高不应小于2.2m；楼梯每个梯段的踏步一般不应超过18级，亦不应少于3级。"},
        {"design", "楼梯的构造", "室内楼梯扶手高度自踏步前缘线量起不宜小于（　　）m。", "0.90", {"0.80", "1.05", "1.10"},
         "楼梯水平段栏杆长度大于0.5m时，其扶手高度不应小于1.05m。"},
        {"design", "门窗构造", "防火门应为向（　　）开启的平开门，并在关闭后应能从任何一侧手动开启。", "疏散方向", {"室内方向", "任意方向", "走道内侧"},
         "用于疏散走道、楼梯间和前室的防火门，应具有自行关闭的功能；双扇防火门还应具有按顺序关闭的功能。"},
        {"road", "城镇道路分类", "我国城镇道路分为快速路、主干路、次干路和（　　）四个等级。", "支路", {"辅路", "街坊路", "高速路"},
         "快速路应中央分隔、全部控制出入，主干路以交通功能为主，次干路兼有服务功能，支路以解决局部地区交通、服务功能为主。"},
        {"road", "沥青路面面层", "城镇道路沥青路面面层类型中，（　　）适用于快速路、主干路面层。", "热拌沥青混合料", {"沥青贯入式", "沥青表面处治", "冷拌沥青混合料"},
         "沥青贯入式面层宜用于中、轻交通道路；沥青表面处治主要起防水层、磨耗层、防滑层或改善碎（砾）石路面的作用。"},
        {"road", "道路分级", "城镇道路路面按力学特性分为柔性路面和（　　）路面。", "刚性", {"半刚性", "弹性", "塑性"},
         "柔性路面主要代表是各种沥青类路面；刚性路面主要代表是水泥混凝土路面，其破坏取决于极限弯拉强度。"},
        {"asphalt", "沥青混合料结构", "沥青玛蹄脂碎石混合料（SMA）属于（　　）结构。", "骨架-密实", {"悬浮-密实", "骨架-空隙", "悬浮-空隙"},
         "骨架-密实结构内摩擦角和黏聚力均较高；AC型沥青混合料属于悬浮-密实结构，OGFC排水沥青混合料属于骨架-空隙结构。@pic:pavement_layers.jpg@"},
        {"asphalt", "沥青路面施工", "热拌沥青混合料路面完工后待自然冷却，表面温度低于（　　）℃后，方可开放交通。", "50", {"40", "60", "70"},
         "需要提早开放交通时，可洒水冷却降低混合料温度。"},
        {"asphalt", "沥青路面结构", "沥青路面结构中，（　　）是路面结构中的承重层，主要承受车辆荷载的竖向力。", "基层", {"面层", "垫层", "路基"},
         "基层应具有足够的、均匀一致的承载力和较大的刚度，有足够的抗冲刷能力和抗变形能力。"},
        {"subgrade", "路基压实", "城镇道路土质路基压实应遵循“先轻后重、先静后振、先低后高、先慢后快、（　　）”的原则。", "轮迹重叠", {"由中向边", "由高向低", "先振后静"},
         "压路机最快速度不宜超过4km/h；碾压应从路基边缘向中央进行，压路机轮外缘距路基边应保持安全距离。"},
        {"subgrade", "路基施工", "填方路基施工时，填土应分层进行，下层填土验收合格后，方可进行上层填筑；路基填土宽度应比设计宽度宽（　　）mm。", "500", {"200", "300", "1000"},
         "填方高度内的管涵顶面填土500mm以上才能用压路机碾压。"},
        {"subgrade", "路基施工", "挖土路基施工时，挖方段的挖土应（　　）进行，严禁掏洞取土。", "自上而下分层", {"自下而上", "由中间向两侧", "全断面一次"},
         "压路机不小于12t级，碾压应自路两边向路中心进行，直至表面无明显轮迹为止。"},
        {"bridge", "桥梁的基本组成", "桥跨结构相邻两个支座中心之间的距离称为（　　）。", "计算跨径", {"净跨径", "标准跨径", "桥梁全长"},
         "对于拱式桥，计算跨径是两相邻拱脚截面形心点之间的水平距离。@pic:bridge_elevation.png@"},
        {"bridge", "桥梁的基本组成", "桥梁的“五大部件”是指桥跨结构、支座系统、桥墩、桥台和（　　）。", "墩台基础", {"桥面铺装", "伸缩缝", "栏杆"},
         "“五小部件”是指直接与桥梁服务功能有关的部件，包括桥面铺装、伸缩缝、排水防水系统、栏杆和灯光照明。"},
        {"bridge", "桥梁分类", "按受力特点，在竖向荷载作用下无水平反力的结构是（　　）。", "梁式桥", {"拱式桥", "刚架桥", "悬索桥"},
         "拱式桥的主要承重结构是拱圈或拱肋，在竖向荷载作用下桥墩或桥台将承受水平推力。"},
        {"pile", "钻孔灌注桩", "正循环回转钻孔灌注桩施工中，护筒埋设深度在黏性土中不宜小于（　　）m。", "1.0", {"0.5", "1.5", "2.0"},
         "砂土中护筒埋深不宜小于1.5m；护筒顶面宜高出施工水位或地下水位2m，并宜高出施工地面0.3m。@pic:bored_pile_flow.png@"},
        {"pile", "钻孔灌注桩", "钻孔灌注桩灌注水下混凝土时，混凝土的坍落度宜为（　　）mm。", "180~220", {"100~140", "140~160", "220~260"},
         "水下混凝土的配合比应具有良好的和易性，灌注时应保持足够的流动性。"},
        {"pile", "钻孔灌注桩", "钻孔灌注桩桩顶混凝土浇筑完成后应高出设计标高（　　）m，多余部分在接桩前凿除。", "0.5~1.0", {"0.2~0.3", "1.0~1.5", "1.5~2.0"},
         "桩头应无松散层，凿除后桩顶混凝土强度应符合设计要求。"},
        {"pipe", "管道功能性试验", "给水管道水压试验的试验压力，当工作压力≤0.5MPa的钢管时，试验压力为工作压力的1.5倍，且不小于（　　）MPa。", "0.9", {"0.5", "0.6", "1.0"},
         "压力管道的水压试验分为预试验和主试验阶段；试验合格的判定依据分为允许压力降值和允许渗水量值。"},
        {"pipe", "管道功能性试验", "无压管道的闭水试验，试验管段应按井距分隔，抽样选取，带井试验；试验段上游设计水头不超过管顶内壁时，试验水头应以试验段上游管顶内壁加（　　）m计。", "2", {"1", "1.5", "3"},
         "试验段上游设计水头超过管顶内壁时，试验水头应以试验段上游设计水头加2m计。"},
        {"pipe", "管道功能性试验", "压力管道水压试验前，管道内注满水后浸泡的时间，球墨铸铁管（有水泥砂浆衬里）不少于（　　）h。", "24", {"12", "48", "72"},
         "钢管（有水泥砂浆衬里）、化学建材管不少于24h；内径大于1000mm的现浇钢筋混凝土管渠、预应力混凝土管不少于72h。"},
    };
    return f;
}

// Sections of material for a chapter of the written banks, by the chapter's name.
QStringList sectionsOfChapter(const QString &name)
{
    // Searched from top to bottom by substring, and the first key found in the name wins. A key
    // that is part of another must stand after it, or the longer one would not be reached. A
    // chapter can draw on several sections, whose facts then form one pool.
    static const QList<std::pair<const char *, QStringList>> map = {
        {"网络计划", {"network", "flow"}},
        {"合同价款", {"claim"}},
        {"履约与索赔", {"claim"}},
        {"招标投标", {"bidding"}},
        {"质量验收", {"quality"}},
        {"管理相关法规", {"permit", "warranty", "safety", "accident"}},
        {"构造设计", {"design"}},
        {"道路分类", {"road"}},
        {"沥青路面", {"asphalt"}},
        {"路基施工", {"subgrade"}},
        {"桥梁的基本组成", {"bridge"}},
        {"钻孔灌注桩", {"pile"}},
        {"管道功能性试验", {"pipe"}},
    };
    for (const auto &[key, sections] : map)
        if (name.contains(u(key)))
            return sections;
    // An empty list tells patternText that there is no material for this chapter; it then returns
    // false and leaves the question as it was.
    return {};
}

// Turns a stem into a statement by filling the blank with any text, right or wrong. The final full
// stop is cut so that callers can use the result as an option or go on with their own punctuation.
QString filled(const Fact &f, const char *with)
{
    QString s = u(f.stem);
    s.replace(kBlank, u(with));
    if (s.endsWith(QStringLiteral("。")))
        s.chop(1);
    return s;
}

} // namespace

// Rewrites the texts of a question from facts fitting its chapter and returns whether it did. The
// early returns leave q alone; an unknown type also gives false, but by then the point is set and
// a turn is spent. i must not be negative, as it selects the option slot and the parity.
bool patternText(const QString &chapterName, int type, int i, Json &q)
{
    const QStringList sections = sectionsOfChapter(chapterName);
    if (sections.isEmpty())
        return false;
    // Holds pointers instead of copies. That works because the three tables are static and do not
    // change after they are built.
    std::vector<const Fact *> pool;
    for (const auto *list : {&chapterFacts(), &managementFacts(), &lawFacts()})
        for (const Fact &f : *list)
            if (sections.contains(u(f.section)))
                pool.push_back(&f);
    // One fact is not enough: f and g below are neighbours in the pool, and with a single row they
    // would be the same fact.
    if (pool.size() < 2)
        return false;
    // Kept for the whole run, so the same arguments give the next fact at the next call and the
    // result depends on what was asked before. There is no lock, so calls have to come from one
    // thread.
    static QHash<QString, int> turns;
    // Each pair of chapter and type counts on its own, so the choice and blank questions of a
    // chapter each start at the first fact.
    const int turn = turns[chapterName + QString::number(type)]++;
    const Fact &f = *pool[size_t(turn) % pool.size()];
    // The follower of f, wrapping round at the end. With three facts, successive calls use the
    // pairs 0 and 1, 1 and 2, 2 and 0, then 0 and 1 again.
    const Fact &g = *pool[size_t(turn + 1) % pool.size()];
    QStringList wrong;
    for (const char *w : f.wrong)
        wrong << u(w);
    q["point"] = f.point;
    switch (type) {
    case 0:
        q["content"] = para(u(f.stem));
        // Replaces both the options and the answer of the pattern, so they agree whatever the
        // pattern held before.
        q["answer"] = placeOptions(q, u(f.answer), wrong, i % 4);
        q["analysis"] = para(u(f.analysis));
        return true;
    case 1:
    case 2:
        // Right statements at A and C, as the pattern's answer says.
        q["content"] = para(QStringLiteral("关于%1的说法，正确的有（　　）。").arg(chapterName.section(u' ', -1)));
        // f supplies A and D, g supplies B and C. The answer field is not written, so the order
        // here must keep the true statements at first and third place. The texts go in as they
        // are, without expanding marks.
        q["options"] = Json::array({filled(f, f.answer).toStdString(), filled(g, g.wrong[0]).toStdString(),
                                    filled(g, g.answer).toStdString(), filled(f, f.wrong[1]).toStdString()});
        // The corrections follow the same layout: B is a false form of g and D a false form of f,
        // so their right values are taken from g and f in that order.
        q["analysis"] = para(QStringLiteral("A、C正确。B应为“%1”；D应为“%2”。").arg(u(g.answer), u(f.answer)) + u(f.analysis));
        return true;
    case 3:
        // Odd i gives the true statement and even i the false one. The answer is again left as it
        // stands in q, so the caller's pattern has to follow the same parity.
        q["content"] = para(filled(f, i % 2 ? f.answer : f.wrong[0]) + QStringLiteral("。"));
        q["analysis"] = para((i % 2 ? QStringLiteral("表述正确。") : QStringLiteral("表述错误，应为“%1”。").arg(u(f.answer))) + u(f.analysis));
        return true;
    case 4: {
        QString s = u(f.stem);
        s.replace(kBlank, QStringLiteral("______"));
        q["content"] = para(s);
        // The blank is the one open form whose answer is replaced here, since the text to be
        // filled in comes from the fact.
        q["answer"] = f.answer;
        q["analysis"] = para(QStringLiteral("答案：%1。").arg(u(f.answer)) + u(f.analysis));
        return true;
    }
    case 5:
        q["content"] = para(QStringLiteral("简述%1的有关规定。").arg(u(f.point)));
        // The model answer is the stem as a full sentence with the right value, followed by the
        // analysis. The answer field keeps what the pattern put there.
        q["analysis"] = para(QStringLiteral("%1。%2").arg(filled(f, f.answer), u(f.analysis)));
        return true;
    case 6: {
        // The chapter's name is cut to its part after the last space, which drops a number in
        // front; a name without a space is used whole.
        q["content"] = para(QStringLiteral("<p>背景资料：</p><p>某工程项目在%1过程中，项目部组织技术人员对照规范进行了自查，发现以下问题需要处理。</p>")
                                .arg(chapterName.section(u' ', -1)));
        // The children are rewritten only if there are exactly two, taken as a single choice and
        // an essay. With any other shape just the background changes and the function still
        // reports success.
        if (q.contains("children") && q["children"].size() == 2) {
            // A reference into the array. It stays valid while the second child is edited below,
            // because no child is added or removed in between.
            Json &one = q["children"][0];
            one["content"] = para(u(g.stem));
            QStringList gw;
            for (const char *w : g.wrong)
                gw << u(w);
            one["answer"] = placeOptions(one, u(g.answer), gw, 2); // the pattern's answer C
            one["analysis"] = para(u(g.analysis));
            // The essay asks about f while the choice above used g, so the two children of a case
            // test different facts.
            q["children"][1]["content"] = para(QStringLiteral("简述%1的要求。").arg(u(f.point)));
            q["children"][1]["analysis"] = para(QStringLiteral("%1。%2").arg(filled(f, f.answer), u(f.analysis)));
        }
        return true;
    }
    default:
        return false;
    }
}

// Entry point for one pool. The Builder is new for each call, so chapter turns, levels and seeds
// start over and equal arguments give equal output. The order of the calls below is part of the
// result, since they share the chapter turns and the level cycle.
Json madeQuestions(const QString &pool, const QHash<QString, QList<std::int64_t>> &chapters)
{
    Builder b(chapters);
    const auto facts = [&](const std::vector<Fact> &list) {
        // The seed is the row number. It goes up even when the Builder drops the question, so a
        // bank with fewer chapters still gets the same letters for the facts it keeps.
        int seed = 0;
        for (const Fact &f : list)
            b.fact(f, seed++);
    };
    const auto multis = [&](const std::vector<Multi> &list) {
        int seed = 0;
        for (const Multi &m : list) {
            b.multi(m, 1, seed);
            // Another seed gives another shuffle: the first row of lawMulti has its right options
            // at C, D, E and F in the multiple choice and at A, D, E and F here.
            b.multi(m, 2, seed + 3); // the same material as an indefinite-choice question
            ++seed;
        }
    };
    const auto essays = [&](const std::vector<Essay> &list) {
        for (const Essay &e : list)
            b.essay(e);
    };
    if (pool == QLatin1String("law")) {
        facts(lawFacts());
        multis(lawMulti());
        essays(lawEssays());
        lawCases(b);
    } else if (pool == QLatin1String("management")) {
        facts(managementFacts());
        multis(managementMulti());
        essays(managementEssays());
        networkQuestions(b);
        flowQuestions(b);
        earnedValueQuestions(b);
        managementCases(b);
    } else if (pool == QLatin1String("economics")) {
        facts(economicsFacts());
        multis(economicsMulti());
        essays(economicsEssays());
        economicsCalculations(b);
        economicsCases(b);
    } else if (pool == QLatin1String("building")) {
        buildingPictures(b);
    } else if (pool == QLatin1String("municipal")) {
        municipalPictures(b);
    }
    // A pool name that matches none of the branches adds nothing, and the caller receives an empty
    // array rather than an error.
    return b.out();
}

} // namespace bankgen
