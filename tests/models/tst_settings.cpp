// The practice settings: defaults with empty preferences, the stored texts and their key order,
// unreadable stored texts falling back to defaults, and the chapter settings' order.
#include "core/models/model_parse.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test drives the one SettingProvider instance against a preference store in a temporary
// directory. The provider outlives the single test, so a test that uses it calls initInstance(),
// which loads the settings again from the stored texts. Data goes one of two ways: a raw text is
// put into the preferences and its loaded form checked, or a setting is saved through the provider
// and the stored text or a second load compared. chapterSettingParsing() leaves the provider out
// and calls ChapterSetting directly.
class TstSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    Preferences &prefs() { return Preferences::shared(); }

private slots:
    // Qt Test calls this before every test function and again before each data row, so each starts
    // with an empty store. removeRecursively() deletes the directory itself, not just its content,
    // while m_dir goes on returning the same path for setRoot().
    void init()
    {
        Preferences::resetShared();
        QDir(m_dir.path()).removeRecursively();
        AppPaths::setRoot(m_dir.path());
    }

    void defaultsWithEmptyPreferences()
    {
        SettingProvider &p = SettingProvider::instance();
        p.initInstance();
        QCOMPARE(p.dailySetting(), DailySetting{});
        QCOMPARE(SettingProvider::dailyText(p.dailySetting()),
                 QStringLiteral(R"({"number":10,"pushAt":"20:00","calendarEnable":false,"getType":1})"));
        QVERIFY(p.chapterSettingMap().empty());
        QCOMPARE(SettingProvider::appText(p.appSetting()),
                 QStringLiteral(R"({"errorHaptic":false,"errorNext":false,"successRemove":false,"successRemoveNum":1,)"
                                R"("successNext":true,"fontScale":1,"questionTheme":"light"})"));
        // Reading writes nothing; neither does asking for a category's default.
        ChapterSetting c = p.getChapterSetting(12);
        QCOMPARE(c, ChapterSetting{});
        QVERIFY(prefs().keys().isEmpty());
    }

    // Two sets of defaults are at work, and successNext tells them apart. A readable map that
    // lacks the key gives false, as with {}, whereas a text that cannot be used at all gives the
    // built-in object, where it is true.
    void storedAppText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("empty map: stored-text defaults")
            << "{}"
            << R"({"errorHaptic":false,"errorNext":false,"successRemove":false,"successRemoveNum":1,"successNext":false,"fontScale":1,"questionTheme":"light"})";
        QTest::newRow("dark kept")
            << R"({"successRemove":true,"successRemoveNum":3,"questionTheme":"dark"})"
            << R"({"errorHaptic":false,"errorNext":false,"successRemove":true,"successRemoveNum":3,"successNext":false,"fontScale":1,"questionTheme":"dark"})";
        // Just the theme falls back here: the match is case-sensitive, and successNext from the
        // same text is kept.
        QTest::newRow("capitalised theme is light")
            << R"({"questionTheme":"Dark","successNext":true})"
            << R"({"errorHaptic":false,"errorNext":false,"successRemove":false,"successRemoveNum":1,"successNext":true,"fontScale":1,"questionTheme":"light"})";
        // One value of the wrong type discards the whole text: successNext comes out true, not the
        // false that a missing key gives.
        QTest::newRow("wrong type: the built-in default")
            << R"({"errorNext":"yes"})"
            << R"({"errorHaptic":false,"errorNext":false,"successRemove":false,"successRemoveNum":1,"successNext":true,"fontScale":1,"questionTheme":"light"})";
        QTest::newRow("no JSON: the built-in default")
            << "{errorNext"
            << R"({"errorHaptic":false,"errorNext":false,"successRemove":false,"successRemoveNum":1,"successNext":true,"fontScale":1,"questionTheme":"light"})";
    }
    // Saving straight after loading makes the loaded object visible as text, with all seven keys
    // in their fixed order whatever the stored text held.
    void storedAppText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, readBack);
        prefs().setString(QStringLiteral("app_setting"), stored);
        SettingProvider &p = SettingProvider::instance();
        p.initInstance();
        p.saveAppSetting();
        QCOMPARE(prefs().getString(QStringLiteral("app_setting")).value_or(QString()), readBack);
    }

    void saveAppSettingReplacesTheObject()
    {
        SettingProvider &p = SettingProvider::instance();
        p.initInstance();
        AppSetting *before = &p.appSetting();
        p.appSetting().successRemove = true;
        p.saveAppSetting();
        QVERIFY(p.appSetting().successRemove);
        QCOMPARE(&p.appSetting(), before); // same slot, fresh value read back from the text
        p.initInstance();
        QVERIFY(p.appSetting().successRemove);
    }

    void dailySettingRoundTripAndFallback()
    {
        SettingProvider &p = SettingProvider::instance();
        p.initInstance();
        DailySetting copy = p.dailySetting().clone();
        copy.number = 30;
        copy.getType = 2;
        QCOMPARE(p.dailySetting().number, 10); // the copy is independent
        p.saveDailySetting(copy);
        QCOMPARE(prefs().getString(QStringLiteral("daily_setting")).value_or(QString()),
                 QStringLiteral(R"({"number":30,"pushAt":"20:00","calendarEnable":false,"getType":2})"));
        p.initInstance();
        QCOMPARE(p.dailySetting(), copy);

        prefs().setString(QStringLiteral("daily_setting"), QStringLiteral(R"({"number":30})")); // keys missing
        p.initInstance();
        // The stored 30 is dropped too, giving number 10 again: a daily setting is read whole or
        // not at all, while an app setting fills in missing keys.
        QCOMPARE(p.dailySetting(), DailySetting{});
    }

    // Chapter 12 is saved, then 5, then 12 again. The last save replaces the value of 12, [0,1]
    // becoming [3], but keeps its place ahead of 5, in the text and after a reload; sorting by
    // number would turn them round.
    void chapterSettingsKeepFirstSaveOrder()
    {
        SettingProvider &p = SettingProvider::instance();
        p.initInstance();
        ChapterSetting a;
        a.typeList = {0, 1};
        ChapterSetting b;
        b.topicSort = true;
        b.getType = 2;
        p.saveChapterSetting(12, a);
        p.saveChapterSetting(5, b);
        a.typeList = {3};
        p.saveChapterSetting(12, a);
        QCOMPARE(prefs().getString(QStringLiteral("chapter_setting")).value_or(QString()),
                 QStringLiteral(R"({"12":{"topicSort":false,"getType":1,"typeList":[3]},"5":{"topicSort":true,"getType":2,"typeList":[]}})"));
        p.initInstance();
        QCOMPARE(p.chapterSettingMap().size(), size_t(2));
        QCOMPARE(p.chapterSettingMap()[0].first, 12);
        QCOMPARE(p.getChapterSetting(5), b);
        QCOMPARE(p.getChapterSetting(12).typeList, QList<int>{3});
    }

    // A bad entry is dropped by itself, without losing the others: x is no chapter number and 7
    // lacks topicSort, so just 8 is left.
    void unreadableChapterEntriesAreSkipped()
    {
        prefs().setString(QStringLiteral("chapter_setting"),
                          QStringLiteral(R"({"x":{"topicSort":false,"getType":1},"7":{"getType":1},"8":{"topicSort":true,"getType":2,"typeList":["1",3]}})"));
        SettingProvider &p = SettingProvider::instance();
        p.initInstance();
        QCOMPARE(p.chapterSettingMap().size(), size_t(1));
        // The text "1" is read as the integer 1. The parentheses keep the comma in the braces from
        // splitting the macro's arguments.
        QCOMPARE(p.getChapterSetting(8).typeList, (QList<int>{1, 3}));
        prefs().setString(QStringLiteral("chapter_setting"), QStringLiteral("[1,2]"));
        p.initInstance();
        // An array is valid JSON but no map of chapters. Entry 8 of the earlier load is gone too,
        // so a load replaces the map instead of adding to it.
        QVERIFY(p.chapterSettingMap().empty());
    }

    // topicSort and getType are required, and typeList may be left out. Rows that must fail carry
    // an empty list that is not compared.
    void chapterSettingParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QList<int>>("types");
        QTest::newRow("no type list") << R"({"topicSort":true,"getType":2})" << false << QList<int>{};
        QTest::newRow("text and integer") << R"({"topicSort":false,"getType":1,"typeList":["1",3]})" << false << QList<int>{1, 3};
        QTest::newRow("getType missing") << R"({"topicSort":true})" << true << QList<int>{};
        QTest::newRow("topicSort as 1") << R"({"topicSort":1,"getType":1})" << true << QList<int>{};
        QTest::newRow("type list text") << R"({"topicSort":true,"getType":1,"typeList":"1"})" << true << QList<int>{};
        QTest::newRow("type element no number") << R"({"topicSort":true,"getType":1,"typeList":["a"]})" << true << QList<int>{};
    }
    void chapterSettingParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, fails);
        QFETCH(QList<int>, types);
        try {
            ChapterSetting c = ChapterSetting::fromJson(*json::parse(text));
            QVERIFY(!fails);
            QCOMPARE(c.typeList, types);
            QCOMPARE(ChapterSetting::fromJson(c.toMap()), c);
            ChapterSetting copy = c.clone();
            copy.typeList.append(4);
            QCOMPARE(c.typeList, types);
        } catch (const ModelError &) {
            QVERIFY(fails);
        }
    }
};

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
