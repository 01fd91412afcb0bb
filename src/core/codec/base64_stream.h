#pragma once
// Streaming decoder of standard Base64 (RFC 4648 alphabet, "=" padding). Line breaks and
// other white space are skipped; any other foreign character is an error.
#include "core/codec/codec_error.h"

#include <QByteArray>
#include <cstddef>

class Base64StreamDecoder
{
public:
    // Appends the decoded bytes of this piece to out. Throws CodecError on a foreign
    // character or on data after the padding.
    void feed(const char *data, std::size_t size, QByteArray &out);
    // Throws CodecError when the text stopped in the middle of a 4-character group.
    void finish();

private:
    quint32 m_acc = 0;
    int m_count = 0;     // characters of the current group
    int m_pad = 0;       // "=" seen
    bool m_ended = false;
};
