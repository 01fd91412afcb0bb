// Row assembly: options by topic id, child questions by parent row id, the HTML clean-up.
#include "bank/query/question_queries.h"

#include "bank/query/question_rows.h"

#include <QRegularExpression>
#include <algorithm>

QStringList QuestionQueries::tuningStatements()
{
    return {QStringLiteral("PRAGMA mmap_size=268435456"), QStringLiteral("PRAGMA cache_size=-16384"),
            QStringLiteral("PRAGMA temp_store=MEMORY")};
}

void QuestionQueries::tuneConnection(SqliteDatabase &db)
{
    for (const QString &pragma : tuningStatements()) {
        auto st = db.prepare(pragma);
        while (st.step()) {
        }
    }
}

QList<int> QuestionQueries::belongList(qint64 categoryId, bool withoutZti)
{
    Q_UNUSED(categoryId);
    if (withoutZti)
        return {0, 2};
    return {0, 2, 1};
}

OptionMap QuestionQueries::generateOptionMap(SqliteDatabase &db, const IdList &topicIds)
{
    OptionMap map;
    if (topicIds.isEmpty())
        return map;
    BankSql sql("select * from app_option where topicId IN (");
    sql.ids(topicIds) << ")";
    SqliteStatement st = sql.prepare(db);
    OptionRowReader reader(st);
    QList<QuestionOptionData> rows;
    while (st.step()) {
        QuestionOptionData option = reader.read();
        if (option.topicId)
            rows.append(std::move(option));
    }
    for (QuestionOptionData &option : rows) {
        option.content = clearHtml(option.content.value_or(QString()));
        map[*option.topicId].append(std::move(option));
    }
    return map;
}

ChildMap QuestionQueries::generateChildMap(SqliteDatabase &db, const IdList &dataIds)
{
    ChildMap map;
    if (dataIds.isEmpty())
        return map;
    BankSql sql("select * from app_question where parentId IN (");
    sql.ids(dataIds) << ") and status = 1";
    SqliteStatement st = sql.prepare(db);
    QuestionRowReader reader(st);
    QList<QuestionListData> rows;
    while (st.step()) {
        QuestionListData child = reader.read();
        if (child.parentId)
            rows.append(std::move(child));
    }
    for (QuestionListData &child : rows) {
        child.content = clearHtml(child.content.value_or(QString()));
        map[*child.parentId].append(std::move(child));
    }
    return map;
}

namespace {
// Attaches the sorted options (types 0-3) or the completed children (type 6); the question's
// own texts are already clean.
void attach(QuestionListData &question, const OptionMap &options, const QList<QuestionListData> *children)
{
    const int type = question.type.value_or(QuestionType::Introduction);
    if (QuestionType::hasOptions(type)) {
        question.optionList = question.topicId ? options.value(*question.topicId) : QList<QuestionOptionData>();
        std::stable_sort(question.optionList.begin(), question.optionList.end(),
                         [](const QuestionOptionData &a, const QuestionOptionData &b) {
                             return a.seq.value_or(QString()) < b.seq.value_or(QString());
                         });
    } else if (type == QuestionType::Case && children && !children->isEmpty()) {
        for (const QuestionListData &c : *children) {
            QuestionListData child = c;
            QuestionQueries::generateQuestion(child, options, nullptr);
            question.subList.append(std::move(child));
        }
    }
}

void cleanTexts(QuestionListData &question)
{
    question.analysisText = QuestionQueries::clearHtml(question.analysisText.value_or(QString()));
    question.content = QuestionQueries::clearHtml(question.content.value_or(QString()));
}
} // namespace

QuestionListData &QuestionQueries::generateQuestion(QuestionListData &question, const OptionMap &options,
                                                    const QList<QuestionListData> *children)
{
    cleanTexts(question);
    attach(question, options, children);
    return question;
}

namespace {

const QRegularExpression &rx(const QString &pattern)
{
    // One compiled expression per pattern and thread, kept for the life of the process.
    thread_local QHash<QString, QRegularExpression *> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        auto *re = new QRegularExpression(pattern);
        re->optimize();
        it = cache.insert(pattern, re);
    }
    return **it;
}

bool isSpace(QChar c)
{
    switch (c.unicode()) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

bool isLineTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

// Removes every match of `name=.+?['|"]` from one tag: the attribute name and "=", at least
// one character (no line terminator), as few as possible, then a quote or a vertical bar.
void stripAttribute(QString &tag, QLatin1String name)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = tag.indexOf(name, from);
        if (at < 0)
            return;
        const qsizetype eq = at + name.size();
        if (eq >= tag.size() || tag[eq] != u'=') {
            from = at + 1;
            continue;
        }
        qsizetype end = -1;
        for (qsizetype j = eq + 1; j < tag.size(); ++j) {
            const QChar c = tag[j];
            if (j > eq + 1 && (c == u'\'' || c == u'|' || c == u'"')) {
                end = j;
                break;
            }
            if (isLineTerminator(c))
                break;
        }
        if (end < 0) {
            from = at + 1;
            continue;
        }
        tag.remove(at, end + 1 - at);
        from = at;
    }
}

// Attribute clean-up inside one tag.
void cleanTag(QString &tag)
{
    static const QLatin1String attributes[] = {QLatin1String("style"), QLatin1String("lang"), QLatin1String("width"),
                                               QLatin1String("height"), QLatin1String("border"), QLatin1String("face")};
    if (!tag.contains(u'='))
        return;
    for (QLatin1String name : attributes)
        stripAttribute(tag, name);
}

// The text with every tag ("<" up to the first ">") removed, trimmed: empty when the
// fragment holds nothing but markup and blanks.
bool onlyMarkup(QStringView fragment)
{
    qsizetype i = 0;
    const qsizetype n = fragment.size();
    while (i < n) {
        const QChar c = fragment[i];
        if (c == u'<') {
            const qsizetype close = fragment.indexOf(u'>', i + 1);
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        }
        if (!c.isSpace())
            return false;
        ++i;
    }
    return true;
}

} // namespace

QString QuestionQueries::clearHtml(const QString &input)
{
    QString text = input;
    if (text.isEmpty())
        return text;
    // One pass to see which steps can change anything.
    bool hasTags = false, hasEquals = false, hasNbsp = false, hasComment = false, hasBr = false, hasP = false;
    bool spaceRun = false;
    const QStringView in(input);
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i].unicode();
        if (u == u'<') {
            hasTags = true;
            const QStringView rest = in.mid(i + 1);
            if (rest.startsWith(u'p'))
                hasP = true;
            else if (rest.startsWith(QLatin1String("br")))
                hasBr = true;
            else if (rest.startsWith(QLatin1String("!--")))
                hasComment = true;
        } else if (u == u'=') {
            hasEquals = true;
        } else if (u == u'&') {
            hasNbsp |= in.mid(i + 1).startsWith(QLatin1String("nbsp;"));
        } else if (!spaceRun && isSpace(in[i])) {
            spaceRun = u != u' ' || (i + 1 < n && isSpace(in[i + 1]));
        }
    }
    if (!hasTags && !hasNbsp && !spaceRun)
        return text;
    bool removed = false;

    if (hasComment) {
        const qsizetype before = text.size();
        text.remove(rx(QStringLiteral("<!--[^>]*-->")));
        removed |= text.size() != before;
    }
    if (hasTags && hasEquals) {
        // Attributes are cleaned inside tags only, so the question's own text (which may well
        // say "width=3m" or "height='x'") is never touched.
        QString out;
        out.reserve(text.size());
        qsizetype pos = 0;
        QString tag;
        for (;;) {
            const qsizetype open = text.indexOf(u'<', pos);
            if (open < 0)
                break;
            const qsizetype close = text.indexOf(u'>', open + 1);
            if (close < 0)
                break;
            out += QStringView(text).mid(pos, open - pos);
            const QStringView original = QStringView(text).mid(open, close + 1 - open);
            if (original.contains(u'=')) {
                tag = original.toString();
                cleanTag(tag);
                out += tag;
            } else {
                out += original;
            }
            pos = close + 1;
        }
        out += QStringView(text).mid(pos);
        removed |= out.size() != text.size();
        text = std::move(out);
    }
    if (hasNbsp) {
        text.remove(QStringLiteral("&nbsp;"));
        removed = true;
    }
    if (hasBr) {
        const qsizetype before = text.size();
        text.remove(QStringLiteral("<br>"));
        text.remove(QStringLiteral("<br/>"));
        removed |= text.size() != before;
    }

    // Runs of white space become one blank (removals above may have joined blanks).
    bool collapse = spaceRun;
    for (qsizetype i = 0; removed && i < text.size() && !collapse; ++i) {
        const QChar c = text[i];
        if (isSpace(c))
            collapse = c != u' ' || (i + 1 < text.size() && isSpace(text[i + 1]));
    }
    if (collapse) {
        QString out;
        out.reserve(text.size());
        bool inSpace = false;
        for (QChar c : std::as_const(text)) {
            if (isSpace(c)) {
                if (!inSpace)
                    out += u' ';
                inSpace = true;
            } else {
                out += c;
                inSpace = false;
            }
        }
        text = std::move(out);
    }

    // Paragraphs that hold nothing but tags and blanks are removed (an image keeps its
    // paragraph): the matches of <p([^>]*?)?>(.*?)?</p>, left to right, without overlap.
    if (hasTags && (hasP || (removed && text.contains(QLatin1String("<p"))))) {
        const QString scanned = text;
        qsizetype from = 0;
        for (;;) {
            const qsizetype start = scanned.indexOf(QLatin1String("<p"), from);
            if (start < 0)
                break;
            const qsizetype gt = scanned.indexOf(u'>', start + 2);
            const qsizetype end = gt < 0 ? -1 : scanned.indexOf(QLatin1String("</p>"), gt + 1);
            if (end < 0) {
                from = start + 1;
                continue;
            }
            const qsizetype stop = end + 4;
            const QStringView matched = QStringView(scanned).mid(start, stop - start);
            from = stop;
            if (matched.contains(QLatin1String("<img")) || !onlyMarkup(matched))
                continue;
            const qsizetype at = text.indexOf(matched);
            if (at >= 0)
                text.remove(at, matched.size());
        }
    }
    return text;
}

QList<QuestionListData> QuestionQueries::readQuestions(SqliteDatabase &db, const BankSql &sql)
{
    SqliteStatement st = sql.prepare(db);
    QuestionRowReader reader(st);
    QList<QuestionListData> out;
    while (st.step())
        out.append(reader.read());
    return out;
}

QList<QuestionListData> QuestionQueries::assemble(SqliteDatabase &db, QList<QuestionListData> rows)
{
    // Children are attached to case questions only, and options to choice and true/false
    // questions only (a case question's children included), so only their ids are looked up:
    // the result is the same, and a list without case questions costs no child look-up.
    IdList dataIds;
    for (const QuestionListData &row : std::as_const(rows))
        if (row.dataId && row.type == QuestionType::Case)
            dataIds.append(*row.dataId);
    const ChildMap children = generateChildMap(db, dataIds);

    IdList topicIds;
    topicIds.reserve(rows.size());
    for (const QuestionListData &row : std::as_const(rows))
        if (row.topicId && row.type && QuestionType::hasOptions(*row.type))
            topicIds.append(*row.topicId);
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        for (const QuestionListData &child : it.value())
            if (child.topicId && child.type && QuestionType::hasOptions(*child.type))
                topicIds.append(*child.topicId);
    const OptionMap options = generateOptionMap(db, topicIds);

    for (QuestionListData &q : rows) {
        cleanTexts(q);
        const QList<QuestionListData> *kids = nullptr;
        if (q.dataId) {
            auto it = children.constFind(*q.dataId);
            if (it != children.cend())
                kids = &it.value();
        }
        attach(q, options, kids);
    }
    return rows;
}

void QuestionQueries::sortByType(QList<QuestionListData> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const QuestionListData &a, const QuestionListData &b) {
        return a.type.value_or(QuestionType::Introduction) < b.type.value_or(QuestionType::Introduction);
    });
}
