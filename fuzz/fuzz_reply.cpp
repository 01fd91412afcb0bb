// A completed exchange's body read as the service client's reply map: own-service and partner
// envelopes, codes as numbers or texts. Every body ends in a reply map, never a crash. The same
// body fed in pieces, as a streamed reply arrives, ends as the same reply or the same failure. The
// client's own JSON reader accepts what nlohmann's parser accepts within its bounds (depth, a
// token's length) and reads the same tree; streamed on any of several paths, it hands over the
// very elements of the arrays that nlohmann's tree holds in that map, leaves the rest of the tree
// as nlohmann has it, and refuses exactly the texts that name a key twice on that road.
#include "core/json_reader.h"
#include "core/net/reply_stream.h"
#include "core/net/webapi.h"
#include "json_trees.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Whether a text nlohmann accepts is within the reader's bounds, judged from its bytes: the
// containers open at once, the longest number token and the longest string as written (a string
// decodes to no more bytes than it is written with, so a string written within the bound is
// within it).
struct Bounds
{
    bool within = true;
    bool sure = true; // false when a string is written longer than the bound: not judged then
};

Bounds boundsOf(const QByteArray &text)
{
    Bounds b;
    std::size_t depth = 0, number = 0, string = 0;
    bool inString = false, escaped = false;
    for (const char ch : text) {
        if (ch == 0)
            break; // the end of the text for both readers (or, in a string, a text neither takes)
        if (inString) {
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
            if (inString && ++string > JsonReader::maxStringBytes)
                b.sure = false;
            continue;
        }
        const bool numeric = (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'e' || ch == 'E';
        number = numeric ? number + 1 : 0;
        if (number > JsonReader::maxNumberChars)
            b.within = false;
        if (ch == '"') {
            inString = true;
            string = 0;
        } else if (ch == '[' || ch == '{') {
            if (++depth > JsonReader::maxDepth)
                b.within = false;
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return b;
}

using Path = std::vector<std::string>;
using Elements = std::vector<std::pair<std::string, Json>>;

// nlohmann's tree of the text, and whether the text names a key twice in a map on the way to the
// map at path (a key that leads on to it) or in that map (any key).
Json parseNoting(const QByteArray &text, const Path &path, bool &repeated)
{
    struct Frame
    {
        bool object = false;
        bool onPath = false;
        std::set<std::string> keys;
        std::string key;
    };
    std::vector<Frame> open;
    repeated = false;
    Json::parser_callback_t note = [&](int, Json::parse_event_t event, Json &parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: {
            Frame f;
            f.object = true;
            const std::size_t d = open.size();
            f.onPath = d == 0 || (d <= path.size() && open.back().onPath && open.back().key == path[d - 1]);
            open.push_back(std::move(f));
            break;
        }
        case Json::parse_event_t::array_start:
            open.emplace_back();
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            open.pop_back();
            break;
        case Json::parse_event_t::key: {
            Frame &f = open.back();
            f.key = parsed.get<std::string>();
            const bool leadsOn = f.onPath && (open.size() == path.size() + 1 || f.key == path[open.size() - 1]);
            if (!f.keys.insert(f.key).second && leadsOn)
                repeated = true;
            break;
        }
        case Json::parse_event_t::value:
            break;
        }
        return true;
    };
    return Json::parse(text.constBegin(), text.constEnd(), note, false);
}

// The streamed road on path against nlohmann's tree.
void compareStreamed(const QByteArray &text, const Path &path, bool wholeAccepted)
{
    bool repeated = false;
    Json tree = parseNoting(text, path, repeated);
    Elements got;
    JsonReader::Streamed streamed;
    streamed.path = path;
    streamed.element = [&](const std::string &key, Json element) { got.emplace_back(key, std::move(element)); };
    const std::optional<Json> read = JsonReader::read(text.constData(), text.constData() + text.size(), &streamed);
    if (read.has_value() != (wholeAccepted && !repeated))
        std::abort();
    if (!read)
        return;
    Json *map = &tree;
    for (const std::string &key : path) {
        auto at = map->is_object() ? map->find(key) : map->end();
        if (!map->is_object() || at == map->end()) {
            map = nullptr;
            break;
        }
        map = &*at;
    }
    Elements expected;
    if (map && map->is_object()) {
        for (auto &item : map->items()) {
            if (!item.value().is_array())
                continue;
            for (Json &e : item.value())
                expected.emplace_back(item.key(), std::move(e));
            item.value() = Json::array();
        }
    }
    if (got.size() != expected.size())
        std::abort();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i].first != expected[i].first || !JsonTrees::same(got[i].second, expected[i].second))
            std::abort();
    if (!JsonTrees::same(*read, tree))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const Bounds bounds = boundsOf(body);
    bool wholeAccepted = false;
    {
        const Json expected = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        const std::optional<Json> got = JsonReader::read(body.constData(), body.constData() + body.size());
        wholeAccepted = got.has_value();
        if (bounds.sure && got.has_value() != (!expected.is_discarded() && bounds.within))
            std::abort();
        if (got && !JsonTrees::same(*got, expected))
            std::abort();
    }
    for (const Path &path : {Path{}, Path{"data"}, Path{"data", "update_data"}, Path{"status"}})
        compareStreamed(body, path, wholeAccepted);

    Reply r = WebApi::readReply(body, QByteArrayLiteral("application/json; charset=utf-8"));
    // What callers do with a reply: show its text, read its data, keep its map.
    (void)r.msg.size();
    (void)r.toJson().dump();
    if (r.hasData && r.data.is_object())
        (void)r.data.size();
    const ReplyDecoding::Decoded partner = ReplyDecoding::decode("application/json", body, false);
    if (partner.reply)
        (void)partner.reply->raw.dump();

    // Streamed: the first byte picks the size of the pieces.
    for (const Path &path : {Path{"data"}, Path{"data", "update_data"}}) {
        Elements wholeElements, fedElements;
        ReplyStream whole;
        whole.path = path;
        whole.element = [&](const std::string &key, Json e) { wholeElements.emplace_back(key, std::move(e)); };
        ReplyStream fed = whole;
        fed.element = [&](const std::string &key, Json e) { fedElements.emplace_back(key, std::move(e)); };
        const ReplyDecoding::Decoded expected = ReplyDecoding::decode("application/json", body, true, &whole);
        const qsizetype piece = size ? 1 + data[0] % 64 : 1;
        ReplyFeed feed;
        for (qsizetype at = 0; at < body.size(); at += piece)
            feed.push(body.mid(at, piece));
        feed.close();
        const ReplyDecoding::Decoded got = ReplyDecoding::decode(feed, true, &fed);
        if (got.failure != expected.failure || got.error != expected.error
            || got.reply.has_value() != expected.reply.has_value()
            || (got.reply && (got.reply->code != expected.reply->code || got.reply->raw != expected.reply->raw)))
            std::abort();
        if (fedElements.size() != wholeElements.size())
            std::abort();
        for (std::size_t i = 0; i < fedElements.size(); ++i)
            if (fedElements[i].first != wholeElements[i].first
                || !JsonTrees::same(fedElements[i].second, wholeElements[i].second))
                std::abort();
    }
    return 0;
}
