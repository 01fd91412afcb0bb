// The fast JSON reader against nlohmann's parser: every text is accepted or refused as nlohmann
// does and reads into the same tree, kind for kind (an unsigned 1 is not a signed 1), whole or in
// pieces of any size; a streamed map's array elements come out whole, in order, rows with
// repeated, missing or reordered keys included. A text beyond the bounds of one from outside
// (depth, a string's or a number's length) or with a key twice on the streamed road is refused.
#include "core/json_reader.h"
#include "json_trees.h"

#include <QtTest>
#include <string>
#include <vector>

namespace {

// The text handed over `piece` bytes at a time.
std::optional<Json> readInPieces(const QByteArray &text, int piece, const JsonReader::Streamed *streamed = nullptr)
{
    // The position lives outside the lambda, which moves it on with each call. The pieces point
    // into the text itself, so the text has to outlive the read. A piece of 0 would never advance
    // and would hand over empty ranges without end, so callers map 0 to something else.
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
    // The last argument turns exceptions off: broken text comes back as a discarded value, which
    // becomes an empty optional so that both parsers report refusal alike.
    Json j = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

} // namespace

// Uses nlohmann's parser as the yardstick: most slots parse the text with it, read the same text
// with JsonReader whole and cut into pieces, and compare the trees. Where the reader is meant to
// be stricter, on bounds and on repeated keys along the streamed path, the tables say so in their
// accepted column.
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
        // A high surrogate needs a low one right after it as another escape; this row and the next
        // three break the pair in each way, with the end of the string, a wrong escape, plain
        // text, and a low one alone.
        row("lone high surrogate", "[\"\\ud83d\"]", false);
        row("high then no low", "[\"\\ud83d\\u0041\"]", false);
        row("high then text", "[\"\\ud83dx\"]", false);
        row("lone low surrogate", "[\"\\ude00\"]", false);
        row("bad hex", "[\"\\u00g0\"]", false);
        row("bad escape", "[\"\\x\"]", false);
        row("raw UTF-8", "[\"第一章 总则与施工准备 \xf0\x9f\x98\x80\"]", true);
        row("DEL kept", "[\"a\x7f\"]", true);
        row("control character", "[\"a\tb\"]", false);
        // C0 80 would be a second spelling of NUL, and E0 80 AF in the next row one of the slash;
        // UTF-8 allows only the shortest form.
        row("overlong two bytes", "[\"\xc0\x80\"]", false);
        row("overlong three bytes", "[\"\xe0\x80\xaf\"]", false);
        // ED A0 80 would decode to U+D800, a surrogate, and F4 90 80 80 in the next row to
        // U+110000, one past the last code point.
        row("surrogate in UTF-8", "[\"\xed\xa0\x80\"]", false);
        row("above U+10FFFF", "[\"\xf4\x90\x80\x80\"]", false);
        row("lone continuation", "[\"\x80\"]", false);
        row("cut character", "[\"\xe4\xb8\"]", false);
        row("cut at the end", "\"\xe4\xb8", false);
        row("unterminated", "[\"abc", false);
        row("numbers", "[0,-0,1.5,-1.5e-3,1E+5,2e5,123456789012]", true);
        // 2^64 - 1 still fits an unsigned integer. One more, in the next row, is accepted too but
        // becomes a double, and the tree comparison tells the two kinds apart.
        row("largest unsigned", "[18446744073709551615]", true);
        row("beyond unsigned", "[18446744073709551616]", true);
        // -2^63 is the last value a signed integer holds; the row after it goes one lower and
        // reads as a double.
        row("least signed", "[-9223372036854775808]", true);
        row("beyond signed", "[-9223372036854775809]", true);
        // Overflow to infinity is refused, whereas the underflow in the next row is accepted and
        // reads as zero.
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
        // The last value wins: the tree holds a as {"c":3}, not as 1.
        row("repeated key", "{\"a\":1,\"b\":2,\"a\":{\"c\":3}}", true);
        row("byte order mark", "\xef\xbb\xbf{\"a\":1}", true);
        row("half a byte order mark", "\xef\xbb{}", false);
        // The length is given because the text holds a NUL, at which a plain C string would stop:
        // 2 bytes of map, the NUL and 9 bytes after it make 12. The NUL counts as the end of
        // input, so the rest is not trailing text.
        row("NUL ends the text", QByteArray("{}\0 trailing", 12), true);
        // Here the same rule makes the input end inside an open list, hence the refusal.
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
        // Guards the table itself: a row with a wrong flag fails here, before the reader is blamed
        // for it.
        QCOMPARE(expected.has_value(), accepted); // the row says what nlohmann does
        // 0 stands for the whole text in one range. The small sizes cut literals, escapes, numbers
        // and multi-byte characters at different places, so the reader has to carry a half-read
        // token over to the next piece.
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
        // The first two rows share one shape; the later ones reorder, repeat, drop or add keys,
        // and the list ends with elements that are no maps. A reader that counts on the shape of
        // earlier rows has to notice each change. The update_data under other has the right name
        // but lies off the path.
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
            // The keys lead from the outermost map down to the map whose arrays are streamed; the
            // receiver gets each element along with the key of its array.
            streamed.path = {"data", "update_data"};
            streamed.element = [&](const std::string &key, Json element) { got.emplace_back(key, std::move(element)); };
            const std::optional<Json> tree = piece == 0
                                                 ? JsonReader::read(text.constData(), text.constData() + text.size(), &streamed)
                                                 : readInPieces(text, piece, &streamed);
            QVERIFY(tree);
            const Json &expectedRows = (*whole)["data"]["update_data"]["app_user_result"];
            // Twelve elements of app_user_result, the list, number, string, null and empty map
            // among them, and one of app_user_paper.
            QCOMPARE(got.size(), expectedRows.size() + 1);
            for (std::size_t i = 0; i < expectedRows.size(); ++i) {
                QCOMPARE(got[i].first, std::string("app_user_result"));
                QVERIFY2(JsonTrees::same(got[i].second, expectedRows[i]), got[i].second.dump().c_str());
            }
            QCOMPARE(got.back().first, std::string("app_user_paper"));
            QVERIFY(JsonTrees::same(got.back().second, (*whole)["data"]["update_data"]["app_user_paper"][0]));
            // The arrays stay, empty; everything else is as read.
            Json rest = *whole;
            // Only the two streamed arrays are emptied in the expected tree, so the comparison
            // also proves that note and the array under other were left in place.
            rest["data"]["update_data"]["app_user_result"] = Json::array();
            rest["data"]["update_data"]["app_user_paper"] = Json::array();
            QVERIFY2(JsonTrees::same(*tree, rest), tree->dump().c_str());
        }
    }

    // An exception from the receiver passes through read() to the caller. It is thrown at the
    // second of three elements, and the count of 2 shows that the third was not handed over.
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

    // A text beyond the bounds is refused as one that does not parse, whole, in pieces and on
    // the streamed road alike; one just within them reads as nlohmann reads it.
    void boundsRefuseLikeBrokenText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        // The outer map is a level too, so depth - 1 lists go inside it: nested(3) gives
        // {"data":[[]]}. A container passed as inner adds one more level.
        const auto nested = [](int depth, const char *inner = "") {
            return "{\"data\":" + QByteArray(depth - 1, '[') + inner + QByteArray(depth - 1, ']') + "}";
        };
        const auto quoted = [](const QByteArray &body) { return "{\"data\":[\"" + body + "\"]}"; };
        const QByteArray digits(JsonReader::maxNumberChars, '7');
        QTest::newRow("deepest allowed") << nested(JsonReader::maxDepth) << true;
        QTest::newRow("one level deeper") << nested(JsonReader::maxDepth + 1) << false;
        // The bound counts an empty container as a level as well: this text is maxDepth + 1 deep,
        // the next one exactly maxDepth.
        QTest::newRow("one deeper, innermost empty") << nested(JsonReader::maxDepth, "[]") << false;
        QTest::newRow("deepest, innermost empty map") << nested(JsonReader::maxDepth - 1, "{}") << true;
        QTest::newRow("100,000 deep") << nested(100000) << false;
        QTest::newRow("100,000 deep, never closed") << QByteArray(100000, '[') << false;
        QTest::newRow("longest string") << quoted(QByteArray(JsonReader::maxStringBytes, 'a')) << true;
        QTest::newRow("string a byte longer") << quoted(QByteArray(JsonReader::maxStringBytes + 1, 'a')) << false;
        // Six bytes of text, three decoded: what counts is the string as read.
        QTest::newRow("escapes within the bound")
            << quoted(QByteArray("\\u4e2d").repeated(JsonReader::maxStringBytes / 3)) << true;
        // The division rounds down, so the row above stays within the bound and one more character
        // of three bytes passes it: for a bound of 100, 33 make 99 and 34 make 102.
        QTest::newRow("escapes past the bound")
            << quoted(QByteArray("\\u4e2d").repeated(JsonReader::maxStringBytes / 3 + 1)) << false;
        QTest::newRow("key too long") << "{\"" + QByteArray(JsonReader::maxStringBytes + 1, 'k') + "\":1}" << false;
        // Numbers nlohmann reads (an integer of 4,096 digits would be beyond a double anyway).
        const QByteArray fraction = "0." + digits.left(digits.size() - 2);
        // The two characters of "0." and size - 2 digits make exactly maxNumberChars.
        QTest::newRow("longest number") << "{\"data\":[" + fraction + "]}" << true;
        QTest::newRow("number a digit longer") << "{\"data\":[" + fraction + "7]}" << false;
        // The sign counts towards the length: the same digits were accepted without it.
        QTest::newRow("negative too long") << "{\"data\":[-" + fraction + "]}" << false;
        // The value is only 0.1, written with a long run of zeros in the exponent, so nothing but
        // its length speaks against it.
        QTest::newRow("exponent too long") << "{\"data\":[1e-" + QByteArray(digits.size() - 2, '0') + "1]}" << false;
        QTest::newRow("integer too long") << "{\"data\":[1" + QByteArray(digits.size(), '0') + "]}" << false;
    }
    void boundsRefuseLikeBrokenText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        // nlohmann is asked only about accepted rows, since the bounds are the reader's own and
        // say nothing about what nlohmann would take.
        if (accepted) {
            const std::optional<Json> expected = nlohmannParse(text);
            QVERIFY(expected);
        }
        int elements = 0;
        JsonReader::Streamed streamed;
        // An empty path makes the outermost map the streamed one, so the list under data goes
        // through the receiver and the bounds are tried inside streamed elements too.
        streamed.path = {};
        streamed.element = [&](const std::string &, Json) { ++elements; };
        for (int piece : {0, 1, 4096}) {
            const std::optional<Json> got = piece == 0 ? JsonReader::read(text.constData(), text.constData() + text.size())
                                                       : readInPieces(text, piece);
            QVERIFY2(got.has_value() == accepted, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
            // A piece of 0 would never advance in readInPieces, so the whole-text round uses 64 KB
            // pieces here.
            QCOMPARE(readInPieces(text, piece ? piece : 65536, &streamed).has_value(), accepted);
        }
        // The general parse entry has to draw the line at the same place as the reader.
        QCOMPARE(json::parse(text).has_value(), accepted);
    }

    // A token is given up on as soon as it is beyond its bound: a number or a string of 320 MB
    // costs one piece of the text, not 320 MB of memory and reading.
    void aLongTokenIsNotReadToItsEnd_data()
    {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<char>("filler");
        QTest::newRow("number") << QByteArray("{\"code\":0,\"data\":{\"last_sync_time\":1") << '9';
        QTest::newRow("string") << QByteArray("{\"code\":0,\"msg\":\"") << 'x';
    }
    void aLongTokenIsNotReadToItsEnd()
    {
        QFETCH(QByteArray, opening);
        QFETCH(char, filler);
        const QByteArray run(64 * 1024, filler);
        const int pieces = 5000;
        int handed = 0;
        JsonReader::Input input([&](const char *&begin, const char *&end) {
            // The first call hands over the opening, each later one the same 64 KB buffer again,
            // so the test offers a huge token without holding it in memory.
            const QByteArray &next = handed == 0 ? opening : run;
            if (handed++ > pieces)
                return false;
            begin = next.constData();
            end = begin + next.size();
            return true;
        });
        // Refusal alone would prove little, as the text is never closed and would fail at its end
        // anyway; the number of calls is the real check. Were the bound 16 pieces long, 18 calls
        // would be allowed: the opening, the 16, and the one that crosses it.
        QVERIFY(!JsonReader::read(input));
        // The opening, then as many pieces as the bound takes.
        QVERIFY2(handed <= 2 + int(JsonReader::maxStringBytes / run.size()), qPrintable(QString::number(handed)));
    }

    // A key met twice on the way to the streamed map or in it: the text is refused, whatever
    // the elements handed over so far; a key met twice anywhere else reads as the tree has it.
    void repeatedKeyOnTheStreamedRoad_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        const auto row = [](const char *name, const char *text, bool accepted) {
            QTest::newRow(name) << QByteArray(text) << accepted;
        };
        row("data twice", R"({"code":0,"data":{"update_data":{"t":[{"id":1}]}},"data":{"update_data":{"t":[{"id":2}]}}})", false);
        // The key alone decides, whatever its second value is: a tree would now hold null for
        // data, while the row with id 1 has already been handed over.
        row("data twice, second no map", R"({"code":0,"data":{"update_data":{"t":[{"id":1}]}},"data":null})", false);
        row("update_data twice", R"({"data":{"update_data":{"t":[{"id":1}]},"update_data":{"t":[]}}})", false);
        row("table key twice", R"({"data":{"update_data":{"t":[{"id":1}],"u":[],"t":[{"id":2}]}}})", false);
        // The first t is no array and streams nothing, yet the second is still a repeat in the
        // streamed map.
        row("table key twice, first a number", R"({"data":{"update_data":{"t":1,"t":[{"id":2}]}}})", false);
        // Keys beside the path may repeat, since nothing under them was handed over and the tree
        // can still take the last value.
        row("code twice", R"({"code":1,"code":0,"data":{"update_data":{"t":[{"id":1}]}}})", true);
        row("other key of data twice", R"({"data":{"time":1,"update_data":{"t":[{"id":1}]},"time":2}})", true);
        // A row is read whole before it is handed over, so a repeat inside it settles as in any
        // tree: id is 3.
        row("row key twice", R"({"data":{"update_data":{"t":[{"id":1,"id":3}]}}})", true);
        // The names on the path count only at their own place: update_data repeats inside x here,
        // and data inside a list in the next row.
        row("elsewhere", R"({"data":{"x":{"update_data":1,"update_data":2},"update_data":{"t":[]}}})", true);
        row("data twice in a list", R"({"list":[{"data":1,"data":2}],"data":{"update_data":{}}})", true);
    }
    void repeatedKeyOnTheStreamedRoad()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        const std::optional<Json> whole = nlohmannParse(text);
        // nlohmann accepts every row of the table, so a refusal below comes from the streaming and
        // not from broken text.
        QVERIFY(whole);
        for (int piece : {0, 1, 3}) {
            std::vector<Json> rows;
            JsonReader::Streamed streamed;
            streamed.path = {"data", "update_data"};
            streamed.element = [&](const std::string &, Json element) { rows.push_back(std::move(element)); };
            const std::optional<Json> tree = piece == 0 ? JsonReader::read(text.constData(), text.constData() + text.size(), &streamed)
                                                        : readInPieces(text, piece, &streamed);
            QCOMPARE(tree.has_value(), accepted);
            // Elements may have arrived before the repeat was met. After a refusal they are not
            // looked at, and a caller must not rely on them either.
            if (!tree)
                continue;
            // What came out, rows and rest, is what the tree holds.
            const Json *tables = json::find(*whole, "data");
            // Either step may find nothing; the null pointer is passed on and leaves the expected
            // list empty.
            tables = tables ? json::find(*tables, "update_data") : nullptr;
            std::vector<Json> expected;
            if (tables && tables->is_object())
                for (const auto &table : tables->items())
                    if (table.value().is_array())
                        for (const Json &r : table.value())
                            expected.push_back(r);
            // Each accepted row has at most one array in the streamed map, so the order of the
            // tree's keys cannot differ from the order in the text. A new row with two filled
            // arrays would have to mind that.
            QCOMPARE(rows.size(), expected.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                QVERIFY(JsonTrees::same(rows[i], expected[i]));
        }
        // The whole road keeps nlohmann's tree.
        const std::optional<Json> plain = JsonReader::read(text.constData(), text.constData() + text.size());
        // Without a receiver nothing has left the reader early, so repeats on the path are
        // accepted here and the last value wins.
        QVERIFY(plain && JsonTrees::same(*plain, *whole));
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
