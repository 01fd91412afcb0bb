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

// The reply's code: an int exactly, or none (a code beyond int's range is no code, never one
// cut down to 0 or to any other).
std::optional<int> integral(const Json *v)
{
    return v ? json::exactInt(*v) : std::nullopt;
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

// The feed parsed into a tree, as a whole body is, handing the stream's elements over on the way.
std::optional<Json> parseFeed(FeedCursor &cursor, const ReplyStream *stream)
{
    JsonReader::Input input([&cursor](const char *&at, const char *&end) { return cursor.refill(at, end); });
    return JsonReader::read(input, stream);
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
    return readParsed(JsonReader::read(raw.constData(), raw.constData() + raw.size(), stream), ownService);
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
