#pragma once
// Streaming gzip decoder (zlib, gzip wrapper). Accepts several concatenated gzip members,
// as gunzip does. Input is fed in pieces of any size; the decoded bytes go to the sink.
#include "core/codec/codec_error.h"

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <memory>

class GunzipStream
{
public:
    using Sink = std::function<void(const char *data, std::size_t size)>;

    explicit GunzipStream(Sink sink, std::size_t outChunk = 256 * 1024);
    ~GunzipStream();
    GunzipStream(const GunzipStream &) = delete;
    GunzipStream &operator=(const GunzipStream &) = delete;

    // Throws CodecError on corrupt data (bad header, bad block, CRC or length mismatch).
    void feed(const char *data, std::size_t size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), std::size_t(bytes.size())); }
    // Throws CodecError when the input stopped inside a member or held no member at all.
    void finish();


    // Whole-buffer helper: the decoded content of a complete gzip file.
    static QByteArray decompress(const QByteArray &gzip);

private:
    struct State;
    std::unique_ptr<State> m;
    Sink m_sink;
    quint64 m_totalOut = 0;
};
