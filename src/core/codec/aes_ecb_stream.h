#pragma once
// Streaming AES-256-ECB decryption with PKCS#7 padding (OpenSSL EVP). A wrong key shows as
// bad padding at finish().
#include "core/codec/codec_error.h"

#include <QByteArray>
#include <cstddef>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

class Aes256EcbDecryptor
{
public:
    // key: exactly 32 bytes. Throws CodecError otherwise.
    explicit Aes256EcbDecryptor(const QByteArray &key);
    ~Aes256EcbDecryptor();
    Aes256EcbDecryptor(const Aes256EcbDecryptor &) = delete;
    Aes256EcbDecryptor &operator=(const Aes256EcbDecryptor &) = delete;

    // Appends the plain bytes that are ready to out.
    void feed(const char *data, std::size_t size, QByteArray &out);
    // Appends the last block without its padding. Throws CodecError on bad padding or when
    // the ciphertext is not a whole number of blocks.
    void finish(QByteArray &out);

private:
    EVP_CIPHER_CTX *m_ctx = nullptr;
};
