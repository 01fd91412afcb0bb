#pragma once
// JSON text read into a tree, quickly: a reply of a few hundred megabytes is read at the speed of
// its bytes rather than a character at a time through a general parser. What it accepts and the
// tree it builds are nlohmann's own (the same grammar, UTF-8 checked the same way, integers as
// unsigned when not negative, a key met twice keeping its first place and its last value), so
// any text within the bounds below reads here exactly as nlohmann's parser reads it. On the
// replies of a sync, streamed as a pull reads them, it is 4 to 7 times as fast as nlohmann's
// parser building their tree: about 0.2-0.4 s against 1.1-1.4 s for a 48 MB reply of 100,000
// rows, 0.8-1.4 s against 5.5-7.7 s for 194 MB (bench_sync_incremental prints both, "decoding
// the reply alone").
//
// A text from outside is bounded before anything walks its tree (nlohmann's dump, copy and
// comparison recurse, one call per level): more than maxDepth containers open at once, a string
// (or key) longer than maxStringBytes once decoded, or a number token longer than maxNumberChars
// is refused as a text that does not parse. Memory therefore stays bounded by the pieces at hand
// and the tree, never by one token, and reading needs no more stack at any depth.
//
// The text comes whole or in pieces (a body still arriving); the elements of the arrays inside
// one map can be handed to a receiver as each completes instead of being kept in the tree. A key
// met twice on the way to that map (e.g. "data" twice in the body) or twice in the map itself (a
// table's key twice) refuses the text as soon as the second one is read: the elements of the
// first array were already handed over, a tree would hold only the last value, and so neither
// reading would be what the text says. The receiver drops what it took when the read fails, as
// for any other text that does not parse.
#include "core/json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace JsonReader {

// Far beyond any reply of the service (a pull nests 5 levels, a paper layout a few more).
inline constexpr std::size_t maxDepth = 512;
inline constexpr std::size_t maxStringBytes = std::size_t(1) << 20;
inline constexpr std::size_t maxNumberChars = 4096;

// Where the reader reads: the bytes at hand, and the next piece once they are used up.
class Input
{
public:
    // Sets [at, end) to the next piece; false once there is none.
    using Refill = std::function<bool(const char *&at, const char *&end)>;

    Input(const char *begin, const char *end) : m_at(begin), m_end(end) {}
    explicit Input(Refill refill) : m_refill(std::move(refill)) {}

    // The next byte (0-255), or -1 at the end of the text.
    int peek() { return m_at != m_end || fill() ? static_cast<unsigned char>(*m_at) : -1; }
    int get() { return m_at != m_end || fill() ? static_cast<unsigned char>(*m_at++) : -1; }

    // The bytes at hand, for reading a run of them at once; fill() moves on to the next piece
    // (what was at hand is then gone), false at the end of the text.
    const char *&at() { return m_at; }
    const char *end() const { return m_end; }
    bool fill();

private:
    const char *m_at = nullptr;
    const char *m_end = nullptr;
    Refill m_refill;
};

// The elements of each array value of the map at path (e.g. {"data", "update_data"}), handed to
// element in order with the array's key as each completes; the arrays stay in the tree, empty.
// element runs on the reading thread and may throw: the throw ends the reading and passes on.
struct Streamed
{
    std::vector<std::string> path;
    std::function<void(const std::string &key, Json element)> element;
};

// The text read into a tree; nullopt when it is not one JSON value (white space around it
// allowed, a UTF-8 byte order mark before it skipped), when it is beyond the bounds above, or when
// a key it names twice leads to the streamed map or is one of its own.
std::optional<Json> read(Input &input, const Streamed *streamed = nullptr);
std::optional<Json> read(const char *begin, const char *end, const Streamed *streamed = nullptr);

} // namespace JsonReader
