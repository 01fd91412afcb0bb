#pragma once
// The user's practice settings for the whole application, each kind kept as one JSON text in
// the preferences store: "daily_setting", "chapter_setting" (category id -> ChapterSetting, in
// the order the categories were first saved) and "app_setting".
#include "core/settings/app_setting.h"
#include "core/settings/chapter_setting.h"
#include "core/settings/daily_setting.h"

#include <QObject>
#include <optional>
#include <utility>
#include <vector>

class Preferences;

class SettingProvider : public QObject
{
    Q_OBJECT
public:
    using ChapterSettingMap = std::vector<std::pair<qint64, ChapterSetting>>;

    static SettingProvider &instance();

    // Loads the three settings from the shared preferences store. A stored text that cannot be
    // read falls back to the default of its kind (logged); nothing is written here.
    void initInstance();
    bool isLoaded() const { return m_loaded; }

    const DailySetting &dailySetting() const { return m_daily; }
    const ChapterSettingMap &chapterSettingMap() const { return m_chapters; }
    // The current answering preferences; after saveAppSetting() this is a fresh object.
    AppSetting &appSetting() { return m_app; }
    const AppSetting &appSetting() const { return m_app; }

    // The category's saved setting, or a new default one (not added to the map).
    ChapterSetting getChapterSetting(qint64 categoryId) const;
    // The saved setting only.
    std::optional<ChapterSetting> findChapterSetting(qint64 categoryId) const;

    void saveDailySetting(const DailySetting &setting);
    // A new category goes last; a known one keeps its place.
    void saveChapterSetting(qint64 categoryId, const ChapterSetting &setting);
    // Stores appSetting() and replaces it by a copy read back from the stored text.
    void saveAppSetting();
    // Convenience for callers that hold a changed copy.
    void saveAppSetting(const AppSetting &setting);

    // The stored texts, as written to the preferences.
    static QString dailyText(const DailySetting &s);
    static QString appText(const AppSetting &s);
    static QString chapterMapText(const ChapterSettingMap &map);

signals:
    void dailySettingChanged();
    void chapterSettingChanged(qint64 categoryId);
    void appSettingChanged();

private:
    SettingProvider() = default;

    DailySetting m_daily;
    ChapterSettingMap m_chapters;
    AppSetting m_app;
    bool m_loaded = false;
};
