#include "core/codec/gunzip_stream.h"

#include <algorithm>
#include <vector>
#include <zlib.h>

struct GunzipStream::State
{
    z_stream z{};
    bool initialised = false;
    bool inMember = false;   // a member has started and not yet ended
    bool anyMember = false;  // at least one member ended cleanly
    std::vector<unsigned char> out;
};

GunzipStream::GunzipStream(Sink sink, std::size_t outChunk) : m(std::make_unique<State>()), m_sink(std::move(sink))
{
    m->out.resize(outChunk ? outChunk : 256 * 1024);
    if (inflateInit2(&m->z, 16 + MAX_WBITS) != Z_OK)
        throw CodecError("gzip: decoder could not be initialised");
    m->initialised = true;
}

GunzipStream::~GunzipStream()
{
    if (m && m->initialised)
        inflateEnd(&m->z);
}

void GunzipStream::feed(const char *data, std::size_t size)
{
    z_stream &z = m->z;
    while (size > 0) {
        // zlib counts in uInt; feed very large buffers in slices.
        const uInt slice = uInt(std::min<std::size_t>(size, 1u << 30));
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = slice;
        for (;;) {
            if (!m->inMember) {
                if (z.avail_in == 0)
                    break;
                // A new member begins (the first, or one concatenated after the last).
                if (m->anyMember && inflateReset(&z) != Z_OK)
                    throw CodecError("gzip: decoder reset failed");
                m->inMember = true;
            }
            z.next_out = m->out.data();
            z.avail_out = uInt(m->out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            const std::size_t produced = m->out.size() - z.avail_out;
            if (produced) {
                m_totalOut += produced;
                m_sink(reinterpret_cast<const char *>(m->out.data()), produced);
            }
            if (rc == Z_STREAM_END) {
                m->inMember = false;
                m->anyMember = true;
                continue;
            }
            if (rc == Z_BUF_ERROR && z.avail_in == 0)
                break; // needs more input
            if (rc != Z_OK) {
                const char *why = z.msg ? z.msg : "corrupt data";
                throw CodecError(std::string("gzip: ") + why);
            }
            // Output space left over means zlib has used up the input and holds nothing back.
            if (z.avail_in == 0 && z.avail_out != 0)
                break;
        }
        data += slice;
        size -= slice;
    }
}

void GunzipStream::finish()
{
    if (m->inMember) {
        // A complete member ends (trailer checked) inside feed().
        throw CodecError("gzip: the data ends inside a member (truncated)");
    }
    if (!m->anyMember)
        throw CodecError("gzip: no data");
}

QByteArray GunzipStream::decompress(const QByteArray &gzip)
{
    QByteArray out;
    GunzipStream s([&out](const char *d, std::size_t n) { out.append(d, qsizetype(n)); });
    s.feed(gzip);
    s.finish();
    return out;
}
