// No statement in src/ starts a coroutine and drops its task: a start nobody awaits goes
// through Unawaited::start, which logs and shows the failure. The sample files prove the
// scanner finds the shapes a dropped start takes and lets the allowed ones pass.
#include "dropped_tasks.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("QUORVEL_SOURCE_DIR");
}

QString samplesDir()
{
    return sourceDir() + QStringLiteral("/tests/checks/dropped_task_samples");
}

QString lines(const QList<DroppedTasks::Finding> &found)
{
    QStringList out;
    for (const auto &f : found)
        out << f.toString();
    return out.join(u'\n');
}

} // namespace

class TstDroppedTasks : public QObject
{
    Q_OBJECT
private slots:
    void samples_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("dropped shapes are found") << QStringLiteral("dropped.cpp");
        QTest::newRow("kept tasks and look-alike calls pass") << QStringLiteral("allowed.cpp");
        QTest::newRow("declarations are no starts") << QStringLiteral("samples.h");
    }
    // The lines a sample marks "// dropped" are exactly the lines reported in it.
    void samples()
    {
        QFETCH(QString, file);
        QList<int> expected;
        QFile f(samplesDir() + u'/' + file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QStringList text = QString::fromUtf8(f.readAll()).split(u'\n');
        for (int i = 0; i < text.size(); ++i)
            if (text.at(i).trimmed().endsWith(QLatin1String("// dropped")))
                expected << i + 1;

        QList<int> reported;
        QList<DroppedTasks::Finding> inFile;
        for (const auto &finding : DroppedTasks::Scanner::scanTree(samplesDir()))
            if (finding.file == file) {
                reported << finding.line;
                inFile << finding;
            }
        QVERIFY2(reported == expected, qPrintable(lines(inFile)));
        if (file == QLatin1String("dropped.cpp"))
            QVERIFY(!expected.isEmpty());
    }

    void blankingKeepsLines()
    {
        const QString text = QStringLiteral("a(); // b();\n\"c();\" /* d();\n*/ e('\\'');\n#define F() \\\n  f();\ng();");
        const QString blank = DroppedTasks::Scanner::blanked(text);
        QCOMPARE(blank.size(), text.size());
        QCOMPARE(blank.split(u'\n').size(), text.split(u'\n').size());
        QCOMPARE(blank.simplified(), QStringLiteral("a(); \" \" e(' '); g();"));
    }

    void sourcesDropNoTask()
    {
        const QString src = sourceDir() + QStringLiteral("/src");
        QVERIFY2(QDir(src).exists(), qPrintable(src));
        const auto found = DroppedTasks::Scanner::scanTree(src);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("tasks started and dropped; start them through "
                                                            "Unawaited::start:\n")
                                             + lines(found)));
    }
};

QTEST_GUILESS_MAIN(TstDroppedTasks)
#include "tst_dropped_tasks.moc"
