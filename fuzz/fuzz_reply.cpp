// A completed exchange's body read as the service client's reply map: own-service and partner
// envelopes, codes as numbers or texts. Every body ends in a reply map, never a crash. The same
// body fed in pieces, as a streamed reply arrives, ends as the same reply or the same failure. The
// client's own JSON reader accepts what nlohmann's parser accepts and reads the same tree.
#include "core/json_reader.h"
#include "core/net/reply_stream.h"
#include "core/net/webapi.h"
#include "json_trees.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        const Json expected = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        const std::optional<Json> got = JsonReader::read(body.constData(), body.constData() + body.size());
        if (got.has_value() == expected.is_discarded() || (got && !JsonTrees::same(*got, expected)))
            std::abort();
    }
    Reply r = WebApi::readReply(body, QByteArrayLiteral("application/json; charset=utf-8"));
    // What callers do with a reply: show its text, read its data, keep its map.
    (void)r.msg.size();
    (void)r.toJson().dump();
    if (r.hasData && r.data.is_object())
        (void)r.data.size();

    // Streamed: the first byte picks the size of the pieces.
    int wholeElements = 0, fedElements = 0;
    ReplyStream whole;
    whole.path = {"data"};
    whole.element = [&](const std::string &, Json) { ++wholeElements; };
    ReplyStream fed = whole;
    fed.element = [&](const std::string &, Json) { ++fedElements; };
    const ReplyDecoding::Decoded expected = ReplyDecoding::decode("application/json", body, true, &whole);
    const qsizetype piece = size ? 1 + data[0] % 64 : 1;
    ReplyFeed feed;
    for (qsizetype at = 0; at < body.size(); at += piece)
        feed.push(body.mid(at, piece));
    feed.close();
    const ReplyDecoding::Decoded got = ReplyDecoding::decode(feed, true, &fed);
    if (got.failure != expected.failure || got.error != expected.error || fedElements != wholeElements
        || got.reply.has_value() != expected.reply.has_value()
        || (got.reply && (got.reply->code != expected.reply->code || got.reply->raw != expected.reply->raw)))
        std::abort();
    return 0;
}
