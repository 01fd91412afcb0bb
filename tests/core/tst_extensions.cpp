// Display extensions: score text, question HTML clean-up, corner radius.
#include "core/util/extensions.h"

#include <QtTest>

class TstExtensions : public QObject
{
    Q_OBJECT
private slots:
    void gz_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("one decimal") << 12.5 << "12.5";
        QTest::newRow("two decimals") << 12.25 << "12.25";
        QTest::newRow("rounded down") << 0.333 << "0.33";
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
        const QString b = QStringLiteral("<td style='border:1px solid #e8e8e8;'>");
        QTest::newRow("nbsp removed without a space") << "a&nbsp;b" << "ab";
        QTest::newRow("NBSP other case kept") << "a&NBSP;b" << "a&NBSP;b";
        QTest::newRow("cell with class and bold") << "<td class=\"x\"><b>1</b></td>" << b + "1</td>";
        QTest::newRow("multi-line cell untouched") << "<td>a\nb</td>" << "<td>a\nb</td>";
        QTest::newRow("two identical cells") << "<tr><td>1</td><td>1</td></tr>"
                                             << "<tr>" + b + "1</td>" + b + "1</td></tr>";
        QTest::newRow("outside cells unchanged") << "<p class='q'>x<td>y</td></p>" << "<p class='q'>x" + b + "y</td></p>";
        QTest::newRow("escaped markup stays text") << "<td>&lt;b&gt;x&lt;/b&gt;</td>" << b + "x</td>";
        QTest::newRow("less-than stays text") << "<td>a &lt; b</td>" << b + "a &lt; b</td>";
        QTest::newRow("not a td tag") << "<tdx>1</tdx>" << "<tdx>1</tdx>";
        QTest::newRow("entities decoded") << "<td>&#21333;&amp;</td>" << b + QString::fromUtf8("单") + "&amp;</td>";
        QTest::newRow("empty") << "" << "";
    }
    void polyfill()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(HtmlExtension::polyfillHtml(in), out);
    }

    void longHtmlDoesNotOverflow()
    {
        QString cells;
        for (int i = 0; i < 20000; ++i)
            cells += QStringLiteral("<td class='c'>%1</td>").arg(i);
        QString html = "<table><tr>" + cells + "</tr></table>" + QString(200000, QLatin1Char('x'));
        QString out = HtmlExtension::polyfillHtml(html);
        QVERIFY(out.contains(QStringLiteral("<td style='border:1px solid #e8e8e8;'>19999</td>")));
        QVERIFY(!out.contains(QStringLiteral("class='c'")));
    }

    void radius() { QCOMPARE(IntExtension::radius(8), (BorderRadius{8, 8, 8, 8})); }
};

QTEST_GUILESS_MAIN(TstExtensions)
#include "tst_extensions.moc"
