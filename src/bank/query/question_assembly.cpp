// Row assembly: options by topic id, child questions by parent row id, the HTML clean-up.
#include "bank/query/question_queries.h"

#include "bank/query/id_places.h"
#include "bank/query/question_rows.h"

#include <QRegularExpression>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

SqliteDatabase QuestionQueries::openBank(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnlyOneThread);
    tuneConnection(db);
    return db;
}

QList<int> QuestionQueries::belongList(qint64 categoryId, bool withoutZti)
{
    Q_UNUSED(categoryId);
    if (withoutZti)
        return {0, 2};
    return {0, 2, 1};
}

namespace {
// An option without a letter sorts as the empty letter.
[[gnu::always_inline]] inline const QString &seqOf(const QuestionOptionData &o)
{
    static const QString none;
    return o.seq ? *o.seq : none;
}

bool bySeq(const QuestionOptionData &a, const QuestionOptionData &b)
{
    const QString &x = seqOf(a), &y = seqOf(b);
    // Nearly every letter is one character: compared as the code units QString compares.
    if (x.size() == 1 && y.size() == 1)
        return x.front().unicode() < y.front().unicode();
    return x < y;
}

// Sorted by letter, options of the same letter kept in their order. A question has a handful of
// options: they are sorted in place, without the buffer a merge sort takes.
template <typename It>
void sortBySeq(It begin, It end)
{
    if (std::is_sorted(begin, end, bySeq))
        return;
    if (end - begin > 16) {
        std::stable_sort(begin, end, bySeq);
        return;
    }
    for (auto it = begin + 1; it != end; ++it)
        for (auto at = it; at != begin && bySeq(*at, *(at - 1)); --at)
            std::iter_swap(at, at - 1);
}

void sortBySeq(QList<QuestionOptionData> &options)
{
    // Checked through const iterators first: a list sorted already stays shared.
    if (!std::is_sorted(options.cbegin(), options.cend(), bySeq))
        sortBySeq(options.begin(), options.end());
}

// A read's options by topic id, each topic's list in a place of its own, found through a flat
// table of the topic ids.
class TopicOptions
{
public:
    explicit TopicOptions(qsizetype topics) : m_places(topics) { m_lists.reserve(size_t(topics)); }

    // The topic's list, made empty when first asked for; it holds until the next call.
    QList<QuestionOptionData> &operator[](qint64 topic)
    {
        qsizetype &place = m_places[topic];
        if (!place) {
            m_lists.emplace_back();
            place = qsizetype(m_lists.size());
        }
        return m_lists[size_t(place - 1)];
    }
    const QList<QuestionOptionData> *find(qint64 topic) const
    {
        const qsizetype place = m_places.value(topic);
        return place ? &m_lists[size_t(place - 1)] : nullptr;
    }

private:
    IdPlaces m_places;
    std::vector<QList<QuestionOptionData>> m_lists;
};

const QList<QuestionOptionData> *find(const TopicOptions &options, qint64 topic) { return options.find(topic); }

// The options of the topics into map (an OptionMap or TopicOptions made for them), each topic's
// in row order, or (`sorted`) sorted by letter; their contents marked for the clean-up.
template <typename Map>
void readOptions(SqliteDatabase &db, const IdList &topicIds, bool sorted, Map &map)
{
    if (topicIds.isEmpty())
        return;
    BankSql sql("select * from app_option where topicId IN (");
    sql.ids(topicIds) << ")";
    SqliteStatement st = sql.prepare(db);
    OptionRowReader reader(st, &QuestionQueries::clearHtml);
    // A topic's rows come one after another (the statement walks the topic index): each is read
    // straight into its topic's list, made with room for as many as the topic before had, and
    // the list (sorted while at hand) is moved into the map at once. Rows of a topic seen before
    // are appended to its list, which is then sorted again as a whole (a stable sort of the
    // sorted earlier rows and the new ones orders as one of all of them).
    QList<QuestionOptionData> run;
    qint64 runTopic = 0;
    qsizetype room = 4;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        room = run.size();
        QList<QuestionOptionData> &list = map[runTopic];
        if (list.isEmpty()) {
            if (sorted)
                sortBySeq(run.begin(), run.end());
            list = std::move(run);
        } else {
            for (QuestionOptionData &option : run)
                list.append(std::move(option));
            if (sorted)
                sortBySeq(list);
        }
        run = QList<QuestionOptionData>();
    };
    const auto startTopic = [&](qint64 topic) {
        if (topic != runTopic)
            flush();
        runTopic = topic;
        if (run.isEmpty())
            run.reserve(room);
    };
    while (st.step()) {
        if (const std::optional<qint64> topic = reader.plainTopicId()) {
            startTopic(*topic);
            reader.readInto(run.emplaceBack());
            continue;
        }
        // No plain integer: the row is read first (a broken one throws as it is read), and one
        // without a topic is left out.
        QuestionOptionData option;
        reader.readInto(option);
        if (!option.topicId)
            continue;
        startTopic(*option.topicId);
        run.append(std::move(option));
    }
    flush();
}

} // namespace

OptionMap QuestionQueries::generateOptionMap(SqliteDatabase &db, const IdList &topicIds)
{
    OptionMap map;
    map.reserve(topicIds.size());
    readOptions(db, topicIds, false, map);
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
        child.content.prepareOnRead(&clearHtml);
        map[*child.parentId].append(std::move(child));
    }
    return map;
}

namespace {
// The texts are cleaned when first read; a missing text reads as the empty text.
void cleanTexts(QuestionListData &question)
{
    question.analysisText.prepareOnRead(&QuestionQueries::clearHtml);
    question.content.prepareOnRead(&QuestionQueries::clearHtml);
}

// Attaches the sorted options (types 0-3) or the completed children (type 6: their texts
// marked for the clean-up, their options attached); the question's own texts are already marked.
// `sorted`: the lists are sorted already (assemble sorts them once per topic).
template <typename Options>
void attach(QuestionListData &question, const Options &options, const QList<QuestionListData> *children,
            bool sorted = false)
{
    const int type = question.type.value_or(QuestionType::Introduction);
    if (QuestionType::hasOptions(type)) {
        const QList<QuestionOptionData> *list = question.topicId ? find(options, *question.topicId) : nullptr;
        question.optionList = list ? *list : QList<QuestionOptionData>();
        // Sorted lists stay shared with the map.
        if (!sorted)
            sortBySeq(question.optionList);
    } else if (type == QuestionType::Case && children && !children->isEmpty()) {
        for (const QuestionListData &c : *children) {
            QuestionListData child = c;
            cleanTexts(child);
            attach(child, options, nullptr, sorted);
            question.subList.append(std::move(child));
        }
    }
}
} // namespace

namespace {

const QRegularExpression &rx(const QString &pattern)
{
    // One compiled expression per pattern and thread, kept while the thread lives: texts are
    // cleaned on whichever thread first reads them.
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        QRegularExpression re(pattern);
        re.optimize();
        it = cache.insert(pattern, re);
    }
    return *it;
}

// ECMAScript's \s: white space and line terminators, the no-break space included. The helpers
// of the clean-up are forced inline: they run once per character of every text.
[[gnu::always_inline]] inline bool isSpace(char16_t u)
{
    // Ordered so that ASCII and CJK text, nearly all of a question, is decided in two compares.
    if (u <= 0x20)
        return u == 0x20 || (u >= 0x09 && u <= 0x0D);
    if (u < 0xA0)
        return false;
    if (u > 0x3000)
        return u == 0xFEFF;
    switch (u) {
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

[[gnu::always_inline]] inline bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

using View = std::u16string_view;

[[gnu::always_inline]] inline View view(const QString &s) { return View(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())); }

[[gnu::always_inline]] inline bool startsWith(View s, size_t at, View what)
{
    return s.size() - at >= what.size() && s.compare(at, what.size(), what) == 0;
}

// The name of an attribute that the clean-up removes, when one ends right before an "=" at eq.
bool namedBeforeEquals(View tag, size_t eq)
{
    static constexpr View names[] = {u"style", u"lang", u"width", u"height", u"border", u"face"};
    for (View name : names)
        if (eq >= name.size() && tag.compare(eq - name.size(), name.size(), name) == 0)
            return true;
    return false;
}

// Removes every match of `name=.+?['|"]` from one tag: the attribute name and "=", at least
// one character (no line terminator), as few as possible, then a quote or a vertical bar.
void stripAttribute(std::u16string &tag, View name)
{
    size_t from = 0;
    for (;;) {
        const size_t at = tag.find(name, from);
        if (at == std::u16string::npos)
            return;
        const size_t eq = at + name.size();
        if (eq >= tag.size() || tag[eq] != u'=') {
            from = at + 1;
            continue;
        }
        size_t end = std::u16string::npos;
        for (size_t j = eq + 1; j < tag.size(); ++j) {
            const char16_t c = tag[j];
            if (j > eq + 1 && (c == u'\'' || c == u'|' || c == u'"')) {
                end = j;
                break;
            }
            if (isLineTerminator(c))
                break;
        }
        if (end == std::u16string::npos) {
            from = at + 1;
            continue;
        }
        tag.erase(at, end + 1 - at);
        from = at;
    }
}

// Appends one tag ("<" up to its ">") to out with its attributes cleaned. The six names are
// removed one after another, each on the result of the one before; a tag in which no "=" follows
// one of the names cannot change and is copied as it is.
void appendCleanTag(std::u16string &out, View tag, std::u16string &scratch)
{
    bool named = false;
    for (size_t eq = tag.find(u'='); eq != View::npos && !named; eq = tag.find(u'=', eq + 1))
        named = namedBeforeEquals(tag, eq);
    if (!named) {
        out.append(tag);
        return;
    }
    static constexpr View names[] = {u"style", u"lang", u"width", u"height", u"border", u"face"};
    scratch.assign(tag);
    for (View name : names)
        stripAttribute(scratch, name);
    out.append(scratch);
}

// Every occurrence of `what` removed, left to right, in one pass; true when any was.
bool removeAll(std::u16string &text, View what)
{
    size_t at = text.find(what);
    if (at == std::u16string::npos)
        return false;
    size_t write = at;
    size_t read = at + what.size();
    for (;;) {
        const size_t next = text.find(what, read);
        const size_t stop = next == std::u16string::npos ? text.size() : next;
        if (write != read)
            std::char_traits<char16_t>::move(&text[write], &text[read], stop - read);
        write += stop - read;
        if (next == std::u16string::npos)
            break;
        read = next + what.size();
    }
    text.resize(write);
    return true;
}

// The fragment with every tag ("<" up to the first ">") removed, trimmed: empty when it holds
// nothing but markup and blanks.
bool onlyMarkup(View fragment)
{
    size_t i = 0;
    const size_t n = fragment.size();
    while (i < n) {
        const char16_t c = fragment[i];
        if (c == u'<') {
            const size_t close = fragment.find(u'>', i + 1);
            if (close != View::npos) {
                i = close + 1;
                continue;
            }
        }
        if (!QChar(c).isSpace())
            return false;
        ++i;
    }
    return true;
}

QString toQString(const std::u16string &s) { return QString(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size())); }

// True when the paragraph step below would remove a paragraph of text (as it finds them: the
// matches of <p([^>]*?)?>(.*?)?</p>, left to right, without overlap) that holds nothing but
// tags and blanks and no image.
bool hasRemovableParagraph(View text)
{
    size_t from = 0;
    for (;;) {
        const size_t start = text.find(u"<p", from);
        if (start == View::npos)
            return false;
        const size_t gt = text.find(u'>', start + 2);
        const size_t end = gt == View::npos ? View::npos : text.find(u"</p>", gt + 1);
        if (end == View::npos) {
            from = start + 1;
            continue;
        }
        const size_t stop = end + 4;
        const View matched = text.substr(start, stop - start);
        from = stop;
        if (matched.find(u"<img") == View::npos && onlyMarkup(matched))
            return true;
    }
}

} // namespace

QString QuestionQueries::clearHtml(const QString &input)
{
    if (input.isEmpty())
        return input;
    // One pass to see which steps can change anything.
    bool hasTags = false, hasEquals = false, hasNbsp = false, hasComment = false, hasBr = false, hasP = false;
    bool spaceRun = false;
    const View in = view(input);
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = in[i];
        if (u > 0x3D && u < 0xA0) // after "=" and "<", before the no-break space: nothing to note
            continue;
        if (u == u'<') {
            hasTags = true;
            if (startsWith(in, i + 1, u"p"))
                hasP = true;
            else if (startsWith(in, i + 1, u"br"))
                hasBr = true;
            else if (startsWith(in, i + 1, u"!--"))
                hasComment = true;
        } else if (u == u'=') {
            hasEquals = true;
        } else if (u == u'&') {
            hasNbsp |= startsWith(in, i + 1, u"nbsp;");
        } else if (!spaceRun && isSpace(u)) {
            spaceRun = u != u' ' || (i + 1 < n && isSpace(in[i + 1]));
        }
    }
    if (!hasTags && !hasNbsp && !spaceRun)
        return input;
    // Only the paragraph step could change the text (an option's "<p>...</p>", say): when it
    // finds nothing to remove, the text stays as it is, without a copy.
    if (!hasComment && !hasEquals && !hasNbsp && !hasBr && !spaceRun && (!hasP || !hasRemovableParagraph(in)))
        return input;

    // The steps work on one UTF-16 buffer, each on the result of the one before.
    thread_local std::u16string text, out, scratch;
    bool removed = false;
    if (hasComment) {
        QString t = input;
        t.remove(rx(QStringLiteral("<!--[^>]*-->")));
        removed |= t.size() != input.size();
        text.assign(view(t));
    } else {
        text.assign(in);
    }

    if (hasTags && hasEquals) {
        // Attributes are cleaned inside tags only, so the question's own text (which may well
        // say "width=3m" or "height='x'") is never touched.
        out.clear();
        out.reserve(text.size());
        size_t pos = 0;
        for (;;) {
            const size_t open = text.find(u'<', pos);
            if (open == std::u16string::npos)
                break;
            const size_t close = text.find(u'>', open + 1);
            if (close == std::u16string::npos)
                break;
            out.append(text, pos, open - pos);
            appendCleanTag(out, View(text).substr(open, close + 1 - open), scratch);
            pos = close + 1;
        }
        out.append(text, pos);
        removed |= out.size() != text.size();
        text.swap(out);
    }
    if (hasNbsp)
        removed |= removeAll(text, u"&nbsp;");
    if (hasBr) {
        removed |= removeAll(text, u"<br>");
        removed |= removeAll(text, u"<br/>");
    }

    // Runs of white space become one blank (removals above may have joined blanks).
    bool collapse = spaceRun;
    for (size_t i = 0; removed && i < text.size() && !collapse; ++i) {
        const char16_t c = text[i];
        if (isSpace(c))
            collapse = c != u' ' || (i + 1 < text.size() && isSpace(text[i + 1]));
    }
    if (collapse) {
        size_t write = 0;
        bool inSpace = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (isSpace(c)) {
                if (!inSpace)
                    text[write++] = u' ';
                inSpace = true;
            } else {
                text[write++] = c;
                inSpace = false;
            }
        }
        text.resize(write);
    }

    // Paragraphs that hold nothing but tags and blanks are removed (an image keeps its
    // paragraph): the matches of <p([^>]*?)?>(.*?)?</p>, left to right, without overlap, found
    // in the text before any removal; each removal takes the first occurrence of the matched text.
    if (hasTags && (hasP || (removed && text.find(u"<p") != std::u16string::npos))) {
        scratch = text;
        const View scanned(scratch);
        size_t from = 0;
        for (;;) {
            const size_t start = scanned.find(u"<p", from);
            if (start == View::npos)
                break;
            const size_t gt = scanned.find(u'>', start + 2);
            const size_t end = gt == View::npos ? View::npos : scanned.find(u"</p>", gt + 1);
            if (end == View::npos) {
                from = start + 1;
                continue;
            }
            const size_t stop = end + 4;
            const View matched = scanned.substr(start, stop - start);
            from = stop;
            if (matched.find(u"<img") != View::npos || !onlyMarkup(matched))
                continue;
            const size_t at = text.find(matched);
            if (at != std::u16string::npos)
                text.erase(at, matched.size());
        }
    }
    return toQString(text);
}

namespace {

QList<QuestionListData> readRows(SqliteDatabase &db, const BankSql &sql, qsizetype expected, BankText::Prepare html)
{
    SqliteStatement st = sql.prepare(db);
    QuestionRowReader reader(st, html);
    QList<QuestionListData> out;
    // A question is large: a list grown row by row would move every one of them again at each
    // doubling and take fresh pages for each new block.
    out.reserve(expected);
    while (st.step())
        reader.readInto(out.emplaceBack());
    if (out.capacity() > 2 * out.size())
        out.squeeze(); // far fewer than expected (a filter took most): the room is not kept
    return out;
}

} // namespace

QList<QuestionListData> QuestionQueries::readMarked(SqliteDatabase &db, const BankSql &sql, qsizetype expected)
{
    return readRows(db, sql, expected, &clearHtml);
}

QList<QuestionListData> QuestionQueries::assembleMarked(SqliteDatabase &db, QList<QuestionListData> rows)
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
    // Each topic's options are sorted once, as they are read, rather than once per question that
    // shows them.
    TopicOptions options(topicIds.size());
    readOptions(db, topicIds, true, options);

    for (QuestionListData &q : rows) {
        const QList<QuestionListData> *kids = nullptr;
        if (q.dataId) {
            auto it = children.constFind(*q.dataId);
            if (it != children.cend())
                kids = &it.value();
        }
        attach(q, options, kids, true);
    }
    return rows;
}

void QuestionQueries::sortByType(QList<QuestionListData> &list)
{
    // A stable sort of (type, position) keys, then each question moved once to its place: the
    // questions are large, and a merge sort would move each of them many times.
    std::vector<std::pair<int, qsizetype>> keys;
    keys.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        keys.emplace_back(list[i].type.value_or(QuestionType::Introduction), i);
    if (std::is_sorted(keys.cbegin(), keys.cend()))
        return;
    std::sort(keys.begin(), keys.end()); // positions are unique: the same order as a stable sort by type
    QList<QuestionListData> sorted;
    sorted.reserve(list.size());
    for (const auto &key : keys)
        sorted.append(std::move(list[key.second]));
    list = std::move(sorted);
}
