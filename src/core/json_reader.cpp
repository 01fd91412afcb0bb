#include "core/json_reader.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace JsonReader {

bool Input::fill()
{
    while (m_refill) {
        if (!m_refill(m_at, m_end)) {
            m_refill = nullptr; // asked no more once it said the end
            m_at = m_end = nullptr;
            return false;
        }
        if (m_at != m_end)
            return true;
    }
    return false;
}

namespace {

// Builds the tree from the reader's events as nlohmann's DOM parser does, except that each
// element of an array value of the streamed map goes to the receiver as soon as it is complete.
class TreeBuilder
{
public:
    TreeBuilder(Json &root, const Streamed *streamed) : m_root(root), m_streamed(streamed && streamed->element ? streamed : nullptr)
    {
    }

    void null() { scalar(Json()); }
    void boolean(bool v) { scalar(Json(v)); }
    void integer(std::int64_t v) { scalar(Json(v)); }
    void unsignedInteger(std::uint64_t v) { scalar(Json(v)); }
    void floating(double v) { scalar(Json(v)); }
    void string(std::string &&v) { scalar(Json(std::move(v))); }

    void startObject()
    {
        Json *at = place(Json(Json::value_t::object));
        const bool row = !m_frames.empty() && m_frames.back().streamed;
        push(at, false);
        if (row) {
            m_frames.back().row = true;
            // A streamed map's rows mostly name the same keys in the same order: room for as
            // many as the last one had spares the object its reallocations (each copies every
            // key so far).
            at->get_ref<Json::object_t &>().reserve(m_lastKeys.size());
            m_keyAt = 0;
            m_keysAsLast = true;
        }
    }
    // False when the key was met before in a map on the way to the streamed map and leads on,
    // or in the streamed map itself: the text is then refused.
    bool key(std::string &&k)
    {
        Frame &top = m_frames.back();
        // Only the keys on the way to the streamed map matter: rows' own keys are not copied.
        if (m_streamed && m_frames.size() <= m_streamed->path.size() + 1)
            m_key = k;
        auto &object = top.value->get_ref<Json::object_t &>();
        if (top.row) {
            // The keys so far are the last row's first ones, all different: one that is the
            // last row's next key is none of them, so it is added without looking for it.
            if (m_keysAsLast && m_keyAt < m_lastKeys.size() && m_lastKeys[m_keyAt] == k) {
                object.emplace_back(std::move(k), Json());
                m_slot = &object.back().second;
                ++m_keyAt;
                return true;
            }
            m_keysAsLast = false;
        }
        const bool leadsOn = top.onPath
                             && (m_frames.size() == m_streamed->path.size() + 1
                                 || k == m_streamed->path[m_frames.size() - 1]);
        // A key met again keeps its first place; its value is the last one given.
        const auto [at, added] = object.emplace(std::move(k), Json());
        if (!added && leadsOn)
            return false;
        m_slot = &at->second;
        return true;
    }
    void endObject()
    {
        const Frame &top = m_frames.back();
        if (top.row && (!m_keysAsLast || m_keyAt != m_lastKeys.size())) {
            const auto &object = top.value->get_ref<const Json::object_t &>();
            m_lastKeys.clear();
            for (const auto &entry : object)
                m_lastKeys.push_back(entry.first);
        }
        closed();
    }
    void startArray()
    {
        Json *at = place(Json(Json::value_t::array));
        push(at, true);
    }
    void endArray() { closed(); }

private:
    struct Frame
    {
        Json *value = nullptr;
        bool array = false;
        bool streamed = false; // an array value of the streamed map
        bool row = false;      // a map that is an element of such an array
        bool onPath = false;   // a map on the way to the streamed map, or that map
        std::string key;       // its key in the map holding it (the frames down to the streamed map only)
    };

    // Where a new value goes: the root, the end of the array at hand, the slot of the key just
    // read, or (in a streamed array) the element being built.
    Json *place(Json &&v)
    {
        if (m_frames.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Frame &top = m_frames.back();
        if (!top.array) {
            *m_slot = std::move(v);
            return m_slot;
        }
        if (top.streamed) {
            m_element = std::move(v);
            return &m_element;
        }
        auto &items = top.value->get_ref<Json::array_t &>();
        items.push_back(std::move(v));
        return &items.back();
    }
    void scalar(Json &&v)
    {
        place(std::move(v));
        handOverIfStreamed();
    }
    void push(Json *value, bool array)
    {
        Frame f;
        f.value = value;
        f.array = array;
        if (m_streamed) {
            const std::size_t depth = m_frames.size();
            const std::size_t n = m_streamed->path.size();
            if (depth >= 1 && depth <= n + 1 && !m_frames.back().array)
                f.key = std::move(m_key);
            if (!array && depth <= n)
                f.onPath = depth == 0 || (m_frames.back().onPath && f.key == m_streamed->path[depth - 1]);
            if (array && depth == n + 1) {
                bool onPath = !m_frames.front().array;
                for (std::size_t i = 0; i < n && onPath; ++i)
                    onPath = !m_frames[i + 1].array && m_frames[i + 1].key == m_streamed->path[i];
                f.streamed = onPath && !m_frames.back().array;
            }
            m_key.clear();
        }
        m_frames.push_back(std::move(f));
    }
    void closed()
    {
        m_frames.pop_back();
        handOverIfStreamed();
    }
    void handOverIfStreamed()
    {
        if (m_frames.empty() || !m_frames.back().streamed)
            return;
        Json element = std::move(m_element);
        m_element = Json();
        m_streamed->element(m_frames.back().key, std::move(element));
    }

    Json &m_root;
    const Streamed *m_streamed;
    std::vector<Frame> m_frames;
    Json *m_slot = nullptr;
    std::string m_key;
    Json m_element;
    // The keys of the last row of a streamed array, in order, and how far the row being read
    // has named the same ones.
    std::vector<std::string> m_lastKeys;
    std::size_t m_keyAt = 0;
    bool m_keysAsLast = false;
};

// Numbers with a fraction or an exponent as strtod reads them in the "C" locale, whatever the
// process's locale says the decimal point is.
double toDouble(const std::string &text, bool &finite)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const double v = strtod_l(text.c_str(), nullptr, c);
    finite = v - v == 0; // neither infinite nor NaN
    return v;
}

class Reader
{
public:
    Reader(Input &in, TreeBuilder &out) : m_in(in), m_out(out) {}

    bool run()
    {
        if (!byteOrderMark())
            return false;
        for (;;) {
            if (!value())
                return false;
            if (std::exchange(m_opened, false))
                continue; // its first value comes next
            // After a value: the containers it closes, then the next value's separator.
            for (;;) {
                blank();
                if (m_open.empty()) {
                    // As nlohmann's reader has it, a NUL byte ends the text as its end does.
                    const int c = m_in.peek();
                    return c < 0 || c == 0;
                }
                const int c = m_in.get();
                const bool object = m_open.back() == '{';
                if (c == ',') {
                    if (object && !key())
                        return false;
                    break;
                }
                if (c != (object ? '}' : ']'))
                    return false;
                m_open.pop_back();
                if (object)
                    m_out.endObject();
                else
                    m_out.endArray();
            }
        }
    }

private:
    // A value, or the opening of a container that is not empty (then m_opened is set, and for a
    // map its first key is read). Nested containers never nest calls: any depth reads in the
    // same stack space.
    bool value()
    {
        blank();
        const int c = m_in.get();
        if ((c == '{' || c == '[') && m_open.size() >= maxDepth)
            return false;
        switch (c) {
        case '{':
            m_out.startObject();
            blank();
            if (m_in.peek() == '}') {
                m_in.get();
                m_out.endObject();
                return true;
            }
            m_open.push_back('{');
            m_opened = true;
            return key();
        case '[':
            m_out.startArray();
            blank();
            if (m_in.peek() == ']') {
                m_in.get();
                m_out.endArray();
                return true;
            }
            m_open.push_back('[');
            m_opened = true;
            return true;
        case '"': {
            std::string s;
            if (!string(s))
                return false;
            m_out.string(std::move(s));
            return true;
        }
        case 't':
            return literal("rue") && (m_out.boolean(true), true);
        case 'f':
            return literal("alse") && (m_out.boolean(false), true);
        case 'n':
            return literal("ull") && (m_out.null(), true);
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                return number(c);
            return false;
        }
    }

    // A map's key and its colon; the value follows.
    bool key()
    {
        blank();
        if (m_in.get() != '"')
            return false;
        std::string k;
        if (!string(k))
            return false;
        blank();
        if (m_in.get() != ':')
            return false;
        return m_out.key(std::move(k));
    }

    void blank()
    {
        for (;;) {
            const int c = m_in.peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            m_in.get();
        }
    }

    bool byteOrderMark()
    {
        if (m_in.peek() != 0xEF)
            return true;
        m_in.get();
        return m_in.get() == 0xBB && m_in.get() == 0xBF;
    }

    bool literal(const char *rest)
    {
        for (; *rest; ++rest)
            if (m_in.get() != static_cast<unsigned char>(*rest))
                return false;
        return true;
    }

    // The rest of a string after its opening quote; false as well once it is longer than
    // maxStringBytes (what is read of it never is much longer).
    bool string(std::string &out)
    {
        for (;;) {
            if (out.size() > maxStringBytes)
                return false;
            const char *&at = m_in.at();
            // The run reads on no further than a byte past the bound.
            const char *const end = at + std::min<std::size_t>(m_in.end() - at, maxStringBytes + 1 - out.size());
            const char *const run = at;
            while (at != end) {
                const auto c = static_cast<unsigned char>(*at);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++at;
            }
            out.append(run, at);
            if (at == end) {
                if (at == m_in.end() && !m_in.fill())
                    return false;
                continue;
            }
            const auto c = static_cast<unsigned char>(*at++);
            if (c == '"')
                return out.size() <= maxStringBytes;
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (c < 0x20 || !multibyte(c, out)) {
                return false;
            }
        }
    }

    // A character of two to four bytes after its first, checked as RFC 3629 has them (no
    // overlong form, no surrogate, nothing above U+10FFFF).
    bool multibyte(unsigned char first, std::string &out)
    {
        int more = 0;
        int low = 0x80, high = 0xBF; // the second byte's range
        if (first >= 0xC2 && first <= 0xDF) {
            more = 1;
        } else if (first >= 0xE0 && first <= 0xEF) {
            more = 2;
            if (first == 0xE0)
                low = 0xA0;
            else if (first == 0xED)
                high = 0x9F;
        } else if (first >= 0xF0 && first <= 0xF4) {
            more = 3;
            if (first == 0xF0)
                low = 0x90;
            else if (first == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        out.push_back(char(first));
        for (int i = 0; i < more; ++i) {
            const int c = m_in.get();
            if (c < (i == 0 ? low : 0x80) || c > (i == 0 ? high : 0xBF))
                return false;
            out.push_back(char(c));
        }
        return true;
    }

    int hex4()
    {
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = m_in.get();
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return -1;
            v = v * 16 + d;
        }
        return v;
    }

    bool escape(std::string &out)
    {
        const int c = m_in.get();
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.push_back(char(c));
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        int cp = hex4();
        if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF))
            return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate is one half of a pair: the low half must follow at once.
            if (m_in.get() != '\\' || m_in.get() != 'u')
                return false;
            const int lowHalf = hex4();
            if (lowHalf < 0xDC00 || lowHalf > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lowHalf - 0xDC00);
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
        return true;
    }

    // A run of digits; false once the number is longer than maxNumberChars.
    bool digits()
    {
        for (int c = m_in.peek(); c >= '0' && c <= '9'; c = m_in.peek()) {
            if (m_number.size() >= maxNumberChars)
                return false;
            m_number.push_back(char(m_in.get()));
        }
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? after its first character. An integer is
    // unsigned when not negative; one too large for 64 bits is read as a double.
    bool number(int first)
    {
        m_number.assign(1, char(first));
        const bool negative = first == '-';
        int lead = first;
        if (negative) {
            lead = m_in.get();
            if (lead < '0' || lead > '9')
                return false;
            m_number.push_back(char(lead));
        }
        if (lead != '0' && !digits())
            return false;
        bool integral = true;
        if (m_in.peek() == '.') {
            integral = false;
            m_number.push_back(char(m_in.get()));
            const int c = m_in.peek();
            if (c < '0' || c > '9' || !digits())
                return false;
        }
        if (const int e = m_in.peek(); e == 'e' || e == 'E') {
            integral = false;
            m_number.push_back(char(m_in.get()));
            if (const int sign = m_in.peek(); sign == '+' || sign == '-')
                m_number.push_back(char(m_in.get()));
            const int c = m_in.peek();
            if (c < '0' || c > '9' || !digits())
                return false;
        }
        const char *const begin = m_number.data();
        const char *const end = begin + m_number.size();
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                if (auto [ptr, ec] = std::from_chars(begin, end, v); ec == std::errc() && ptr == end) {
                    m_out.integer(v);
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                if (auto [ptr, ec] = std::from_chars(begin, end, v); ec == std::errc() && ptr == end) {
                    m_out.unsignedInteger(v);
                    return true;
                }
            }
        }
        bool finite = false;
        const double v = toDouble(m_number, finite);
        if (!finite)
            return false; // too large for a double
        m_out.floating(v);
        return true;
    }

    Input &m_in;
    TreeBuilder &m_out;
    std::string m_open; // the containers open, innermost last
    bool m_opened = false;
    std::string m_number;
};

} // namespace

std::optional<Json> read(Input &input, const Streamed *streamed)
{
    Json root;
    TreeBuilder builder(root, streamed);
    if (!Reader(input, builder).run())
        return std::nullopt;
    return root;
}

std::optional<Json> read(const char *begin, const char *end, const Streamed *streamed)
{
    Input input(begin, end);
    return read(input, streamed);
}

} // namespace JsonReader

std::optional<Json> json::parse(const QByteArray &bytes)
{
    return JsonReader::read(bytes.constData(), bytes.constData() + bytes.size());
}
