// The bank archive's stream: Base64 text, AES-256-ECB, gzip. Every input must end in a result
// or a CodecError, never in a crash or an overflow.
#include "core/codec/aes_ecb_stream.h"
#include "core/codec/base64_stream.h"
#include "core/codec/codec_error.h"
#include "core/codec/gunzip_stream.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    // The first byte chooses the piece size, so split feeds are covered too.
    const std::size_t piece = size > 0 ? std::size_t(data[0] % 61) + 1 : 1;

    try {
        Base64StreamDecoder b64;
        QByteArray out;
        for (std::size_t i = 0; i < size; i += piece)
            b64.feed(bytes + i, std::min(piece, size - i), out);
        b64.finish();
    } catch (const CodecError &) {
    }
    try {
        Aes256EcbDecryptor aes(QByteArray(32, 'k'));
        QByteArray out;
        for (std::size_t i = 0; i < size; i += piece)
            aes.feed(bytes + i, std::min(piece, size - i), out);
        aes.finish(out);
    } catch (const CodecError &) {
    }
    try {
        std::size_t total = 0;
        GunzipStream gz([&total](const char *, std::size_t n) { total += n; }, 4096);
        for (std::size_t i = 0; i < size; i += piece)
            gz.feed(bytes + i, std::min(piece, size - i));
        gz.finish();
    } catch (const CodecError &) {
    }
    return 0;
}
