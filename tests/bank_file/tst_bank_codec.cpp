// The decoding chain of downloaded banks, checked against files made by the command-line
// tools (gzip, openssl enc -aes-256-ecb, base64), fed in pieces of every awkward size.
#include "bank_fixture.h"

#include "bank/file/bank_archive.h"
#include "bank/file/bank_error.h"
#include "bank/file/bank_key.h"
#include "core/codec/aes_ecb_stream.h"
#include "core/codec/base64_stream.h"
#include "core/codec/gunzip_stream.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Each test compares a streaming decoder with an independent producer, a command-line tool or
// zlib, so an error shared by an encoder and a decoder cannot hide. The tests that call the tools
// need sh, gzip, openssl and base64 on the path.
class TstBankCodec : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Sample content: compressible text with some noise.
    static QByteArray sample(int size)
    {
        QByteArray b;
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator rng(42);
        while (b.size() < size)
            b += "question " + QByteArray::number(rng.bounded(1000)) + " option A B C D; ";
        // The loop stops only after passing size, so the surplus is cut; a size of 0 skips the
        // loop and gives an empty array.
        b.truncate(size);
        return b;
    }

    static QByteArray gunzipInPieces(const QByteArray &gz, int piece)
    {
        QByteArray out;
        GunzipStream s([&out](const char *d, std::size_t n) { out.append(d, qsizetype(n)); }, 1000);
        // The last piece is shortened to what is left. A piece larger than the input hands it over
        // in one call.
        for (qsizetype i = 0; i < gz.size(); i += piece)
            s.feed(gz.constData() + i, std::size_t(std::min<qsizetype>(piece, gz.size() - i)));
        s.finish();
        return out;
    }

private slots:
    void gunzipMatchesTheGzipTool_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("one byte at a time") << 1;
        QTest::newRow("odd pieces") << 7;
        QTest::newRow("4 KiB") << 4096;
        QTest::newRow("whole") << (1 << 30);
    }
    void gunzipMatchesTheGzipTool()
    {
        QFETCH(int, piece);
        // One byte at a time means one feed() call per compressed byte, so that row gets the
        // smaller sample.
        const QByteArray plain = sample(piece == 1 ? 20000 : 300000);
        QVERIFY(fixture::writeAll(path("plain.bin"), plain));
        bool ok = false;
        const QByteArray gz = fixture::shell("gzip -c " + fixture::quoted(path("plain.bin")), &ok);
        QVERIFY(ok);
        QCOMPARE(gunzipInPieces(gz, piece), plain);
    }

    void gunzipReadsConcatenatedMembers()
    {
        const QByteArray a = sample(5000), b = "second member";
        // The third member holds no data: it must be read through without adding output or ending
        // in an error.
        const QByteArray gz = fixture::gzip(a) + fixture::gzip(b) + fixture::gzip(QByteArray());
        // Pieces of 3 bytes split the member headers and trailers across calls, while decompress()
        // below sees the same members in one buffer.
        QCOMPARE(gunzipInPieces(gz, 3), a + b);
        QCOMPARE(GunzipStream::decompress(gz), a + b);
    }

    void gunzipRejectsBrokenInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray gz = fixture::gzip(sample(100000));
        QByteArray flipped = gz;
        // XOR with 0x33 changes each of the 16 bytes in the middle, whatever they held.
        for (qsizetype i = gz.size() / 2; i < gz.size() / 2 + 16; ++i)
            flipped[i] = char(flipped[i] ^ 0x33);
        QByteArray badCrc = gz;
        // A gzip member ends in 8 bytes, the CRC-32 and then the length, so the sixth byte from
        // the end lies inside the CRC. The data itself still inflates; only the check can fail.
        badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 1);
        QTest::newRow("truncated") << gz.left(gz.size() / 2);
        // Dropping 4 bytes removes the length but keeps the CRC, so all the data is there and the
        // member must still be refused.
        QTest::newRow("trailer cut off") << gz.left(gz.size() - 4);
        QTest::newRow("damaged block") << flipped;
        QTest::newRow("bad crc") << badCrc;
        // The explicit length keeps the part behind the embedded zero byte: 15 characters, the
        // zero and 12 more make 28.
        QTest::newRow("not gzip") << QByteArray("SQLite format 3\0 plain bytes", 28);
        QTest::newRow("garbage after a member") << gz + QByteArray("trailing garbage");
        // No input at all is an error here, whereas the base64 decoder accepts an empty text.
        QTest::newRow("empty") << QByteArray();
    }
    void gunzipRejectsBrokenInput()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(CodecError, GunzipStream::decompress(bytes));
    }

    void base64MatchesTheTool_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");
        // The sizes 3000, 3001 and 3002 leave remainders 0, 1 and 2 when divided by three, so each
        // way a base64 text can end occurs.
        QTest::newRow("no padding, lines") << 3000 << 5;
        QTest::newRow("one pad") << 3001 << 1;
        QTest::newRow("two pads") << 3002 << 64;
        QTest::newRow("empty") << 0 << 3;
    }
    void base64MatchesTheTool()
    {
        QFETCH(int, size);
        QFETCH(int, piece);
        const QByteArray plain = sample(size);
        QVERIFY(fixture::writeAll(path("b64.bin"), plain));
        bool ok = false;
        const QByteArray text = fixture::shell("base64 " + fixture::quoted(path("b64.bin")), &ok); // 76-column lines
        QVERIFY(ok);
        QByteArray out;
        Base64StreamDecoder d;
        // Pieces of 5 or 1 characters cut the groups of four, so the decoder has to carry a
        // partial group over to the next call and step over line breaks wherever they fall.
        for (qsizetype i = 0; i < text.size(); i += piece)
            d.feed(text.constData() + i, std::size_t(std::min<qsizetype>(piece, text.size() - i)), out);
        d.finish();
        QCOMPARE(out, plain);
    }

    void base64RejectsMalformedText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("foreign character") << QByteArray("QUJD*EVG");
        QTest::newRow("url-safe alphabet") << QByteArray("QUJD-_==");
        // Nine characters are two full groups and one left over, whose six bits cannot make a
        // byte.
        QTest::newRow("cut inside a group") << QByteArray("QUJDREVGR");
        // The second group is valid by itself; it is refused because padding ends the text.
        QTest::newRow("data after padding") << QByteArray("QQ==QUJD");
        QTest::newRow("padding too early") << QByteArray("Q===");
    }
    void base64RejectsMalformedText()
    {
        QFETCH(QByteArray, text);
        QByteArray out;
        Base64StreamDecoder d;
        // feed() and finish() share one checked block, because an error may show at a bad
        // character or only at the end of the text.
        QVERIFY_THROWS_EXCEPTION(CodecError, {
            d.feed(text.constData(), std::size_t(text.size()), out);
            d.finish();
        });
    }

    void aesDecryptsWhatOpensslEncrypted_data()
    {
        QTest::addColumn<int>("size");
        // The padding always adds 1 to 16 bytes: 15 bytes become one block of 16, 4096 become 4112
        // with a whole block of padding, and 100003 become 100016.
        QTest::newRow("one block short") << 15;
        QTest::newRow("whole blocks (full padding block)") << 4096;
        QTest::newRow("larger") << 100003;
    }
    void aesDecryptsWhatOpensslEncrypted()
    {
        QFETCH(int, size);
        const QByteArray key = BankKey::derive(QStringLiteral("abcde_"), 7);
        const QByteArray plain = sample(size);
        QVERIFY(fixture::writeAll(path("aes.bin"), plain));
        bool ok = false;
        const QByteArray cipher = fixture::shell(
            QStringLiteral("openssl enc -aes-256-ecb -K %1 -in %2").arg(QString::fromLatin1(key.toHex()), fixture::quoted(path("aes.bin"))),
            &ok);
        QVERIFY(ok);
        QByteArray out;
        Aes256EcbDecryptor aes(key);
        // 1000 is 62 blocks and 8 bytes, so the first call ends inside a block and the next one
        // has to complete it.
        for (qsizetype i = 0; i < cipher.size(); i += 1000)
            aes.feed(cipher.constData() + i, std::size_t(std::min<qsizetype>(1000, cipher.size() - i)), out);
        // Only finish() knows that no more input follows, so the padding is checked there and it
        // needs out as well.
        aes.finish(out);
        QCOMPARE(out, plain);

        // The same ciphertext under another exam's key fails on the padding.
        QByteArray wrong;
        Aes256EcbDecryptor other(BankKey::derive(QStringLiteral("abcde_"), 8));
        // ECB carries no integrity check, so a wrong key just yields noise. Noise can end in valid
        // padding by chance, but the fixed sample and keys make the outcome the same on each run.
        other.feed(cipher.constData(), std::size_t(cipher.size()), wrong);
        QVERIFY_THROWS_EXCEPTION(CodecError, other.finish(wrong));
        // A ciphertext cut off inside a block fails too.
        QByteArray cut;
        Aes256EcbDecryptor again(key);
        // The full ciphertext is a multiple of 16, so 5 bytes less leave a last block of 11.
        again.feed(cipher.constData(), std::size_t(cipher.size() - 5), cut);
        QVERIFY_THROWS_EXCEPTION(CodecError, again.finish(cut));
    }

    void keyIsTheHexOfTheMd5AsAsciiBytes()
    {
        const QByteArray key = BankKey::derive(QStringLiteral("qmrbk_"), 101);
        QCOMPARE(key.size(), 32);
        bool ok = false;
        // printf adds no newline that would change the digest, and -r prints the digest first, so
        // left(32) takes just its hex digits.
        const QByteArray md5 = fixture::shell(QStringLiteral("printf %s 'qmrbk_questions_101.db' | openssl md5 -r"), &ok);
        QVERIFY(ok);
        QCOMPARE(key, md5.left(32));
        // 16 bytes would be an AES-128 key; the constructor refuses it before any data is fed.
        QVERIFY_THROWS_EXCEPTION(CodecError, Aes256EcbDecryptor(key.left(16)));
    }

    // The whole chain: a bank encrypted by the tools comes back byte for byte and passes the checks.
    void encryptedBankDecodesToTheSameFile()
    {
        const QString bank = path("questions_101.db");
        fixture::makeBank(bank, QStringLiteral("chain"), 2000);
        const QByteArray key = BankKey::derive(QStringLiteral("qmrbk_"), 101);
        QVERIFY(fixture::encryptWithTools(bank, key, path("question_101.db.gz")));

        BankArchive::decode(path("question_101.db.gz"), key, path("decoded.db"));
        QCOMPARE(fixture::readAll(path("decoded.db")), fixture::readAll(bank));
        BankArchive::validate(path("decoded.db"));

        // The gzip variant.
        bool ok = false;
        fixture::shell(QStringLiteral("gzip -c %1 > %2").arg(fixture::quoted(bank), fixture::quoted(path("plain.gz"))), &ok);
        QVERIFY(ok);
        // Without a key the file is read as plain gzip, with no base64 or AES step before it.
        BankArchive::decode(path("plain.gz"), std::nullopt, path("decoded2.db"));
        QCOMPARE(fixture::readAll(path("decoded2.db")), fixture::readAll(bank));

        // The wrong prefix is a bad-padding failure (or, rarely, a gzip one): never a file.
        QVERIFY_THROWS_EXCEPTION(CodecError, BankArchive::decode(path("question_101.db.gz"),
                                                                 BankKey::derive(QStringLiteral("wrong_"), 101),
                                                                 path("decoded3.db")));
    }

    void validateRejectsFilesThatAreNoBank()
    {
        QVERIFY(fixture::writeAll(path("text.db"), "just some text, not a database at all"));
        QVERIFY_THROWS_EXCEPTION(BankError, BankArchive::validate(path("text.db")));

        {
            // The inner scope closes the database before validate() opens the file. This one is
            // sound SQLite and even has an app_question table, so it must be refused for its
            // shape, not its format.
            SqliteDatabase other(path("other.db"));
            other.exec(QStringLiteral("CREATE TABLE app_question(id INTEGER PRIMARY KEY); CREATE TABLE app_option(id);"));
        }
        QVERIFY_THROWS_EXCEPTION(BankError, BankArchive::validate(path("other.db")));

        // A real bank whose pages were damaged after the header.
        fixture::makeBank(path("damaged.db"), QStringLiteral("x"), 3000);
        QByteArray bytes = fixture::readAll(path("damaged.db"));
        // The damage covers bytes 4196 to 12287 and leaves the file header intact, so a look at
        // the header alone would pass it. The loop has no bounds check: the 3000 rows make the
        // file long enough.
        for (qsizetype i = 4096 + 100; i < 4096 * 3; ++i)
            bytes[i] = char(0xA5);
        QVERIFY(fixture::writeAll(path("damaged.db"), bytes));
        QVERIFY_THROWS_EXCEPTION(BankError, BankArchive::validate(path("damaged.db")));
    }
};

// No test here needs a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TstBankCodec)
#include "tst_bank_codec.moc"
