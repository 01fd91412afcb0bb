// The fast JSON reader against nlohmann's parser: every text is accepted or refused as nlohmann
// does and reads into the same tree, kind for kind (an unsigned 1 is not a signed 1), whole or in
// pieces of any size; a streamed map's array elements come out whole, in order, rows with
// repeated, missing or reordered keys included.
#include "core/json_reader.h"
#include "json_trees.h"

#include <QtTest>
#include <string>
#include <vector>

namespace {

// The text handed over `piece` bytes at a time.
std::optional<Json> readInPieces(const QByteArray &text, int piece, const JsonReader::Streamed *streamed = nullptr)
{
    qsizetype at = 0;
    JsonReader::Input input([&](const char *&begin, const char *&end) {
        if (at >= text.size())
            return false;
        begin = text.constData() + at;
        at = std::min(text.size(), at + piece);
        end = text.constData() + at;
        return true;
    });
    return JsonReader::read(input, streamed);
}

std::optional<Json> nlohmannParse(const QByteArray &text)
{
    Json j = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

} // namespace

class TestJsonReader : public QObject
{
    Q_OBJECT

private slots:
    void readsAsNlohmannDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        const auto row = [](const char *name, QByteArray text, bool accepted) {
            QTest::newRow(name) << text << accepted;
        };
        row("nested", "{\"a\":[1,{\"b\":null,\"c\":[true,false,[]]},{}],\"d\":{\"e\":\"f\"}}", true);
        row("white space", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n ", true);
        row("scalar alone", "42", true);
        row("string alone", "\"x\"", true);
        row("escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"\\u0041\\u00e9\\u4e2d\\uFFFF\",\"\\u0000\"]", true);
        row("surrogate pair", "[\"\\ud83d\\ude00\"]", true);
        row("lone high surrogate", "[\"\\ud83d\"]", false);
        row("high then no low", "[\"\\ud83d\\u0041\"]", false);
        row("high then text", "[\"\\ud83dx\"]", false);
        row("lone low surrogate", "[\"\\ude00\"]", false);
        row("bad hex", "[\"\\u00g0\"]", false);
        row("bad escape", "[\"\\x\"]", false);
        row("raw UTF-8", "[\"第一章 总则与施工准备 \xf0\x9f\x98\x80\"]", true);
        row("DEL kept", "[\"a\x7f\"]", true);
        row("control character", "[\"a\tb\"]", false);
        row("overlong two bytes", "[\"\xc0\x80\"]", false);
        row("overlong three bytes", "[\"\xe0\x80\xaf\"]", false);
        row("surrogate in UTF-8", "[\"\xed\xa0\x80\"]", false);
        row("above U+10FFFF", "[\"\xf4\x90\x80\x80\"]", false);
        row("lone continuation", "[\"\x80\"]", false);
        row("cut character", "[\"\xe4\xb8\"]", false);
        row("cut at the end", "\"\xe4\xb8", false);
        row("unterminated", "[\"abc", false);
        row("numbers", "[0,-0,1.5,-1.5e-3,1E+5,2e5,123456789012]", true);
        row("largest unsigned", "[18446744073709551615]", true);
        row("beyond unsigned", "[18446744073709551616]", true);
        row("least signed", "[-9223372036854775808]", true);
        row("beyond signed", "[-9223372036854775809]", true);
        row("too large a double", "[1e400]", false);
        row("too small a double", "[1e-400]", true);
        row("leading zero", "[01]", false);
        row("negative leading zero", "[-01]", false);
        row("bare minus", "[-]", false);
        row("no fraction digits", "[1.]", false);
        row("no integer part", "[.5]", false);
        row("no exponent digits", "[1e]", false);
        row("plus sign", "[+1]", false);
        row("literals", "[true,false,null]", true);
        row("cut literal", "[tru]", false);
        row("wrong literal", "[nul1]", false);
        row("repeated key", "{\"a\":1,\"b\":2,\"a\":{\"c\":3}}", true);
        row("byte order mark", "\xef\xbb\xbf{\"a\":1}", true);
        row("half a byte order mark", "\xef\xbb{}", false);
        row("NUL ends the text", QByteArray("{}\0 trailing", 12), true);
        row("NUL instead of a value", QByteArray("[\0]", 3), false);
        row("text after the value", "{} x", false);
        row("two values", "1 2", false);
        row("trailing comma in a list", "[1,]", false);
        row("trailing comma in a map", "{\"a\":1,}", false);
        row("key not a string", "{1:2}", false);
        row("missing colon", "{\"a\" 1}", false);
        row("unclosed", "{\"a\":[1,2", false);
        row("closed wrongly", "[1}", false);
        row("empty", "", false);
        row("blank", "  \n ", false);
        row("form feed is no white space", "\f[]", false);
    }
    void readsAsNlohmannDoes()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        const std::optional<Json> expected = nlohmannParse(text);
        QCOMPARE(expected.has_value(), accepted); // the row says what nlohmann does
        for (int piece : {0, 1, 2, 3, 7}) {
            const std::optional<Json> got = piece == 0 ? JsonReader::read(text.constData(), text.constData() + text.size())
                                                       : readInPieces(text, piece);
            QVERIFY2(got.has_value() == accepted, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
            if (got)
                QVERIFY2(JsonTrees::same(*got, *expected),
                         qPrintable(QStringLiteral("pieces of %1: %2").arg(piece).arg(QString::fromStdString(got->dump()))));
        }
    }

    void streamedRowsComeOutWhole()
    {
        const QByteArray text = "{\"code\":0,\"data\":{\"time\":5,\"update_data\":{"
            "\"app_user_result\":["
            "  {\"id\":1,\"uuid\":\"a\",\"result\":1,\"checked\":\"A\"},"
            "  {\"id\":2,\"uuid\":\"b\",\"result\":0,\"checked\":\"B\"},"
            "  {\"id\":3,\"uuid\":\"c\",\"checked\":\"C\",\"result\":1},"
            "  {\"id\":4,\"uuid\":\"d\",\"result\":1,\"uuid\":\"e\",\"checked\":\"D\"},"
            "  {\"id\":5,\"uuid\":\"f\"},"
            "  {\"id\":6,\"uuid\":\"g\",\"result\":1,\"checked\":\"G\",\"extra\":[1,{\"x\":2}]},"
            "  {\"id\":7,\"uuid\":\"h\",\"result\":1,\"checked\":\"H\"},"
            "  [1,2], 3, \"text\", null, {}],"
            "\"app_user_paper\":[{\"id\":9,\"uuid\":\"p\"}],"
            "\"note\":\"kept\"},"
            "\"other\":{\"update_data\":[{\"not\":\"streamed\"}]}}}";
        const std::optional<Json> whole = nlohmannParse(text);
        QVERIFY(whole);
        for (int piece : {0, 1, 5, 64}) {
            std::vector<std::pair<std::string, Json>> got;
            JsonReader::Streamed streamed;
            streamed.path = {"data", "update_data"};
            streamed.element = [&](const std::string &key, Json element) { got.emplace_back(key, std::move(element)); };
            const std::optional<Json> tree = piece == 0
                                                 ? JsonReader::read(text.constData(), text.constData() + text.size(), &streamed)
                                                 : readInPieces(text, piece, &streamed);
            QVERIFY(tree);
            const Json &expectedRows = (*whole)["data"]["update_data"]["app_user_result"];
            QCOMPARE(got.size(), expectedRows.size() + 1);
            for (std::size_t i = 0; i < expectedRows.size(); ++i) {
                QCOMPARE(got[i].first, std::string("app_user_result"));
                QVERIFY2(JsonTrees::same(got[i].second, expectedRows[i]), got[i].second.dump().c_str());
            }
            QCOMPARE(got.back().first, std::string("app_user_paper"));
            QVERIFY(JsonTrees::same(got.back().second, (*whole)["data"]["update_data"]["app_user_paper"][0]));
            // The arrays stay, empty; everything else is as read.
            Json rest = *whole;
            rest["data"]["update_data"]["app_user_result"] = Json::array();
            rest["data"]["update_data"]["app_user_paper"] = Json::array();
            QVERIFY2(JsonTrees::same(*tree, rest), tree->dump().c_str());
        }
    }

    void aThrowingReceiverEndsTheRead()
    {
        const QByteArray text = "{\"rows\":{\"t\":[{\"a\":1},{\"a\":2},{\"a\":3}]}}";
        int seen = 0;
        JsonReader::Streamed streamed;
        streamed.path = {"rows"};
        streamed.element = [&](const std::string &, Json) {
            if (++seen == 2)
                throw std::runtime_error("full");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 JsonReader::read(text.constData(), text.constData() + text.size(), &streamed));
        QCOMPARE(seen, 2);
    }

    void anyDepthReadsWithoutRecursion()
    {
        // Far deeper than a call stack would hold if each level nested a call.
        const int depth = 200000;
        const QByteArray open(depth, '['), close(depth, ']');
        QVERIFY(!JsonReader::read(open.constData(), open.constData() + open.size()));
        const QByteArray closed = open + close;
        const std::optional<Json> tree = JsonReader::read(closed.constData(), closed.constData() + closed.size());
        QVERIFY(tree && tree->is_array());
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
