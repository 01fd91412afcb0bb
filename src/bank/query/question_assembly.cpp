// Row assembly: options by topic id, child questions by parent row id, the HTML clean-up.
#include "bank/query/question_queries.h"

#include <QRegularExpression>
#include <algorithm>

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
    RowReader reader(st);
    while (st.step()) {
        QuestionOptionData option = QuestionOptionData::fromJson(reader.row());
        if (!option.topicId)
            continue;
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
    RowReader reader(st);
    while (st.step()) {
        QuestionListData child = QuestionListData::fromJson(reader.row());
        if (!child.parentId)
            continue;
        child.content = clearHtml(child.content.value_or(QString()));
        map[*child.parentId].append(std::move(child));
    }
    return map;
}

QuestionListData &QuestionQueries::generateQuestion(QuestionListData &question, const OptionMap &options,
                                                    const QList<QuestionListData> *children)
{
    question.analysisText = clearHtml(question.analysisText.value_or(QString()));
    question.content = clearHtml(question.content.value_or(QString()));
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
            generateQuestion(child, options, nullptr);
            question.subList.append(std::move(child));
        }
    }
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

// Attribute clean-up inside one tag.
QString cleanTag(QString tag)
{
    static const char *const attributes[] = {"style", "lang", "width", "height", "border", "face"};
    for (const char *name : attributes) {
        if (!tag.contains(QLatin1String(name)))
            continue;
        tag.remove(rx(QLatin1String(name) + QStringLiteral("=.+?['|\"]")));
    }
    return tag;
}

} // namespace

QString QuestionQueries::clearHtml(const QString &input)
{
    QString text = input;
    if (text.isEmpty())
        return text;
    const bool hasTags = text.contains(u'<');

    if (hasTags) {
        if (text.contains(QLatin1String("<!--")))
            text.remove(rx(QStringLiteral("<!--[^>]*-->")));
        // Attributes are cleaned inside tags only, so the question's own text (which may well
        // say "width=3m" or "height='x'") is never touched.
        QString out;
        out.reserve(text.size());
        qsizetype pos = 0;
        auto it = rx(QStringLiteral("<[^>]*>")).globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += QStringView(text).mid(pos, m.capturedStart() - pos);
            out += cleanTag(m.captured());
            pos = m.capturedEnd();
        }
        out += QStringView(text).mid(pos);
        text = std::move(out);
    }
    text.remove(QStringLiteral("&nbsp;"));
    if (hasTags) {
        text.remove(QStringLiteral("<br>"));
        text.remove(QStringLiteral("<br/>"));
    }

    // Runs of white space become one blank.
    {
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

    // Paragraphs that hold nothing but tags and blanks are removed (an image keeps its paragraph).
    if (hasTags && text.contains(QLatin1String("<p"))) {
        const QString scanned = text;
        auto it = rx(QStringLiteral("<p([^>]*?)?>(.*?)?</p>")).globalMatch(scanned);
        while (it.hasNext()) {
            const QString matched = it.next().captured();
            if (matched.contains(QLatin1String("<img")))
                continue;
            QString inner = matched;
            inner.remove(rx(QStringLiteral("<[^>]*?>")));
            if (!inner.trimmed().isEmpty())
                continue;
            const qsizetype at = text.indexOf(matched);
            if (at >= 0)
                text.remove(at, matched.size());
        }
    }
    return text;
}

QList<QuestionListData> QuestionQueries::assemble(SqliteDatabase &db, const QList<Json> &rows)
{
    IdList dataIds;
    dataIds.reserve(rows.size());
    for (const Json &row : rows)
        if (auto id = decimalAt(row, "id"))
            dataIds.append(*id);
    const ChildMap children = generateChildMap(db, dataIds);

    IdList topicIds;
    topicIds.reserve(rows.size());
    for (const Json &row : rows)
        if (auto id = decimalAt(row, "topicId"))
            topicIds.append(*id);
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        for (const QuestionListData &child : it.value())
            if (child.topicId)
                topicIds.append(*child.topicId);
    const OptionMap options = generateOptionMap(db, topicIds);

    QList<QuestionListData> out;
    out.reserve(rows.size());
    for (const Json &row : rows) {
        QuestionListData q = QuestionListData::fromJson(row);
        const QList<QuestionListData> *kids = nullptr;
        if (q.dataId) {
            auto it = children.constFind(*q.dataId);
            if (it != children.cend())
                kids = &it.value();
        }
        generateQuestion(q, options, kids);
        out.append(std::move(q));
    }
    return out;
}

void QuestionQueries::sortByType(QList<QuestionListData> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const QuestionListData &a, const QuestionListData &b) {
        return a.type.value_or(QuestionType::Introduction) < b.type.value_or(QuestionType::Introduction);
    });
}
