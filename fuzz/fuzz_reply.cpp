// A completed exchange's body read as the service client's reply map: own-service and partner
// envelopes, codes as numbers or texts. Every body ends in a reply map, never a crash.
#include "core/net/webapi.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    Reply r = WebApi::readReply(body, QByteArrayLiteral("application/json; charset=utf-8"));
    // What callers do with a reply: show its text, read its data, keep its map.
    (void)r.msg.size();
    (void)r.toJson().dump();
    if (r.hasData && r.data.is_object())
        (void)r.data.size();
    return 0;
}
