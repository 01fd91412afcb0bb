/*
 * Decodes Base64 text that arrives in pieces cut at any point. A table sorts each character into a
 * value, white space, padding or an error; feed() gathers four of them into 24 bits and appends up
 * to three bytes. The group in progress and the end mark are members, so they carry over between
 * calls, and finish() checks that no group was left open.
 */
#include "core/codec/base64_stream.h"

#include <array>

namespace {
// Values of alphabet characters are 0 to 63. These marks must stay at 64 or above, because the
// fast path in feed() detects them by a bit beyond the low six.
constexpr unsigned char kSkip = 64;
constexpr unsigned char kPad = 65;
constexpr unsigned char kBad = 255;

constexpr std::array<unsigned char, 256> makeTable()
{
    std::array<unsigned char, 256> t{};
    for (auto &v : t)
        v = kBad;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    t[static_cast<unsigned char>('=')] = kPad;
    for (char c : {' ', '\t', '\r', '\n', '\f', '\v'})
        t[static_cast<unsigned char>(c)] = kSkip;
    return t;
}
constexpr auto kTable = makeTable();
} // namespace

void Base64StreamDecoder::feed(const char *data, std::size_t size, QByteArray &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    const qsizetype base = out.size();
    // Room for the whole groups of this piece plus one completed by pending characters: 5
    // characters after 3 pending ones make two groups, and 5 / 4 * 3 + 3 = 6 bytes.
    out.resize(base + qsizetype(size / 4 * 3 + 3));
    auto *o = reinterpret_cast<unsigned char *>(out.data()) + base;

    while (p < end) {
        // Fast path: four alphabet characters in a row, nothing pending.
        if (m_count == 0 && !m_ended && end - p >= 4) {
            const unsigned a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
            // One test covers all four, since a mark in any of them lifts the OR to 64 or more.
            // "TWFu" gives 19, 22, 5, 46, which pack to 0x4D616E, "Man".
            if ((a | b | c | d) < 64) {
                const quint32 v = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o += 3;
                p += 4;
                continue;
            }
        }
        const unsigned char v = kTable[*p++];
        if (v == kSkip)
            continue;
        if (v == kBad)
            throw CodecError("base64: foreign character in the text");
        if (v == kPad) {
            // "=" only as the third or fourth character of a group.
            if (m_count < 2 || (m_pad == 0 && m_ended))
                throw CodecError("base64: misplaced padding");
            ++m_pad;
            ++m_count;
            // Padding shifts in six zero bits, so the real bits sit where a full group has them.
            // "TQ==" becomes 0x4D0000, and with two pads just the first byte, "M", is kept.
            m_acc <<= 6;
        } else {
            if (m_ended || m_pad)
                throw CodecError("base64: data after the padding");
            m_acc = (m_acc << 6) | v;
            ++m_count;
        }
        if (m_count == 4) {
            o[0] = static_cast<unsigned char>(m_acc >> 16);
            if (m_pad < 2)
                o[1] = static_cast<unsigned char>(m_acc >> 8);
            if (m_pad < 1)
                o[2] = static_cast<unsigned char>(m_acc);
            o += 3 - m_pad;
            // Stays set for later calls: after a padded group white space is still skipped, but
            // more data throws.
            if (m_pad)
                m_ended = true;
            m_count = 0;
            m_pad = 0;
            m_acc = 0;
        }
    }
    // Cuts the buffer to the bytes really written, as white space and padding yield none.
    out.resize(qsizetype(o - reinterpret_cast<unsigned char *>(out.data())));
}

void Base64StreamDecoder::finish()
{
    // An empty text passes. "TQ" without its padding leaves two characters pending and throws.
    if (m_count != 0)
        throw CodecError("base64: the text ends inside a group (truncated)");
}
