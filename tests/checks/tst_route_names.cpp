// Every route name is written once, in core/nav/route_names.h; the route table, the pages and
// the views that reload on return use its constants. The table of snippets proves the scanner
// finds a name in code, misspelt or not, and lets comments and other paths pass.
#include "core/nav/navigator.h"
#include "route_literals.h"

#include <QFile>
#include <QtTest>

namespace {

QString sourceDir() { return qEnvironmentVariable("QUORVEL_SOURCE_DIR"); }

QSet<QString> treeNames()
{
    QFile f(sourceDir() + QStringLiteral("/src/core/nav/route_names.h"));
    return f.open(QIODevice::ReadOnly) ? RouteLiterals::definedNames(QString::fromUtf8(f.readAll())) : QSet<QString>();
}

} // namespace

class TstRouteNames : public QObject
{
    Q_OBJECT
private slots:
    // The scanner reads the definition's names as the route table has them.
    void definitionNamesTheRouteTable()
    {
        QSet<QString> table;
        for (const RouteEntry &e : Navigator::routes())
            table.insert(e.name);
        QCOMPARE(treeNames(), table);
    }

    void scanner_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // "line:literal"
        QTest::newRow("name in code") << "go();\npush(QStringLiteral(\"/top_error_page\"));"
                                      << QStringList{"2:/top_error_page"};
        QTest::newRow("misspelt name") << "push(\"/top_eror_page\");" << QStringList{"1:/top_eror_page"};
        QTest::newRow("misspelt ending") << "push(\"/chapter_pge\");" << QStringList{"1:/chapter_pge"};
        QTest::newRow("QML single quotes") << "onClicked: nav.push('/zti_page')" << QStringList{"1:/zti_page"};
        QTest::newRow("line comment") << "// Route \"/zti_page\": the past papers\nx();" << QStringList();
        QTest::newRow("block comment") << "/* \"/zti_page\"\n \"/error_page\" */ f(\"/secret_page\");"
                                       << QStringList{"2:/secret_page"};
        QTest::newRow("URL before it is no comment") << "get(\"http://h/x\"); push(\"/error_page\");"
                                                     << QStringList{"1:/error_page"};
        QTest::newRow("escaped quote inside a literal") << "s(\"a\\\"b\"); push(\"/collect_page\");"
                                                        << QStringList{"1:/collect_page"};
        QTest::newRow("other paths and the root") << "p(\"/data\"); q(\"/\"); r(\"/chapter_page/x\");" << QStringList();
    }
    void scanner()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const auto &f : RouteLiterals::scan(QStringLiteral("x.cpp"), text, treeNames()))
            got << QStringLiteral("%1:%2").arg(f.line).arg(f.literal);
        QCOMPARE(got, expected);
    }

    void noRouteNameOutsideItsDefinition()
    {
        QVERIFY(!sourceDir().isEmpty());
        QStringList lines;
        for (const auto &f : RouteLiterals::scanTree(sourceDir()))
            lines << f.toString();
        QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("route names written outside core/nav/route_names.h "
                                                            "(use RouteNames):\n")
                                             + lines.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TstRouteNames)
#include "tst_route_names.moc"
