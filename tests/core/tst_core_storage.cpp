#include "core/preferences.h"
#include "core/sqlite.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

class TestCoreStorage : public QObject
{
    Q_OBJECT
private slots:
    void preferencesRoundTripAndTypes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        {
            Preferences p(path);
            QVERIFY(!p.contains("apiToken"));
            p.setString("apiToken", "t-1");
            p.setInt("n", 42);
            p.setBool("b", false);
            p.setStringList("l", {"a", "{\"x\":1}"});
        }
        Preferences p(path);
        QCOMPARE(p.getString("apiToken").value(), QString("t-1"));
        QCOMPARE(p.getInt("n").value(), 42);
        QCOMPARE(p.getBool("b").value(), false);
        QCOMPARE(p.getStringList("l").value(), QStringList({"a", "{\"x\":1}"}));
        // A key read as another type is missing, not a converted value.
        QVERIFY(!p.getInt("apiToken").has_value());
        QVERIFY(p.remove("apiToken"));
        QVERIFY(!Preferences(path).contains("apiToken"));
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }

    // A save that fails half-way (here: the file-size limit of a child process) leaves the old
    // file as it was, loading with every value; a write handed to the writer fails the same way
    // and says so when flushed.
    void aSaveThatFailsHalfWayLeavesTheOldFile_data()
    {
        QTest::addColumn<bool>("later");
        QTest::newRow("waiting write") << false;
        QTest::newRow("later write") << true;
    }
    void aSaveThatFailsHalfWayLeavesTheOldFile()
    {
        QFETCH(bool, later);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        {
            Preferences p(path);
            QVERIFY(p.setString("apiToken", "tok-1"));
            QVERIFY(p.setInt("examId", 7));
        }
        const QByteArray before = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEL_PREFS_CHILD", path);
        if (later)
            env.insert("QUORVEL_PREFS_CHILD_LATER", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("saved false"));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        Preferences p(path);
        QCOMPARE(p.getString("apiToken").value_or(QString()), QString("tok-1"));
        QCOMPARE(p.getInt("examId").value_or(0), 7);
        QVERIFY(!p.contains("big"));
    }

    // A write handed to the writer reads back at once and reaches the file in its turn: before
    // a write made after it, after one made before it, and by the time the store is gone.
    void laterWritesReachTheFileInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        {
            Preferences p(path);
            QVERIFY(p.setStringList("l", {"first"}));
            p.setStringListLater("l", {"second"});
            QCOMPARE(p.getStringList("l").value(), QStringList({"second"}));
            QVERIFY(p.flush());
            QCOMPARE(Preferences(path).getStringList("l").value(), QStringList({"second"}));

            // Many later writes, then one that waits: the file ends with the last of each key.
            for (int i = 0; i < 20; ++i)
                p.setStringListLater("l", {QString::number(i)});
            QVERIFY(p.setInt("n", 3));
            Preferences read(path);
            QCOMPARE(read.getStringList("l").value(), QStringList({"19"}));
            QCOMPARE(read.getInt("n").value(), 3);

            p.setStringListLater("m", {"gone with the store"});
        }
        QCOMPARE(Preferences(path).getStringList("m").value(), QStringList({"gone with the store"}));
    }

    void damagedPreferencesStartFromDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"apiToken\": {\"t\": \"s\", \"v\": \"tr");
        f.close();
        Preferences p(path);
        QVERIFY(p.keys().isEmpty());
        QVERIFY(p.setInt("x", 1));
        QCOMPARE(Preferences(path).getInt("x").value(), 1);
    }

    void sqliteStatementsAndTransactions()
    {
        QVERIFY(SqliteDatabase::selfCheck());
        QTemporaryDir dir;
        SqliteDatabase db(dir.filePath("t.db"));
        db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, v REAL)");
        {
            SqliteTransaction tx(db);
            auto st = db.prepare("INSERT INTO t(name, v) VALUES(?, ?)");
            st.bind(1, QString("选择题")).bind(2, 1.5).run();
            // rolled back: no commit
        }
        QCOMPARE(db.scalar("SELECT count(*) FROM t")->toInt(), 0);
        {
            SqliteTransaction tx(db);
            db.prepare("INSERT INTO t(name, v) VALUES(?, ?)").bind(1, QString("选择题")).bind(2, QVariant()).run();
            tx.commit();
        }
        auto st = db.prepare("SELECT name, v FROM t");
        QVERIFY(st.step());
        QCOMPARE(st.text(0), QString("选择题"));
        QVERIFY(st.isNull(1));
        QVERIFY_THROWS_EXCEPTION(SqliteError, db.exec("SELECT * FROM missing"));
        QVERIFY(db.hasTable("t"));
        QCOMPARE(db.columns("t"), QStringList({"id", "name", "v"}));
    }
};

// The child of aSaveThatFailsHalfWayLeavesTheOldFile: saves a value far larger than the file
// size it may write.
static int saveUnderAFileSizeLimit(const QString &path)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of killing the process
    rlimit limit{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
    Preferences p(path);
    QString big;
    for (int i = 0; i < 64 * 1024; ++i)
        big += QChar(0x4e00 + (i * 7919) % 20000); // nothing a compression could shrink much
    bool saved = false;
    if (qEnvironmentVariableIsSet("QUORVEL_PREFS_CHILD_LATER")) {
        p.setStringListLater("big", {big});
        saved = p.flush();
    } else {
        saved = p.setString("big", big);
    }
    std::printf("saved %s\n", saved ? "true" : "false");
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("QUORVEL_PREFS_CHILD"))
        return saveUnderAFileSizeLimit(qEnvironmentVariable("QUORVEL_PREFS_CHILD"));
    QCoreApplication app(argc, argv);
    TestCoreStorage t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_core_storage.moc"
