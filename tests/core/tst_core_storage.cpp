#include "core/preferences.h"
#include "core/sqlite.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

QTEST_GUILESS_MAIN(TestCoreStorage)
#include "tst_core_storage.moc"
