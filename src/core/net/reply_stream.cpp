#include "core/net/reply_stream.h"

#include <utility>

#include <stdexcept>
#include <string>

namespace {

// A failure of the reply itself (-3).
struct MalformedReply : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
// A body the client cannot decode (-2).
struct UndecodableBody : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::optional<int> integral(const Json *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return int(v->get<long long>());
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (d == double(qint64(d)))
            return int(d);
    }
    if (v->is_string()) {
        bool ok = false;
        int n = QString::fromStdString(v->get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// Builds the body's tree as nlohmann's own parser does, except that each element of an array
// value of the map at stream.path goes to the stream as soon as it is complete instead of into
// the tree (its array stays, empty).
class StreamingSax
{
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    using string_t = Json::string_t;

    StreamingSax(Json &root, const ReplyStream &stream) : m_root(root), m_dom(root, false), m_stream(stream) {}

    bool null() { return scalar(m_dom.null()); }
    bool boolean(bool v) { return scalar(m_dom.boolean(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(m_dom.number_integer(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(m_dom.number_unsigned(v)); }
    bool number_float(Json::number_float_t v, const string_t &s) { return scalar(m_dom.number_float(v, s)); }
    bool string(string_t &v) { return scalar(m_dom.string(v)); }
    bool binary(Json::binary_t &v) { return scalar(m_dom.binary(v)); }

    bool start_object(std::size_t n)
    {
        push(false);
        if (!m_dom.start_object(n))
            return false;
        // A streamed map's rows mostly name the same keys: room for as many as the last one had
        // spares the object its reallocations (each copies every key so far).
        if (m_array && m_frames[m_frames.size() - 2].streamed && m_lastSize > 0)
            m_array->back().get_ref<Json::object_t &>().reserve(m_lastSize);
        return true;
    }
    bool key(string_t &k)
    {
        // Only the keys on the way to the streamed map matter: rows' own keys are not copied.
        if (m_frames.size() <= m_stream.path.size() + 1)
            m_key = k;
        return m_dom.key(k);
    }
    bool end_object() { return closed(m_dom.end_object()); }
    bool start_array(std::size_t n)
    {
        push(true);
        if (!m_dom.start_array(n))
            return false;
        if (m_frames.back().streamed)
            m_array = locate();
        return true;
    }
    bool end_array()
    {
        if (m_frames.back().streamed)
            m_array = nullptr;
        return closed(m_dom.end_array());
    }
    bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &e)
    {
        return m_dom.parse_error(position, token, e);
    }

private:
    struct Frame
    {
        bool array = false;
        bool streamed = false; // an array value of the streamed map
        std::string key;       // its key in the map holding it (the frames down to the map only)
    };

    void push(bool array)
    {
        Frame f;
        f.array = array;
        const std::size_t depth = m_frames.size();
        const std::size_t n = m_stream.path.size();
        if (depth >= 1 && depth <= n + 1 && !m_frames.back().array)
            f.key = std::move(m_key);
        if (array && depth == n + 1) {
            bool onPath = !m_frames.front().array;
            for (std::size_t i = 0; i < n && onPath; ++i)
                onPath = !m_frames[i + 1].array && m_frames[i + 1].key == m_stream.path[i];
            f.streamed = onPath && !m_frames.back().array;
        }
        m_key.clear();
        m_frames.push_back(std::move(f));
    }
    // The streamed array just opened in the tree.
    Json *locate()
    {
        Json *at = &m_root;
        for (std::size_t i = 1; i < m_frames.size(); ++i) {
            auto it = at->find(m_frames[i].key);
            if (it == at->end())
                return nullptr;
            at = &*it;
        }
        return at->is_array() ? at : nullptr;
    }
    bool scalar(bool ok)
    {
        if (ok && m_array && m_frames.back().streamed)
            handOver();
        return ok;
    }
    bool closed(bool ok)
    {
        m_frames.pop_back();
        return scalar(ok);
    }
    void handOver()
    {
        auto &items = m_array->get_ref<Json::array_t &>();
        if (items.empty())
            return;
        Json element = std::move(items.back());
        items.pop_back();
        m_lastSize = element.is_object() ? element.size() : 0;
        m_stream.element(m_frames.back().key, std::move(element));
    }

    Json &m_root;
    Dom m_dom;
    const ReplyStream &m_stream;
    std::vector<Frame> m_frames;
    std::string m_key;
    Json *m_array = nullptr;
    std::size_t m_lastSize = 0;
};

// Parses [first, last) into a tree, handing the stream's elements over on the way.
template<typename Iterator>
std::optional<Json> parseRange(Iterator first, Iterator last, const ReplyStream *stream)
{
    if (!stream) {
        Json j = Json::parse(std::move(first), std::move(last), nullptr, false);
        if (j.is_discarded())
            return std::nullopt;
        return j;
    }
    Json root;
    StreamingSax sax(root, *stream);
    if (!Json::sax_parse(std::move(first), std::move(last), &sax))
        return std::nullopt;
    return root;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Where the parser reads in a feed: the piece it reads, and the next one once that is used up.
class FeedCursor
{
public:
    explicit FeedCursor(ReplyFeed &feed) : m_feed(feed) {}

    // The next piece with bytes in it as [at, end); false at the end of the feed.
    bool refill(const char *&at, const char *&end)
    {
        for (;;) {
            std::optional<QByteArray> piece = m_feed.next();
            if (!piece)
                return false;
            if (piece->isEmpty())
                continue;
            m_piece = std::move(*piece);
            at = m_piece.constData();
            end = at + m_piece.size();
            for (const char *c = at; m_onlyBlank && c != end; ++c)
                m_onlyBlank = blank(*c);
            return true;
        }
    }
    // Nothing but white space is in the whole feed (QByteArray::trimmed's idea of it); reads on
    // to its end while that holds.
    bool blankToTheEnd()
    {
        const char *at = nullptr, *end = nullptr;
        while (m_onlyBlank && refill(at, end)) {
        }
        return m_onlyBlank;
    }

private:
    ReplyFeed &m_feed;
    QByteArray m_piece;
    bool m_onlyBlank = true;
};

// The feed as the JSON parser reads its input: a character at a time from the piece at hand, the
// next piece taken at the end of one (one comparison a character, as for a whole body).
class FeedInput
{
public:
    using char_type = char;

    explicit FeedInput(FeedCursor &cursor) : m_cursor(&cursor) {}

    std::char_traits<char>::int_type get_character()
    {
        if (m_at != m_end || m_cursor->refill(m_at, m_end))
            return std::char_traits<char>::to_int_type(*m_at++);
        return std::char_traits<char>::eof();
    }

private:
    FeedCursor *m_cursor;
    const char *m_at = nullptr;
    const char *m_end = nullptr;
};

// The feed parsed into a tree, as parseRange parses a whole body.
std::optional<Json> parseFeed(FeedCursor &cursor, const ReplyStream *stream)
{
    using Parser = nlohmann::detail::parser<Json, FeedInput>;
    Json root;
    bool ok = false;
    if (stream) {
        StreamingSax sax(root, *stream);
        ok = Parser(FeedInput(cursor), nullptr, false).sax_parse(&sax, true);
    } else {
        nlohmann::detail::json_sax_dom_parser<Json> dom(root, false);
        ok = Parser(FeedInput(cursor), nullptr, false).sax_parse(&dom, true);
    }
    if (!ok)
        return std::nullopt;
    return root;
}

const char *const kEmptyBody = "the service answered an empty body";
const char *const kUndecodable = "服务器返回的数据无法解析";

Reply readParsed(std::optional<Json> parsed, bool ownService)
{
    if (!parsed)
        throw UndecodableBody(kUndecodable);
    if (!parsed->is_object())
        throw MalformedReply("the service answered JSON that is not an object");
    const Json &body = *parsed;
    const Json *status = json::find(body, "status");
    Reply r;
    auto code = integral(json::find(body, "code"));
    if (!code && status)
        code = integral(json::find(*status, "code"));
    if (!code)
        throw MalformedReply("the service answered no code");
    r.code = *code;
    if (const Json *msg = json::find(body, "msg"))
        r.msg = json::text(*msg);
    else if (const Json *msg = status ? json::find(*status, "msg") : nullptr)
        r.msg = json::text(*msg);
    if (auto data = parsed->find("data"); data != parsed->end()) {
        if (!data->is_null()) {
            r.hasData = true;
            r.data = ownService ? std::move(*data) : *data;
        }
        // A pull's "data" is tens of megabytes: it is taken over, never copied.
        if (ownService)
            parsed->erase(data);
    }
    r.raw = std::move(*parsed); // body is not read after this
    return r;
}

Reply toReply(const QByteArray &contentType, const QByteArray &raw, bool ownService, const ReplyStream *stream)
{
    if (!contentType.toLower().contains("json"))
        throw MalformedReply("the service answered something other than JSON");
    if (raw.trimmed().isEmpty())
        throw MalformedReply(kEmptyBody);
    return readParsed(parseRange(raw.constBegin(), raw.constEnd(), stream), ownService);
}

Reply toReply(ReplyFeed &feed, bool ownService, const ReplyStream *stream)
{
    FeedCursor cursor(feed);
    std::optional<Json> parsed = parseFeed(cursor, stream);
    if (feed.aborted())
        throw UndecodableBody(kUndecodable); // what came is read, but it is not the whole body
    if (!parsed && cursor.blankToTheEnd())
        throw MalformedReply(kEmptyBody);
    return readParsed(std::move(parsed), ownService);
}

template<typename Read>
ReplyDecoding::Decoded decodeWith(Read read)
{
    ReplyDecoding::Decoded d;
    try {
        d.reply = read();
    } catch (const UndecodableBody &e) {
        d.failure = ReplyDecoding::Decoded::Decode;
        d.error = QString::fromUtf8(e.what());
    } catch (const MalformedReply &e) {
        d.failure = ReplyDecoding::Decoded::Malformed;
        d.error = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        d.failure = ReplyDecoding::Decoded::Client;
        d.error = QString::fromUtf8(e.what());
    }
    return d;
}

} // namespace

void ReplyFeed::push(QByteArray piece)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped || m_closed || m_aborted)
            return; // freed here, outside the lock
        m_bytes += piece.size();
        m_pieces.push_back(std::move(piece));
    }
    m_arrived.notify_one();
}

bool ReplyFeed::wantsMore()
{
    std::lock_guard lock(m_mutex);
    if (m_stopped || m_bytes < m_heldBytes)
        return true;
    m_holding = true;
    return false;
}

void ReplyFeed::setWake(std::function<void()> wake)
{
    std::function<void()> old;
    std::lock_guard lock(m_mutex);
    old = std::exchange(m_wake, std::move(wake));
}

void ReplyFeed::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_arrived.notify_one();
}

void ReplyFeed::abort()
{
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
    }
    m_arrived.notify_one();
}

std::optional<QByteArray> ReplyFeed::next()
{
    std::unique_lock lock(m_mutex);
    m_arrived.wait(lock, [this] { return !m_pieces.empty() || m_closed || m_aborted; });
    if (m_pieces.empty())
        return std::nullopt;
    QByteArray piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    m_bytes -= piece.size();
    if (m_holding && m_bytes < m_heldBytes / 2) {
        m_holding = false;
        if (m_wake)
            m_wake();
    }
    return piece;
}

void ReplyFeed::stopped()
{
    std::deque<QByteArray> doomed;
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    doomed.swap(m_pieces);
    m_bytes = 0;
    if (std::exchange(m_holding, false) && m_wake)
        m_wake(); // the reader reads on, and what it reads is dropped
}

bool ReplyFeed::aborted() const
{
    std::lock_guard lock(m_mutex);
    return m_aborted;
}

namespace ReplyDecoding {

Decoded decode(const QByteArray &contentType, const QByteArray &body, bool ownService, const ReplyStream *stream)
{
    return decodeWith([&] { return toReply(contentType, body, ownService, stream); });
}

Decoded decode(ReplyFeed &feed, bool ownService, const ReplyStream *stream)
{
    Decoded d = decodeWith([&] { return toReply(feed, ownService, stream); });
    feed.stopped();
    return d;
}

} // namespace ReplyDecoding
