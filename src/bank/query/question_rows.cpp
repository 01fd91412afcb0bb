/*
 * Turns the current row of a stepped SQLite statement into question, option, chapter and filing
 * records. Each reader looks up its column positions by name once, when it is made, and then reads
 * one row per call, so the caller steps the statement before every read. Integers, texts and
 * scores of the wrong type fail with the field's name, while nulls and absent columns become empty
 * values. Short texts are shared through a small cache and HTML is kept as bytes until first used.
 * Filings work in two stages: the row's raw cells are captured first, and converted and checked
 * only when applied to a question.
 */
#include "bank/query/question_rows.h"

#include "bank/models/model_parse.h"

#include <array>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace {

// The values index both kFieldNames and m_columns, so the two lists must keep the same order and
// length. A new field goes in at the same place in both, before FieldCount; a missing name would
// leave a null pointer for strcmp.
enum Field {
    FQuestionId, FId, FTopicId, FParentId, FCategoryId, FLevel, FAnalysisText, FAnswerOption, FTopicName, FCom,
    FSuccess, FBelong, FSort, FPaperId, FPaperName, FChapterId, FChapterName, FScore, FChapterPath, FType,
    FContent, FVideoUrl, FieldCount
};

const char *const kFieldNames[FieldCount] = {
    "questionId", "id", "topicId", "parentId", "categoryId", "level", "analysisText", "answerOption", "topicName",
    "com", "success", "belong", "sort", "paperId", "paperName", "chapterId", "chapterName", "score", "chapterPath",
    "type", "content", "videoUrl"};

// A position of -1 means the statement has no such column and reads like null. A whole real counts
// as an integer: 3.0 gives 3, while 3.5 fails, and so does the text "3".
std::optional<qint64> colInt(sqlite3_stmt *h, int i, const char *key)
{
    if (i < 0)
        return std::nullopt;
    // The column's value is looked up once; its type and number are read from it (plain reads
    // of the value as stepped, no conversion).
    sqlite3_value *v = sqlite3_column_value(h, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return qint64(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        // The bound stays below the largest qint64, about 9.22e18, so the conversion cannot
        // overflow.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9.0e18)
            return qint64(d);
        break;
    }
    default:
        break;
    }
    // Nothing is returned after this call, so the function relies on fail leaving by an exception.
    bankjson::fail(key, "expected an integer");
}

// Rejects what an int cannot hold instead of cutting it down: 3000000000 fails with a range error.
std::optional<int> colSmall(sqlite3_stmt *h, int i, const char *key)
{
    auto v = colInt(h, i, key);
    if (!v)
        return std::nullopt;
    if (*v < INT_MIN || *v > INT_MAX)
        bankjson::fail(key, "integer out of range");
    return int(*v);
}

QString rawTextOf(const char *p, int n)
{
    // A lone byte of 0x80 or more is not a complete UTF-8 character, so it is left to fromUtf8 and
    // never looked up in the table of 128.
    if (n == 1 && p && static_cast<unsigned char>(*p) < 0x80) {
        // One ASCII character (an option letter, most answers): a shared copy, not a new text.
        static const std::array<QString, 128> ascii = [] {
            std::array<QString, 128> texts;
            for (int c = 0; c < 128; ++c)
                texts[size_t(c)] = QString(QLatin1Char(char(c)));
            return texts;
        }();
        return ascii[static_cast<unsigned char>(*p)];
    }
    return QString::fromUtf8(p, n);
}

QString rawText(sqlite3_stmt *h, int i)
{
    // The text must be fetched before its length: fetching may convert the value, and the byte
    // count then belongs to the converted form.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
    return rawTextOf(p, sqlite3_column_bytes(h, i));
}

} // namespace

// A cache with one entry per slot: the hash picks the slot, and a text that lands on an occupied
// one replaces what was there. Callers get their own QString sharing the characters, so a replaced
// entry does not affect texts already handed out. Texts of at most one byte, and those longer than
// an entry's buffer, go past the cache.
QString ShortTexts::text(const char *data, int size)
{
    if (size <= 1 || size > int(sizeof(Entry::bytes)) || !data)
        return rawTextOf(data, size);
    quint32 h = 2166136261u; // FNV-1a
    for (int i = 0; i < size; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    // The upper half of the hash is folded into the lower so that all its bits help choose the
    // slot.
    Entry &e = m_entries[(h ^ (h >> 16)) % kEntries];
    // Equal hashes do not prove equal texts, so the length and then the bytes are compared; a
    // collision costs a new decoding but cannot return the wrong text.
    if (e.size == size && std::memcmp(e.bytes, data, size_t(size)) == 0)
        return e.text;
    e.size = size;
    std::memcpy(e.bytes, data, size_t(size));
    e.text = QString::fromUtf8(data, size);
    return e.text;
}

namespace {

// The texts are read from the column's value as stepped (sqlite3_column_value), as colInt reads
// numbers: the same bytes sqlite3_column_text gives, without looking the column up again.
std::optional<QString> colText(sqlite3_stmt *h, int i, const char *key, ShortTexts &shared)
{
    if (i < 0)
        return std::nullopt;
    sqlite3_value *v = sqlite3_column_value(h, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    // Blobs are accepted as text. A number is refused here, whereas colTextForm writes it out as
    // digits.
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return shared.text(p, sqlite3_value_bytes(v));
    }
    default:
        bankjson::fail(key, "expected a text");
    }
}

// The empty text, or none, prepared as prepareOnRead would.
BankText noHtml(BankText::Prepare prepare)
{
    BankText t;
    if (prepare)
        t.prepareOnRead(prepare);
    return t;
}

// A text column kept as its UTF-8 bytes in the read's store, decoded (and prepared) when first read.
BankText colHtml(sqlite3_stmt *h, int i, const char *key, BankTextStore &store, BankText::Prepare prepare)
{
    if (i < 0)
        return noHtml(prepare);
    sqlite3_value *v = sqlite3_column_value(h, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return noHtml(prepare);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return store.fromUtf8(p, sqlite3_value_bytes(v), prepare);
    }
    default:
        bankjson::fail(key, "expected a text");
    }
}

// The value's text form, as the map readers take it (NULL: the empty text).
QString colTextForm(sqlite3_stmt *h, int i)
{
    if (i < 0)
        return {};
    switch (sqlite3_column_type(h, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(h, i));
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(h, i);
        // Whole reals lose their fraction so that they still parse as ids: 12.0 becomes "12",
        // whereas "12.0" would be read by parsePath as 0.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9.0e18)
            return QString::number(qint64(d));
        // Seventeen significant digits are enough to get the same double back; 0.1 becomes
        // 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    default:
        return rawText(h, i);
    }
}

// A missing column or null scores 0. Text is accepted if it is a number once trimmed, so " 2.5 "
// gives 2.5, but an empty text fails.
double colScore(sqlite3_stmt *h, int i)
{
    if (i < 0)
        return 0.0;
    switch (sqlite3_column_type(h, i)) {
    case SQLITE_NULL:
        return 0.0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(h, i);
    default: {
        bool ok = false;
        const double d = rawText(h, i).trimmed().toDouble(&ok);
        if (!ok)
            bankjson::fail("score", "expected a number");
        return d;
    }
    }
}

// Declared ahead because pathOf uses it, also for its starting value.
QList<qint64> parsePath(const QString &text);

// The rows of one read mostly carry the same path (every filing of a chapter, every question
// without one): the last text's path is shared rather than parsed and kept again.
QList<qint64> pathOf(const QString &text)
{
    thread_local QString lastText;
    // The starting path must be that of the empty text, because lastText starts empty and an empty
    // first text would match it without any parsing. Both variables belong to one thread, so they
    // need no lock.
    thread_local QList<qint64> lastPath = parsePath(QString());
    if (text != lastText) {
        lastPath = parsePath(text);
        lastText = text;
    }
    return lastPath;
}

// Every piece between commas yields exactly one number, so positions are kept: "12,,15" gives 12,
// 0, 15 and "12," gives 12, 0. Pieces that are no number count as 0 and never fail.
QList<qint64> parsePath(const QString &text)
{
    // The usual form, plain digits between commas ("12,0,15"; "" gives one 0), read directly;
    // anything else (signs, blanks, other characters, long numbers) by the general rules below.
    {
        QList<qint64> out;
        qint64 value = 0;
        int digits = 0;
        bool plain = true;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            // Eighteen digits are at most 999999999999999999, which fits a qint64, so the sum
            // cannot overflow. A nineteenth digit falls through to the last branch and sends the
            // whole text to the general rules.
            if (c >= u'0' && c <= u'9' && digits < 18) {
                value = value * 10 + (c - u'0');
                ++digits;
            } else if (c == u',') {
                out.append(digits ? value : 0);
                value = 0;
                digits = 0;
            } else {
                plain = false;
                break;
            }
        }
        if (plain) {
            out.append(digits ? value : 0);
            return out;
        }
    }
    // Starts again from the beginning with a new list; what the quick pass collected is dropped.
    // Here " 7" gives 7, "-3" gives -3, and "x" or a number beyond qint64 gives 0.
    QList<qint64> out;
    for (QStringView piece : QStringView(text).split(u',')) {
        bool ok = false;
        const qint64 v = piece.trimmed().toLongLong(&ok);
        out.append(ok ? v : 0);
    }
    return out;
}

} // namespace

// Every position starts at -1 and stays there for fields the statement does not select, which is
// how one reader serves both plain and joined selects. In a joined select the columns named after
// q.* win over those of the same name within it. The html function is attached to analysisText and
// content only.
QuestionRowReader::QuestionRowReader(SqliteStatement &st, BankText::Prepare html)
    : m_st(st), m_columns(FieldCount, -1), m_prepareHtml(html)
{
    const int n = st.columnCount();
    for (int c = 0; c < n; ++c) {
        const char *name = sqlite3_column_name(st.handle(), c);
        if (!name)
            continue;
        for (int f = 0; f < FieldCount; ++f)
            if (std::strcmp(name, kFieldNames[f]) == 0)
                m_columns[size_t(f)] = c; // a later column of the same name wins
    }
}

ChapterRowReader::ChapterRowReader(SqliteStatement &st) : m_st(st)
{
    const int n = st.columnCount();
    for (int c = 0; c < n; ++c) {
        const char *name = sqlite3_column_name(st.handle(), c);
        if (!name)
            continue;
        // Each name is paired with the member that receives its position, so a new chapter column
        // needs an entry here as well as a read below.
        for (auto [field, column] : {std::pair{"name", &m_name}, std::pair{"parentId", &m_parentId},
                                     std::pair{"sort", &m_sort}, std::pair{"parentIds", &m_parentIds},
                                     std::pair{"id", &m_id}})
            if (std::strcmp(name, field) == 0)
                *column = c; // a later column of the same name wins
    }
}

ChapterData ChapterRowReader::read()
{
    // In the order fromJson reads them, so that the same value fails first.
    sqlite3_stmt *h = m_st.handle();
    ChapterData c;
    c.name = colText(h, m_name, "name", m_short);
    c.parentId = colInt(h, m_parentId, "parentId");
    c.sort = colInt(h, m_sort, "sort");
    const QString parents = colTextForm(h, m_parentIds);
    // Unlike parsePath this drops zeros and unreadable pieces instead of keeping their places:
    // "0,12,x,15" gives 12 and 15. A single parent stored as an integer works too, since
    // colTextForm has made it digits.
    for (QStringView piece : QStringView(parents).split(u',')) {
        bool ok = false;
        const qint64 p = piece.trimmed().toLongLong(&ok);
        if (ok && p != 0)
            c.parentIds.append(p);
    }
    c.id = colInt(h, m_id, "id");
    return c;
}

QuestionListData QuestionRowReader::read()
{
    QuestionListData q;
    readInto(q);
    return q;
}

// Expects a newly made question: without a chapterPath column that field is left as it was, and
// fields not named here are never touched. The order of the reads decides which of several bad
// values is reported, and a failure leaves the question partly filled.
void QuestionRowReader::readInto(QuestionListData &q)
{
    sqlite3_stmt *h = m_st.handle();
    auto col = [this](Field f) { return m_columns[size_t(f)]; };
    q.id = colInt(h, col(FQuestionId), "questionId");
    q.dataId = colInt(h, col(FId), "id");
    q.topicId = colInt(h, col(FTopicId), "topicId");
    q.parentId = colInt(h, col(FParentId), "parentId");
    q.categoryId = colInt(h, col(FCategoryId), "categoryId");
    q.level = colSmall(h, col(FLevel), "level");
    q.analysisText = colHtml(h, col(FAnalysisText), "analysisText", m_html, m_prepareHtml);
    q.answerOption = colText(h, col(FAnswerOption), "answerOption", m_short);
    q.topicName = colText(h, col(FTopicName), "topicName", m_short);
    q.com = colInt(h, col(FCom), "com");
    q.success = colInt(h, col(FSuccess), "success");
    q.belong = colSmall(h, col(FBelong), "belong");
    q.sort = colInt(h, col(FSort), "sort");
    q.paperId = colInt(h, col(FPaperId), "paperId");
    q.paperName = colText(h, col(FPaperName), "paperName", m_short);
    q.chapterId = colInt(h, col(FChapterId), "chapterId");
    q.chapterName = colText(h, col(FChapterName), "chapterName", m_short);
    q.score = colScore(h, col(FScore));
    // A question made with no values holds the path of no text already.
    if (const int path = col(FChapterPath); path >= 0)
        q.chapterPath = pathOf(colTextForm(h, path));
    q.type = colSmall(h, col(FType), "type");
    q.content = colHtml(h, col(FContent), "content", m_html, m_prepareHtml);
    // Only its type is checked: the text itself is not kept.
    if (const int v = col(FVideoUrl); v >= 0) {
        const int type = sqlite3_column_type(h, v);
        if (type != SQLITE_NULL && type != SQLITE_TEXT && type != SQLITE_BLOB)
            bankjson::fail("videoUrl", "expected a text");
    }
}

// Only content receives the html function; seq is read as it stands.
OptionRowReader::OptionRowReader(SqliteStatement &st, BankText::Prepare html) : m_st(st), m_prepareHtml(html)
{
    const int n = st.columnCount();
    for (int c = 0; c < n; ++c) {
        const char *name = sqlite3_column_name(st.handle(), c);
        if (!name)
            continue;
        if (!std::strcmp(name, "seq"))
            m_seq = c;
        else if (!std::strcmp(name, "id"))
            m_id = c;
        else if (!std::strcmp(name, "content"))
            m_content = c;
        else if (!std::strcmp(name, "topicId"))
            m_topicId = c;
    }
}

QuestionOptionData OptionRowReader::read()
{
    QuestionOptionData o;
    readInto(o);
    return o;
}

// As with questions, the first bad value in this order is the one reported, with the earlier
// fields already set.
void OptionRowReader::readInto(QuestionOptionData &o)
{
    sqlite3_stmt *h = m_st.handle();
    o.seq = colText(h, m_seq, "seq", m_short);
    o.id = colInt(h, m_id, "id");
    o.content = colHtml(h, m_content, "content", m_html, m_prepareHtml);
    o.topicId = colInt(h, m_topicId, "topicId");
}

// Lets a caller see which topic the current row belongs to without reading the rest of it. No
// value can mean a missing column, a null or another storage type, even a real 5.0 that readInto
// would accept as 5, so it does not prove that the option has no topic.
std::optional<qint64> OptionRowReader::plainTopicId() const
{
    if (m_topicId < 0)
        return std::nullopt;
    sqlite3_value *v = sqlite3_column_value(m_st.handle(), m_topicId);
    if (sqlite3_value_type(v) != SQLITE_INTEGER)
        return std::nullopt;
    return qint64(sqlite3_value_int64(v));
}

namespace {

// Applies colInt's rules to a value captured earlier, when the statement may already be on another
// row. The two must change together, or a filing and a question row would judge the same value
// differently.
std::optional<qint64> cellInt(int type, qint64 integer, double real, const char *key)
{
    switch (type) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return integer;
    case SQLITE_FLOAT:
        if (std::isfinite(real) && std::floor(real) == real && std::fabs(real) <= 9.0e18)
            return qint64(real);
        break;
    default:
        break;
    }
    bankjson::fail(key, "expected an integer");
}

// The type alone decides the result; for null or a number the text passed in is ignored.
std::optional<QString> cellText(int type, const QString &text, const char *key)
{
    switch (type) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return text;
    default:
        bankjson::fail(key, "expected a text");
    }
}

// The counterpart of colTextForm for captured cells, with the same forms for whole and other
// reals.
QString cellTextForm(int type, qint64 integer, double real, const QString &text)
{
    switch (type) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QString::number(integer);
    case SQLITE_FLOAT:
        if (std::isfinite(real) && std::floor(real) == real && std::fabs(real) <= 9.0e18)
            return QString::number(qint64(real));
        return QString::number(real, 'g', 17);
    default:
        return text;
    }
}

} // namespace

// Slots hold indexes into m_texts, where 0 is a valid one, so -1 marks a free slot.
FilingTexts::FilingTexts() { std::fill(std::begin(m_slots), std::end(m_slots), -1); }

// Returns the index under which the text can be fetched later. Entries are only ever added, so
// indexes handed out stay valid even when their slot is taken over. If A and B share a slot,
// adding A, B, A gives 0, 1, 2: A is stored twice, and both of its indexes work.
int FilingTexts::add(const char *data, int size)
{
    Text t;
    t.size = size;
    t.noBytes = !data;
    // A text without bytes gets its own entry outside the slots, as there is nothing to hash or
    // compare.
    if (!data) {
        m_texts.push_back(std::move(t));
        return int(m_texts.size() - 1);
    }
    quint32 h = 2166136261u; // FNV-1a
    for (int i = 0; i < size; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    int &slot = m_slots[(h ^ (h >> 16)) % kSlots];
    if (slot >= 0) {
        const Text &kept = m_texts[size_t(slot)];
        if (!kept.noBytes && kept.size == size && std::memcmp(m_bytes.data() + kept.offset, data, size_t(size)) == 0)
            return slot;
    }
    // An offset is kept and not a pointer, because appending may move the whole buffer.
    t.offset = m_bytes.size();
    m_bytes.append(data, size_t(size));
    m_texts.push_back(std::move(t));
    slot = int(m_texts.size() - 1);
    return slot;
}

// Decoding waits for the first use, so texts of filings that are never applied to a question cost
// only their bytes.
const QString &FilingTexts::text(int index)
{
    Text &t = m_texts[size_t(index)];
    if (!t.decoded) {
        t.text = rawTextOf(t.noBytes ? nullptr : m_bytes.data() + t.offset, t.size);
        t.decoded = true;
    }
    return t.text;
}

// Has its own flag beside decoded, because identical bytes share one entry whether they were a
// name or a path, and only paths need parsing. The call to text adds no entry, so the reference t
// stays valid across it.
const QList<qint64> &FilingTexts::path(int index)
{
    Text &t = m_texts[size_t(index)];
    if (!t.parsed) {
        t.path = pathOf(text(index));
        t.parsed = true;
    }
    return t.path;
}

// The text index means something only for text and blob cells; for the others an empty text is
// passed on and cellText goes by the type.
QString ChapterFiling::textOf(const Cell &cell, FilingTexts &texts)
{
    if (cell.type != SQLITE_TEXT && cell.type != SQLITE_BLOB)
        return {};
    return texts.text(cell.text);
}

// Values are checked here and not while the filing is read, so a bad chapterId throws from this
// call. The texts must be the store that the reader filled, as the cells hold indexes into it.
// Fields set before a failure stay changed.
void ChapterFiling::applyTo(QuestionListData &question, FilingTexts &texts) const
{
    question.chapterId = cellInt(m_chapterId.type, m_chapterId.integer, m_chapterId.real, "chapterId");
    question.chapterName = cellText(m_chapterName.type, textOf(m_chapterName, texts), "chapterName");
    const Cell &path = m_chapterIds;
    if (path.type == SQLITE_TEXT || path.type == SQLITE_BLOB)
        question.chapterPath = texts.path(path.text);
    else
        question.chapterPath = pathOf(cellTextForm(path.type, path.integer, path.real, QString()));
    question.topicName = cellText(m_topicName.type, textOf(m_topicName, texts), "topicName");
}

// The question id is not among the names looked up; getByChapterIds reads that column itself
// before deciding whether to call read.
FilingRowReader::FilingRowReader(SqliteStatement &st, FilingTexts &texts) : m_st(st), m_texts(texts)
{
    const int n = st.columnCount();
    for (int c = 0; c < n; ++c) {
        const char *name = sqlite3_column_name(st.handle(), c);
        if (!name)
            continue;
        if (!std::strcmp(name, "chapterId"))
            m_chapterId = c;
        else if (!std::strcmp(name, "chapterName"))
            m_chapterName = c;
        else if (!std::strcmp(name, "chapterIds"))
            m_chapterIds = c;
        else if (!std::strcmp(name, "topicName"))
            m_topicName = c;
    }
}

// Captures types and values without judging them, so a cell of the wrong type does not fail here.
ChapterFiling FilingRowReader::read()
{
    sqlite3_stmt *h = m_st.handle();
    FilingTexts &texts = m_texts;
    // A text the same as the one of the row before (a chapter's name and path on every filing
    // of the chapter) is taken without looking further.
    auto cell = [h, &texts](int i, ChapterFiling::Cell &out, int &last) {
        if (i < 0)
            return;
        sqlite3_value *v = sqlite3_column_value(h, i);
        out.type = sqlite3_value_type(v);
        switch (out.type) {
        case SQLITE_INTEGER:
            out.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            out.real = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
            const int n = sqlite3_value_bytes(v);
            // The store's slots may have been taken over by other texts since, so remembering the
            // last index finds a repeat that add could miss, and saves the hashing.
            if (last >= 0) {
                const FilingTexts::Text &t = texts.m_texts[size_t(last)];
                if (p && !t.noBytes && t.size == n && std::memcmp(texts.m_bytes.data() + t.offset, p, size_t(n)) == 0) {
                    out.text = last;
                    break;
                }
            }
            out.text = last = texts.add(p, n);
            break;
        }
        // For null only the type is recorded, which the later conversion turns into no value, or
        // into the path of an empty text.
        default:
            break;
        }
    };
    ChapterFiling f;
    // Each column has its own place in m_last. With a shared one, the name, path and topic of a
    // row would displace one another and repeats from the row before would not be found.
    cell(m_chapterId, f.m_chapterId, m_last[0]);
    cell(m_chapterName, f.m_chapterName, m_last[1]);
    cell(m_chapterIds, f.m_chapterIds, m_last[2]);
    cell(m_topicName, f.m_topicName, m_last[3]);
    return f;
}
