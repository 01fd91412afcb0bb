// The rules of the question view without a window: badge colours, the records of an answer,
// resume keys, the clock text and what question HTML may load.
#include "app/question/question_html.h"
#include "app/question/question_rules.h"
#include "practice/run/answer_records.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using namespace QuestionRules;

namespace {
// The leading 0xFF adds nothing to the comparisons: QColor built from an RGB number ignores the
// alpha byte and is opaque. badge() compares these values exactly, so a changed shade in the rules
// has to be changed here too.
const QColor primary(0xFF1378FF), success(0xFF36D19D), error(0xFFFF3741), plain(0xFFF7F7F7), ink(0xFF001932);
const QColor white(Qt::white);
} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills a
// table first, and the slot of the same name then runs once for each row. A case that uses a new
// input therefore needs a column, a value in every row and a QFETCH.
class TstQuestionRules : public QObject
{
    Q_OBJECT
private slots:
    // The rows pin which flag wins. Exam-style outranks judging: a ticked letter stays primary
    // whether right or wrong, and an unticked right letter stays plain. Otherwise a ticked letter
    // turns success or error once answered, and an unticked right letter turns success once
    // answered or while reciting.
    void badge_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("examStyle");
        QTest::addColumn<bool>("recite");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("letter");
        QTest::newRow("ticked, unanswered") << true << false << false << false << false << primary << white;
        QTest::newRow("ticked, answered, exam-style, wrong letter") << true << true << true << false << false << primary << white;
        QTest::newRow("ticked, answered, exam-style, right letter") << true << true << true << false << true << primary << white;
        QTest::newRow("ticked, answered, right letter") << true << true << false << false << true << success << white;
        QTest::newRow("ticked, answered, wrong letter") << true << true << false << false << false << error << white;
        QTest::newRow("missed right letter after answer") << false << true << false << false << true << success << white;
        QTest::newRow("recite shows right letter unanswered") << false << false << false << true << true << success << white;
        QTest::newRow("recite, wrong letter") << false << false << false << true << false << plain << ink;
        // Differs from "missed right letter after answer" in examStyle alone, so it shows that
        // this flag by itself holds the right letter back.
        QTest::newRow("exam-style never shows right letter") << false << true << true << false << true << plain << ink;
        QTest::newRow("exam-style recite shows nothing") << false << false << true << true << true << plain << ink;
        QTest::newRow("unticked, unanswered, right letter") << false << false << false << false << true << plain << ink;
        QTest::newRow("unticked, answered, wrong letter") << false << true << false << false << false << plain << ink;
    }
    void badge()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, answered);
        QFETCH(bool, examStyle);
        QFETCH(bool, recite);
        QFETCH(bool, correct);
        QFETCH(QColor, background);
        QFETCH(QColor, letter);
        // Five bools in a row are easy to swap without the compiler noticing. The order here has
        // to match both optionBadge() and the columns.
        const Badge b = optionBadge(ticked, answered, examStyle, recite, correct);
        QCOMPARE(b.background, background);
        QCOMPARE(b.letter, letter);
    }

    void ticksAndJudging()
    {
        // A new tick goes to its place in letter order, not to the end: B lands between A and D.
        // The second call passes that result back in and must give the starting list again.
        QCOMPARE(toggleLetter({"A", "D"}, "B"), QStringList({"A", "B", "D"}));
        QCOMPARE(toggleLetter({"A", "B", "D"}, "B"), QStringList({"A", "D"}));
        QCOMPARE(tooFewTicksToast(QuestionType::Multiple), QStringLiteral("至少选择两个答案"));
        QCOMPARE(tooFewTicksToast(QuestionType::Indefinite), QStringLiteral("至少选择一个答案"));
        // These minimums agree with the toasts above: two ticks for a multiple-choice question,
        // one for an indefinite one.
        QCOMPARE(minimumTicks(QuestionType::Multiple), 2);
        QCOMPARE(minimumTicks(QuestionType::Indefinite), 1);
    }

    // Each id in the fixture has its own number, so a value written under the wrong key fails
    // instead of matching by chance. The first constructor argument comes back as category_id 7
    // and the last as paper_type 2.
    void answerRecordKeysAndValues()
    {
        QuestionDetailData d(7, false, QStringLiteral("x"), 2);
        d.id = QStringLiteral("u-1");
        d.chapterId = 41;
        d.chapterName = QStringLiteral("第一章");
        d.paperId = 30;
        d.paperName = QStringLiteral("卷");
        QuestionResultData r(555, QuestionType::Multiple);
        r.checked = QStringList{"A", "C"};
        r.result = false;
        r.randMap = QMap<QString, QString>{{"A", "C"}, {"B", "A"}, {"C", "B"}};
        const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
        // The two numbers passed here are the data id (9001) and the parent id (77). The time is
        // passed in as well, which lets created_at be compared as fixed text.
        const Json j = AnswerRecords::answer(d, r, 9001, 77, now);
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The list is compared in order, and it isn't alphabetical, so the JSON type has to keep
        // keys as they were inserted. Adding, renaming or moving a key fails here.
        QCOMPARE(keys, QStringList({"uuid", "topic_id", "parent_id", "data_id", "rand_map", "result", "type", "checked",
                                    "answer", "chapter_id", "chapter_name", "paper_id", "paper_name", "category_id",
                                    "paper_type", "is_history", "is_error", "created_at"}));
        QCOMPARE(j["uuid"], "u-1");
        QCOMPARE(j["topic_id"], 555);
        QCOMPARE(j["parent_id"], 77);
        QCOMPARE(j["data_id"], 9001);
        // The judgement is stored twice as numbers, and the two are opposites: a false result
        // gives result 0 and is_error 1.
        QCOMPARE(j["result"], 0);
        QCOMPARE(j["is_error"], 1);
        QCOMPARE(j["is_history"], 1);
        QCOMPARE(j["checked"], "A,C");
        QCOMPARE(j["paper_type"], 2);
        QCOMPARE(j["chapter_id"], 41);
        QCOMPARE(j["category_id"], 7);
        // The letter map is stored as compact JSON text inside a string, not as a nested object,
        // so a reader has to parse it a second time.
        QCOMPARE(j["rand_map"], R"({"A":"C","B":"A","C":"B"})");
        QCOMPARE(j["created_at"], "2026-03-04 05:06:07");

        // The case question's own record: judged from its children (written once all are
        // answered); a restored one goes to the run its stored record belongs to.
        QuestionResultData parent(600, QuestionType::Case);
        // parent() takes no data id argument, unlike answer(). It reads the id from the result
        // itself, and 6000 comes back as data_id below.
        parent.dataId = 6000;
        // The result is optional because a child can be unanswered, which is a different state
        // from answered wrongly.
        const auto child = [](qint64 id, std::optional<bool> result) {
            QuestionResultData c(id, QuestionType::Single);
            c.result = result;
            return c;
        };
        parent.subList = {child(601, true), child(602, true)};
        // The test never sets a result on the parent. The 1 expected below comes from both
        // children being right.
        Json p = AnswerRecords::parent(d, parent, now);
        QCOMPARE(p["uuid"], "u-1");
        QCOMPARE(p["topic_id"], 600);
        QCOMPARE(p["parent_id"], 0);
        QCOMPARE(p["data_id"], 6000);
        QCOMPARE(p["result"], 1);
        QCOMPARE(p["is_error"], 0);
        QCOMPARE(p["type"], QuestionType::Case);
        // One wrong child is enough to make the whole case wrong: true and false give result 0 and
        // is_error 1.
        parent.subList[1] = child(602, false);
        // With isHistory set, uuid comes from historyUuid instead of d.id, which still holds
        // "u-1".
        parent.isHistory = true;
        parent.historyUuid = QStringLiteral("earlier-run");
        p = AnswerRecords::parent(d, parent, now);
        QCOMPARE(p["uuid"], "earlier-run");
        QCOMPARE(p["result"], 0);
        QCOMPARE(p["is_error"], 1);
    }

    void resumeKeys_data()
    {
        QTest::addColumn<int>("practiceType");
        QTest::addColumn<QStringList>("keys");
        // The 7 is the category of the question. The detail object carries 99 there, so a key
        // built from the wrong object would read "daily_99".
        QTest::newRow("daily") << 1 << QStringList{"daily_7"};
        // One question gives three entries, one for each id in chapterPath and in the same order,
        // all holding the same position.
        QTest::newRow("chapter: every chapter of the path") << 2 << QStringList{"chapter_41", "chapter_42", "chapter_43"};
        QTest::newRow("past paper") << 3 << QStringList{"zti_30"};
        QTest::newRow("special: by category and question type") << 8 << QStringList{"type_7_1"};
        QTest::newRow("top errors") << 11 << QStringList{"error_top_7"};
        QTest::newRow("high-frequency set: by set uuid") << 16 << QStringList{"quality_set-9"};
        // With an empty list expected, the loop in resumeKeys() must not run at all, so any entry
        // returned for these types fails the final comparison.
        QTest::newRow("past-paper exam keeps none") << 4 << QStringList{};
        QTest::newRow("error re-practice keeps none") << 9 << QStringList{};
        QTest::newRow("mock paper keeps none") << 17 << QStringList{};
    }
    void resumeKeys()
    {
        QFETCH(int, practiceType);
        QFETCH(QStringList, keys);
        QuestionDetailData d(99, false, QStringLiteral("x"), practiceType);
        d.id = QStringLiteral("set-9");
        QuestionListData q;
        // The id (5) and the data id (8080) differ so that the value check in the loop can tell
        // them apart.
        q.id = 5;
        q.dataId = 8080;
        q.categoryId = 7;
        q.paperId = 30;
        q.type = QuestionType::Multiple;
        q.chapterPath = {41, 42, 43};
        QStringList got;
        for (const auto &[key, value] : resumePositions(d, q)) {
            got << key;
            QCOMPARE(value, 8080); // the data id, never an index or the question id
        }
        QCOMPARE(got, keys);
    }

    void clock_data()
    {
        QTest::addColumn<int>("answerTime"); // 0: none
        QTest::addColumn<int>("usedSec");
        QTest::addColumn<QString>("text");
        QTest::newRow("no answer time: 30 minutes") << 0 << 0 << "30:00";
        // Minutes are not carried into hours: 150 * 60 = 9000 seconds reads "150:00".
        QTest::newRow("150 minutes") << 150 << 0 << "150:00";
        // 30 * 60 - 1 = 1799 seconds, which is 29 minutes and 59 seconds.
        QTest::newRow("one second used") << 30 << 1 << "29:59";
        QTest::newRow("last second") << 1 << 59 << "00:01";
        QTest::newRow("zero") << 1 << 60 << "00:00";
        // 60 - 75 would be -15 seconds; the remainder is held at 0, so the clock never shows a
        // negative time.
        QTest::newRow("past zero stays at zero") << 1 << 75 << "00:00";
    }
    void clock()
    {
        QFETCH(int, answerTime);
        QFETCH(int, usedSec);
        QFETCH(QString, text);
        QuestionDetailData d(1, true, QStringLiteral("x"), 4);
        // A row with 0 leaves the field untouched rather than storing 0, so the 30-minute fallback
        // is reached from the constructor's own state.
        if (answerTime)
            d.answerTime = answerTime;
        QCOMPARE(clockText(remainingSeconds(d, usedSec)), text);
    }

    // Expected values are compared as exact text, so attribute order, quote style and leftover
    // spaces all count, even where the HTML would mean the same.
    void html_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // The link carries the picture's address behind the quorvel-image: prefix; imageFromLink()
        // takes it off again, as imageLinks() checks.
        QTest::newRow("https picture kept, wrapped in its tap link")
            << "<p><img src=\"https://cdn.example.com/a.png\" width=\"20\"></p>"
            << "<p><a href=\"quorvel-image:https://cdn.example.com/a.png\"><img src=\"https://cdn.example.com/a.png\" width=\"20\"></a></p>";
        QTest::newRow("plain http picture dropped") << "x<img src='http://evil.example/t.gif'>y" << "xy";
        // Holds only while QUORVEL_SERVICE_URL is not set to this address. imageLinks() shows the
        // same host and port being allowed once it is.
        QTest::newRow("loopback http without the local service dropped") << "<img src=\"http://127.0.0.1:8080/a.png\">" << "";
        QTest::newRow("local file dropped") << "<img src=\"file:///etc/passwd\">" << "";
        QTest::newRow("relative picture dropped") << "<img src=\"../x.png\">" << "";
        // Unlike the relative path above, an assets/ path is rewritten to its resource address,
        // and the tap link carries the rewritten address too.
        QTest::newRow("asset picture from resources")
            << "<img src=\"assets/image/x.png\">"
            << "<a href=\"quorvel-image:qrc:/Quorvel/assets/image/x.png\"><img src=\"qrc:/Quorvel/assets/image/x.png\"></a>";
        QTest::newRow("style sheet link removed") << "<link rel=\"stylesheet\" href=\"https://x/s.css\">a" << "a";
        QTest::newRow("script removed") << "a<script>alert(1)</script>b" << "ab";
        QTest::newRow("links lose their target") << "<a href=\"https://x/\">t</a>" << "t";
        QTest::newRow("table background removed") << "<table background=\"https://x/b.png\"><tr><td>1</td></tr></table>"
                                                  << "<table style=\"border-collapse:collapse;border-color:#e8e8e8;\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr><td>1</td></tr></table>";
        // Cell lines come from the border attribute alone, whatever the table said of its own.
        QTest::newRow("table gets its cell lines")
            << "<TABLE border='0' cellspacing=\"5\" cellpadding='2' style='width:100%'><tr><td>1</td></tr></TABLE>"
            << "<TABLE style=\"border-collapse:collapse;border-color:#e8e8e8;width:100%\" border=\"1\" cellspacing=\"0\" cellpadding='2'><tr><td>1</td></tr></TABLE>";
        // Just the url(...) value becomes none; the declaration stays valid and the colour after
        // it survives.
        QTest::newRow("css url neutralised")
            << "<td style=\"background-image:url(https://x/b.png);color:red\">1</td>"
            << "<td style=\"background-image:none;color:red\">1</td>";
        QTest::newRow("style block import removed") << "<style>@import url(https://x/a.css); p{color:red}</style>"
                                                    << "<style> p{color:red}</style>";
        QTest::newRow("event handler attribute removed") << "<p onclick=\"x()\">a</p>" << "<p>a</p>";
    }
    void html()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(QuestionHtml::sanitize(html), expected);
    }

    void bracketsKeptTogether_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        const QString nb(QChar::Nbsp);
        // The monospace font makes a no-break space half an ideograph wide, so two of them stand
        // for one ideographic space without giving the line a place to break.
        const auto mono = [](const QString &spaces) {
            return "<span style=\"font-family:'Noto Sans Mono CJK SC',monospace\">" + spaces + "</span>";
        };
        const QString two = mono(nb + nb + nb + nb);
        QTest::newRow("ideographic blank") << "<p>属于（　　）。</p>" << "<p>属于（" + two + "）。</p>";
        // A blank gets at least the width of two ideographs, so this single space gives the same
        // four no-break spaces as the row above.
        QTest::newRow("blank cleaned to one space") << "<p>属于（ ）。</p>" << "<p>属于（" + two + "）。</p>";
        QTest::newRow("ascii blank") << "选 ( \t ) 项" << "选 (" + two + ") 项";
        // Three ideographic spaces give 3 * 2 = 6 no-break spaces. The ordinary space among them
        // adds no width.
        QTest::newRow("wider blank") << "（　 　　）" << "（" + mono(QString(6, QChar::Nbsp)) + "）";
        QTest::newRow("run beside text shown as one space") << "( \t x   )" << "(" + nb + "x" + nb + ")";
        // Beside text, a run is converted piece by piece: ordinary white space, the newline
        // included, becomes one no-break space and each ideographic space becomes a monospace
        // pair.
        QTest::newRow("mixed run beside text, in order") << "（ 　\n　甲）" << "（" + nb + mono(nb + nb) + nb + mono(nb + nb) + "甲）";
        QTest::newRow("text inside, spaces at both ends") << "【 注 】" << "【" + nb + "注" + nb + "】";
        QTest::newRow("ideographic spaces at both ends") << "（　甲　）" << "（" + mono(nb + nb) + "甲" + mono(nb + nb) + "）";
        QTest::newRow("space between words untouched") << "甲 乙（丙）" << "甲 乙（丙）";
        // Brackets inside a tag's attributes are left alone. Putting a span into the title value
        // would break the tag.
        QTest::newRow("attributes untouched") << "<span title='( x )'>（ ）</span>" << "<span title='( x )'>（" + two + "）</span>";
    }
    void bracketsKeptTogether()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(QuestionHtml::keepBracketsTogether(html), expected);
    }

    // A prepared stem laid out as the question view does (bold, 16 pixels, rich text) at every
    // width from narrow to wide: no line ends with an opening bracket, none starts with a closing
    // one, and each answer blank keeps the width of two ideographs (32 pixels), whether it holds
    // its ideographic spaces or the one space the bank's clean-up leaves of them, wherever the
    // lines break.
    void bracketsNeverSplitAcrossLines()
    {
        const QString stem = QStringLiteral("<p>由全国人民代表大会及其常务委员会制定的规范性文件称为（　　）。"
                                            "《建设工程质量管理条例》在法的形式上属于（ ）。</p>");
        QTextDocument doc;
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        // The size is set in pixels, not points, so two ideographs measure 2 * 16 = 32 pixels
        // whatever the screen's resolution.
        font.setPixelSize(16);
        font.setBold(true);
        doc.setDefaultFont(font);
        doc.setHtml(QuestionHtml::prepare(stem));
        const auto blank = [](QChar c) { return c.isSpace(); };
        int lines = 0;
        for (int width = 120; width <= 640; ++width) {
            doc.setTextWidth(width);
            (void)doc.size(); // lays the document out
            for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
                const QTextLayout *layout = block.layout();
                int blanks = 0;
                for (qsizetype opening = block.text().indexOf(u'（'); opening >= 0; opening = block.text().indexOf(u'（', opening + 1)) {
                    const qsizetype closing = block.text().indexOf(u'）', opening);
                    // A missing bracket gives -1 and stops the test here, before the position is
                    // used to look up a line.
                    QVERIFY(closing > opening);
                    const QTextLine line = layout->lineForTextPosition(int(opening));
                    QCOMPARE(layout->lineForTextPosition(int(closing)).lineNumber(), line.lineNumber());
                    // Measured from just after the opening bracket to just before the closing one,
                    // so the brackets' own widths don't count. Both positions must be on one line
                    // for this to mean anything, which the check above ensures.
                    const qreal gap = line.cursorToX(int(closing)) - line.cursorToX(int(opening + 1));
                    QVERIFY2(qAbs(gap - 32) <= 1, qPrintable(QStringLiteral("blank %1 px wide at %2").arg(gap).arg(width)));
                    ++blanks;
                }
                // Without this count, a stem whose brackets were lost in preparation would pass,
                // since the loop above would check nothing.
                QCOMPARE(blanks, 2);
                for (int i = 0; i < layout->lineCount(); ++i) {
                    QString line = block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
                    // White space at the line's edges is dropped first, so an opening bracket
                    // followed by a space at the end of a line is still caught.
                    while (!line.isEmpty() && blank(line.back()))
                        line.chop(1);
                    while (!line.isEmpty() && blank(line.front()))
                        line.remove(0, 1);
                    QVERIFY2(!line.endsWith(u'（') && !line.startsWith(u'）'),
                             qPrintable(QStringLiteral("at %1: \"%2\"").arg(width).arg(line)));
                    ++lines;
                }
            }
        }
        // Widths 120 to 640 make 521 layouts, so a total of 520 or less means that some width
        // produced no line.
        QVERIFY(lines > 520); // laid out, over several lines at the narrow widths
    }

    // Pictures wider than the column get the column's width, their height scaled with it.
    void fittedPictures_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits: unchanged") << "<img src=\"a\" width=\"300\" height=\"100\">"
                                         << "<img src=\"a\" width=\"300\" height=\"100\">";
        // 800 is brought down to 400 and the height follows: 300 * 400 / 800 = 150. The second
        // picture, at 100, is left as it was.
        QTest::newRow("wider: scaled")
            << "<p><a href=\"l\"><img width=\"800\" height='300' src=\"a\"></a>t</p><img src=\"b\" width=\"100\">"
            << "<p><a href=\"l\"><img width=\"400\" height=\"150\" src=\"a\"></a>t</p><img src=\"b\" width=\"100\">";
        // No height is made up when the picture has none; the scaled width is written as the first
        // attribute.
        QTest::newRow("wider, no height") << "<IMG src=\"a\" width=\"1000\">" << "<IMG width=\"400\" src=\"a\">";
        // A percentage is not read as pixels, so 90% is neither compared with the column nor
        // rewritten.
        QTest::newRow("no or other width: unchanged") << "<img src=\"a\"><img src=\"b\" width=\"90%\">"
                                                     << "<img src=\"a\"><img src=\"b\" width=\"90%\">";
    }
    void fittedPictures()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        // The column width is cut to whole pixels: 400.7 gives 400, since 401 would be wider than
        // the column.
        QCOMPARE(QuestionHtml::fitPictures(html, 400.7), expected);
        // A width of 0 returns the HTML unchanged, instead of shrinking pictures to nothing.
        QCOMPARE(QuestionHtml::fitPictures(html, 0), html);
    }

    void imageLinks()
    {
        QCOMPARE(QuestionHtml::imageFromLink("quorvel-image:https://cdn.example.com/a.png"),
                 QStringLiteral("https://cdn.example.com/a.png"));
        // The prefix alone is not enough. The address behind it has to be an allowed picture as
        // well, or the result is empty.
        QCOMPARE(QuestionHtml::imageFromLink("quorvel-image:http://evil.example/a.png"), QString());
        QCOMPARE(QuestionHtml::imageFromLink("https://cdn.example.com/a.png"), QString());

        // Plain http to the loopback stand-in only while the service itself points there.
        const QUrl local("http://127.0.0.1:8080/pic.png");
        // Asked before the variable is set and again after it. The answer has to change within one
        // process, so the setting can't be read once and kept.
        QVERIFY(!QuestionHtml::isAllowedImage(local));
        qputenv("QUORVEL_SERVICE_URL", "http://127.0.0.1:8080");
        QVERIFY(QuestionHtml::isAllowedImage(local));
        QVERIFY(!QuestionHtml::isAllowedImage(QUrl("http://192.0.2.1/pic.png")));
        // The environment belongs to the whole process, so the variable is removed again before
        // the later slots run.
        qunsetenv("QUORVEL_SERVICE_URL");
    }

    // The engine's own network loads (pictures of rich text included) are refused unless allowed.
    void networkGuard()
    {
        QQmlEngine engine;
        // The guard goes in before the manager is first asked for, because the engine creates its
        // manager on first use and then keeps it.
        QuestionHtml::installNetworkGuard(&engine);
        QNetworkAccessManager *nam = engine.networkAccessManager();
        // The caller owns a reply from get(). Declared after the engine, it is destroyed first,
        // while the engine's manager still exists.
        std::unique_ptr<QNetworkReply> refused(nam->get(QNetworkRequest(QUrl("http://192.0.2.1/t.gif"))));
        // A reply may finish only once the event loop runs; this macro keeps the loop going while
        // it waits.
        QTRY_VERIFY(refused->isFinished());
        // The exact error matters: an unreachable host would also fail, but with a different code,
        // so this one shows that the request was refused.
        QCOMPARE(refused->error(), QNetworkReply::ProtocolUnknownError);
        std::unique_ptr<QNetworkReply> local(nam->get(QNetworkRequest(QUrl("file:///etc/hostname"))));
        QTRY_VERIFY(local->isFinished());
        QCOMPARE(local->error(), QNetworkReply::ProtocolUnknownError);
    }

    void optionTexts_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rich");
        // The first decoding turns &amp;lt; into &lt; and the second turns that into <. The
        // no-break space at the end is trimmed away.
        QTest::newRow("plain, entities decoded twice") << "<p>A&amp;lt;B&nbsp;</p>" << "A<B" << false;
        QTest::newRow("line breaks removed") << "一<br/>二" << "一二" << false;
        // A table can't be shown as plain text, so it keeps its markup, gets the same attributes
        // as in html_data() and is flagged rich.
        QTest::newRow("table stays HTML, with cell lines") << "<table><tr><td>1</td></tr></table>"
                                                         << "<table style=\"border-collapse:collapse;border-color:#e8e8e8;\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr><td>1</td></tr></table>" << true;
    }
    void optionTexts()
    {
        QFETCH(QString, content);
        QFETCH(QString, text);
        QFETCH(bool, rich);
        const auto t = QuestionHtml::optionText(content);
        QCOMPARE(t.text, text);
        QCOMPARE(t.rich, rich);
    }
};

// The generated main() creates a GUI application, which the font and text layout tests need; a
// main without one would not do.
QTEST_MAIN(TstQuestionRules)
#include "tst_question_rules.moc"
