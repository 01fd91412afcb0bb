/*
 * Decrypts AES-256-ECB data piece by piece through one OpenSSL context that carries unfinished
 * blocks from call to call. The constructor sets the key, feed() may run any number of times with
 * pieces of any size, and one finish() releases and checks the last block. Both append to the
 * caller's buffer.
 */
#include "core/codec/aes_ecb_stream.h"

#include <openssl/evp.h>

#include <algorithm>

Aes256EcbDecryptor::Aes256EcbDecryptor(const QByteArray &key)
{
    if (key.size() != 32)
        throw CodecError("aes: the key must be 32 bytes");
    m_ctx = EVP_CIPHER_CTX_new();
    if (!m_ctx)
        throw CodecError("aes: out of memory");
    if (EVP_DecryptInit_ex(m_ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here.
        EVP_CIPHER_CTX_free(m_ctx);
        m_ctx = nullptr;
        throw CodecError("aes: decoder could not be initialised");
    }
    EVP_CIPHER_CTX_set_padding(m_ctx, 1);
}

Aes256EcbDecryptor::~Aes256EcbDecryptor()
{
    if (m_ctx)
        EVP_CIPHER_CTX_free(m_ctx); // also wipes the key schedule
}

void Aes256EcbDecryptor::feed(const char *data, std::size_t size, QByteArray &out)
{
    while (size > 0) {
        // OpenSSL takes the length as an int, so larger input goes in slices of at most 2^28
        // bytes.
        const int slice = int(std::min<std::size_t>(size, 1u << 28));
        const qsizetype base = out.size();
        // An update can write up to one block more than it is given, from bytes held earlier. With
        // padding on, the last full block is held back: 32 bytes fed first yield 16.
        out.resize(base + slice + 16);
        int written = 0;
        if (EVP_DecryptUpdate(m_ctx, reinterpret_cast<unsigned char *>(out.data()) + base, &written,
                              reinterpret_cast<const unsigned char *>(data), slice) != 1)
            throw CodecError("aes: decryption failed");
        out.resize(base + written);
        data += slice;
        size -= std::size_t(slice);
    }
}

void Aes256EcbDecryptor::finish(QByteArray &out)
{
    const qsizetype base = out.size();
    out.resize(base + 16);
    int written = 0;
    if (EVP_DecryptFinal_ex(m_ctx, reinterpret_cast<unsigned char *>(out.data()) + base, &written) != 1) {
        // Takes the spare room back, leaving out as long as before the call.
        out.resize(base);
        throw CodecError("aes: bad padding (wrong key or damaged data)");
    }
    out.resize(base + written);
}
