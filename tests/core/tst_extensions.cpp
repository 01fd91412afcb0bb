// Display extensions: score text, question HTML clean-up, corner radius.
#include "core/util/extensions.h"
#include "core/util/ratio.h"

#include <QtTest>

// Checks small value helpers against fixed expectations: integer shares with a chosen rounding,
// score text, the clean-up of table cells in question HTML, and corner radii. Most checks are
// driven by tables: Qt Test calls a slot ending in _data first, then runs the slot of the same
// name once per row, which fetches its columns by name. A column's name and type must therefore
// agree between the two slots. The slots share no state, so rows and slots can be added or
// reordered freely.
class TstExtensions : public QObject
{
    Q_OBJECT
private slots:
    void ratio_data()
    {
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<qint64>("scale");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("expected");
        // The mode travels through the table as an int and ratio() casts it back to the enum.
        const int n = int(Ratio::Rounding::Nearest), up = int(Ratio::Rounding::Up), down = int(Ratio::Rounding::Down);
        // In floating point 0.55 * 100 lands just above 55 and a ceiling would give 56; the next
        // row is the mirror case, where 0.29 * 100 lands just below 29 and a floor would give 28.
        QTest::newRow("55 % of 100, ceiling") << qint64(55) << qint64(100) << qint64(100) << up << qint64(55);
        QTest::newRow("29 of 100, floor") << qint64(29) << qint64(100) << qint64(100) << down << qint64(29);
        // 23 * 100 / 40 is 57.5, so this row fixes that an exact half goes up.
        QTest::newRow("23 of 40 rounds to 58") << qint64(23) << qint64(40) << qint64(100) << n << qint64(58);
        QTest::newRow("2 of 3 rounds to 67") << qint64(2) << qint64(3) << qint64(100) << n << qint64(67);
        QTest::newRow("1 of 3 rounds to 33") << qint64(1) << qint64(3) << qint64(100) << n << qint64(33);
        // A whole of zero gives 0 instead of a division by zero.
        QTest::newRow("zero denominator") << qint64(5) << qint64(0) << qint64(100) << n << qint64(0);
        QTest::newRow("ceil of a share") << qint64(7) << qint64(3) << qint64(1) << up << qint64(3);
        QTest::newRow("basis points 1 of 3") << qint64(1) << qint64(3) << qint64(10000) << n << qint64(3333);
    }
    void ratio()
    {
        QFETCH(qint64, part);
        QFETCH(qint64, whole);
        QFETCH(qint64, scale);
        QFETCH(int, mode);
        QFETCH(qint64, expected);
        QCOMPARE(Ratio::share(part, whole, scale, Ratio::Rounding(mode)), expected);
    }

    void gz_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("one decimal") << 12.5 << "12.5";
        QTest::newRow("two decimals") << 12.25 << "12.25";
        QTest::newRow("rounded down") << 0.333 << "0.33";
        // Rounding to two decimals comes first (8.00), then the zeros and the point go. In the
        // next row the zeros stand before the point, so they stay.
        QTest::newRow("rounded up to whole") << 7.999 << "8";
        QTest::newRow("hundred keeps its zeros") << 100.0 << "100";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("ten point five") << 10.5 << "10.5";
    }
    void gz()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(DoubleExtension::gz(x), text);
    }

    void polyfill_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The opening tag expected of a rewritten cell without spans; whatever other attributes it
        // had are gone.
        const QString b = QStringLiteral("<td style='border:1px solid #e8e8e8;'>");
        QTest::newRow("nbsp removed without a space") << "a&nbsp;b" << "ab";
        QTest::newRow("NBSP other case kept") << "a&NBSP;b" << "a&NBSP;b";
        QTest::newRow("cell with class and bold") << "<td class=\"x\"><b>1</b></td>" << b + "1</td>";
        // A line break inside the cell keeps it from being rewritten at all, its opening tag
        // included.
        QTest::newRow("multi-line cell untouched") << "<td>a\nb</td>" << "<td>a\nb</td>";
        QTest::newRow("two identical cells") << "<tr><td>1</td><td>1</td></tr>"
                                             << "<tr>" + b + "1</td>" + b + "1</td></tr>";
        QTest::newRow("outside cells unchanged") << "<p class='q'>x<td>y</td></p>" << "<p class='q'>x" + b + "y</td></p>";
        QTest::newRow("escaped markup stays text") << "<td>&lt;b&gt;x&lt;/b&gt;</td>" << b + "x</td>";
        // A less-than that opens no tag survives and is escaped again on the way out, while the
        // entities in the row above spell whole tags and vanish.
        QTest::newRow("less-than stays text") << "<td>a &lt; b</td>" << b + "a &lt; b</td>";
        QTest::newRow("not a td tag") << "<tdx>1</tdx>" << "<tdx>1</tdx>";
        QTest::newRow("entities decoded") << "<td>&#21333;&amp;</td>" << b + QString::fromUtf8("单") + "&amp;</td>";
        QTest::newRow("empty") << "" << "";
        // A merged cell keeps its span, or the cells after it land in the wrong column.
        QTest::newRow("rowspan kept")
            << "<tr><td rowspan=\"2\" class=\"c\">&gt;8</td><td>100</td></tr><tr><td>&ge;100</td></tr>"
            << "<tr><td style='border:1px solid #e8e8e8;' rowspan='2'>&gt;8</td>" + b + "100</td></tr><tr>" + b +
                   QString::fromUtf8("≥100</td></tr>");
        QTest::newRow("colspan kept, quotes and case as written")
            << "<td COLSPAN='3'>a</td><td colspan=2 >b</td>"
            << "<td style='border:1px solid #e8e8e8;' colspan='3'>a</td>"
               "<td style='border:1px solid #e8e8e8;' colspan='2'>b</td>";
        // The spaces around the 2 are trimmed, and rowspan comes out first although colspan was
        // written first.
        QTest::newRow("both spans, in a fixed order")
            << "<td colspan=\" 2 \" rowspan=\"3\">x</td>"
            << "<td style='border:1px solid #e8e8e8;' rowspan='3' colspan='2'>x</td>";
        QTest::newRow("first of two alike spans counts")
            << "<td rowspan=\"2\" rowspan=\"5\">x</td>" << "<td style='border:1px solid #e8e8e8;' rowspan='2'>x</td>";
        // 0 is below the range, 2x is not a number, and data-rowspan is another attribute that
        // merely ends in the same word.
        QTest::newRow("unusable spans dropped")
            << "<td rowspan=\"0\" colspan=\"2x\" data-rowspan=\"4\">x</td>" << b + "x</td>";
        QTest::newRow("spans from 1 to 1000 only: 1000 kept, 1001 dropped")
            << "<td rowspan=\"1000\" colspan=\"1001\">x</td>" << "<td style='border:1px solid #e8e8e8;' rowspan='1000'>x</td>";
        QTest::newRow("spans from 1 to 1000 only: 9999 and 10000 dropped")
            << "<td rowspan='9999' colspan=10000>x</td>" << b + "x</td>";
        QTest::newRow("span in a markup value stays text")
            << "<td colspan=\"2\" title=\"a\">&lt;td rowspan=9&gt;</td>"
            << "<td style='border:1px solid #e8e8e8;' colspan='2'></td>";
    }
    void polyfill()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(HtmlExtension::polyfillHtml(in), out);
    }

    // Many short cells followed by one long run without tags, so that both the number of matches
    // and the length of a single stretch of text are put under load.
    void longHtmlDoesNotOverflow()
    {
        QString cells;
        for (int i = 0; i < 20000; ++i)
            cells += QStringLiteral("<td class='c'>%1</td>").arg(i);
        QString html = "<table><tr>" + cells + "</tr></table>" + QString(200000, QLatin1Char('x'));
        QString out = HtmlExtension::polyfillHtml(html);
        // The last cell is the one looked for: finding it rewritten shows that the work went on to
        // the end of the row.
        QVERIFY(out.contains(QStringLiteral("<td style='border:1px solid #e8e8e8;'>19999</td>")));
        QVERIFY(!out.contains(QStringLiteral("class='c'")));
    }

    void radius() { QCOMPARE(IntExtension::radius(8), (BorderRadius{8, 8, 8, 8})); }
};

QTEST_GUILESS_MAIN(TstExtensions)
#include "tst_extensions.moc"
