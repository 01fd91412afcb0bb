#include "bank/query/question_rows.h"

#include "bank/models/model_parse.h"

#include <array>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace {

enum Field {
    FQuestionId, FId, FTopicId, FParentId, FCategoryId, FLevel, FAnalysisText, FAnswerOption, FTopicName, FCom,
    FSuccess, FBelong, FSort, FPaperId, FPaperName, FChapterId, FChapterName, FScore, FChapterPath, FType,
    FContent, FVideoUrl, FieldCount
};

const char *const kFieldNames[FieldCount] = {
    "questionId", "id", "topicId", "parentId", "categoryId", "level", "analysisText", "answerOption", "topicName",
    "com", "success", "belong", "sort", "paperId", "paperName", "chapterId", "chapterName", "score", "chapterPath",
    "type", "content", "videoUrl"};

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
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9.0e18)
            return qint64(d);
        break;
    }
    default:
        break;
    }
    bankjson::fail(key, "expected an integer");
}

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
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
    return rawTextOf(p, sqlite3_column_bytes(h, i));
}

} // namespace

QString ShortTexts::text(const char *data, int size)
{
    if (size <= 1 || size > int(sizeof(Entry::bytes)) || !data)
        return rawTextOf(data, size);
    quint32 h = 2166136261u; // FNV-1a
    for (int i = 0; i < size; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    Entry &e = m_entries[(h ^ (h >> 16)) % kEntries];
    if (e.size == size && std::memcmp(e.bytes, data, size_t(size)) == 0)
        return e.text;
    e.size = size;
    std::memcpy(e.bytes, data, size_t(size));
    e.text = QString::fromUtf8(data, size);
    return e.text;
}

namespace {

std::optional<QString> colText(sqlite3_stmt *h, int i, const char *key, ShortTexts &shared)
{
    if (i < 0)
        return std::nullopt;
    switch (sqlite3_value_type(sqlite3_column_value(h, i))) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
        return shared.text(p, sqlite3_column_bytes(h, i));
    }
    default:
        bankjson::fail(key, "expected a text");
    }
}

// A text column kept as its UTF-8 bytes in the read's store, decoded when first read.
BankText colHtml(sqlite3_stmt *h, int i, const char *key, BankTextStore &store)
{
    if (i < 0)
        return {};
    switch (sqlite3_value_type(sqlite3_column_value(h, i))) {
    case SQLITE_NULL:
        return {};
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
        return store.fromUtf8(p, sqlite3_column_bytes(h, i));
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
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9.0e18)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        return rawText(h, i);
    }
}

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

QList<qint64> parsePath(const QString &text);

// The rows of one read mostly carry the same path (every filing of a chapter, every question
// without one): the last text's path is shared rather than parsed and kept again.
QList<qint64> pathOf(const QString &text)
{
    thread_local QString lastText;
    thread_local QList<qint64> lastPath = parsePath(QString());
    if (text != lastText) {
        lastPath = parsePath(text);
        lastText = text;
    }
    return lastPath;
}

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
    QList<qint64> out;
    for (QStringView piece : QStringView(text).split(u',')) {
        bool ok = false;
        const qint64 v = piece.trimmed().toLongLong(&ok);
        out.append(ok ? v : 0);
    }
    return out;
}

} // namespace

QuestionRowReader::QuestionRowReader(SqliteStatement &st) : m_st(st), m_columns(FieldCount, -1)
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

QuestionListData QuestionRowReader::read()
{
    QuestionListData q;
    readInto(q);
    return q;
}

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
    q.analysisText = colHtml(h, col(FAnalysisText), "analysisText", m_html);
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
    q.chapterPath = pathOf(colTextForm(h, col(FChapterPath)));
    q.type = colSmall(h, col(FType), "type");
    q.content = colHtml(h, col(FContent), "content", m_html);
    // Only its type is checked: the text itself is not kept.
    if (const int v = col(FVideoUrl); v >= 0) {
        const int type = sqlite3_column_type(h, v);
        if (type != SQLITE_NULL && type != SQLITE_TEXT && type != SQLITE_BLOB)
            bankjson::fail("videoUrl", "expected a text");
    }
}

OptionRowReader::OptionRowReader(SqliteStatement &st) : m_st(st)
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
    sqlite3_stmt *h = m_st.handle();
    QuestionOptionData o;
    o.seq = colText(h, m_seq, "seq", m_short);
    o.id = colInt(h, m_id, "id");
    o.content = colHtml(h, m_content, "content", m_html);
    o.topicId = colInt(h, m_topicId, "topicId");
    return o;
}

namespace {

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

QString ChapterFiling::textOf(const Cell &cell, const FilingTexts &texts) const
{
    if (cell.type != SQLITE_TEXT && cell.type != SQLITE_BLOB)
        return {};
    return rawTextOf(cell.noBytes ? nullptr : texts.m_bytes.data() + cell.offset, cell.size);
}

void ChapterFiling::applyTo(QuestionListData &question, const FilingTexts &texts) const
{
    question.chapterId = cellInt(m_chapterId.type, m_chapterId.integer, m_chapterId.real, "chapterId");
    question.chapterName = cellText(m_chapterName.type, textOf(m_chapterName, texts), "chapterName");
    question.chapterPath =
        pathOf(cellTextForm(m_chapterIds.type, m_chapterIds.integer, m_chapterIds.real, textOf(m_chapterIds, texts)));
    question.topicName = cellText(m_topicName.type, textOf(m_topicName, texts), "topicName");
}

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

ChapterFiling FilingRowReader::read()
{
    sqlite3_stmt *h = m_st.handle();
    std::string &bytes = m_texts.m_bytes;
    // A text the same as the one of the row before (a chapter's name and path on every filing
    // of the chapter) points at the bytes kept for it rather than keeping them again.
    auto cell = [h, &bytes](int i, ChapterFiling::Cell &out, LastText &last) {
        if (i < 0)
            return;
        out.type = sqlite3_column_type(h, i);
        switch (out.type) {
        case SQLITE_INTEGER:
            out.integer = sqlite3_column_int64(h, i);
            break;
        case SQLITE_FLOAT:
            out.real = sqlite3_column_double(h, i);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
            const int n = sqlite3_column_bytes(h, i);
            if (!last.valid || last.size != n || (n && std::memcmp(bytes.data() + last.offset, p, size_t(n)))) {
                last.valid = true;
                last.offset = bytes.size();
                last.size = n;
                last.noBytes = !p;
                if (p)
                    bytes.append(p, size_t(n));
            }
            out.offset = last.offset;
            out.size = last.size;
            out.noBytes = last.noBytes;
            break;
        }
        default:
            break;
        }
    };
    ChapterFiling f;
    cell(m_chapterId, f.m_chapterId, m_last[0]);
    cell(m_chapterName, f.m_chapterName, m_last[1]);
    cell(m_chapterIds, f.m_chapterIds, m_last[2]);
    cell(m_topicName, f.m_topicName, m_last[3]);
    return f;
}
