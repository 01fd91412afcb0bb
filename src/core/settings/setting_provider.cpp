/*
 * Holds the daily, chapter and answering settings in memory and moves them to and from the shared
 * Preferences store as JSON texts. initInstance() fills the members from the store, and every save
 * replaces the member first, then writes its text, then emits the signal of its kind. Reading goes
 * through the models' fromJson()/fromMap(), whose exceptions are caught per setting, so one
 * damaged text does not affect the other two. Chapter settings are a vector of pairs searched by
 * category id, and both loading and saving keep one entry per id.
 */
#include "core/settings/setting_provider.h"

#include "core/models/model_parse.h"
#include "core/preferences.h"

#include <QDebug>

namespace {
const QString kDaily = QStringLiteral("daily_setting");
const QString kChapter = QStringLiteral("chapter_setting");
const QString kApp = QStringLiteral("app_setting");

// Turns a parse failure into an exception, so that bad JSON and a bad field end in the same catch
// block of initInstance().
Json decodeSetting(const QString &text, const QString &key)
{
    auto parsed = json::parse(text);
    if (!parsed)
        throw ModelError(QStringLiteral("%1 is not JSON").arg(key));
    return *parsed;
}
} // namespace

SettingProvider &SettingProvider::instance()
{
    // Allocated once and not deleted, so the provider stays usable until the process ends,
    // whatever the order in which other statics are destroyed.
    static SettingProvider *p = new SettingProvider;
    return *p;
}

void SettingProvider::initInstance()
{
    Preferences &prefs = Preferences::shared();

    // Starting from the default means that a missing key, or a second call after the store has
    // changed, leaves nothing of the earlier state.
    m_daily = DailySetting{};
    if (auto text = prefs.getString(kDaily)) {
        try {
            m_daily = DailySetting::fromJson(decodeSetting(*text, kDaily));
        } catch (const std::exception &e) {
            qDebug().noquote() << "Daily setting unreadable, using the default: " << e.what();
            m_daily = DailySetting{};
        }
    }

    m_chapters.clear();
    if (auto text = prefs.getString(kChapter)) {
        try {
            Json map = decodeSetting(*text, kChapter);
            if (!map.is_object())
                throw ModelError(QStringLiteral("chapter_setting must be an object"));
            for (auto it = map.begin(); it != map.end(); ++it) {
                // One unreadable entry does not cost the others.
                try {
                    // JSON object keys are texts, so the category id has to be parsed back: "12"
                    // becomes 12.
                    auto id = modelparse::parseInt(json::q(it.key()));
                    if (!id)
                        throw ModelError(QStringLiteral("category key \"%1\" is no number").arg(json::q(it.key())));
                    ChapterSetting s = ChapterSetting::fromJson(it.value());
                    // If two key texts parse to the same id, the later one replaces the setting of
                    // the first, and the vector still holds one entry for that id.
                    bool known = false;
                    for (auto &entry : m_chapters) {
                        if (entry.first == *id) {
                            entry.second = s;
                            known = true;
                        }
                    }
                    if (!known)
                        m_chapters.emplace_back(*id, s);
                } catch (const std::exception &e) {
                    qDebug().noquote() << "Chapter setting entry skipped: " << e.what();
                }
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << "Chapter settings unreadable, using none: " << e.what();
            m_chapters.clear();
        }
    }

    m_app = AppSetting{};
    if (auto text = prefs.getString(kApp)) {
        try {
            m_app = AppSetting::fromMap(decodeSetting(*text, kApp));
        } catch (const std::exception &e) {
            qDebug().noquote() << "App setting unreadable, using the default: " << e.what();
            m_app = AppSetting{};
        }
    }
    // Set before the signals go out, so that a slot finds isLoaded() true and all three settings
    // in place.
    m_loaded = true;
    emit dailySettingChanged();
    emit appSettingChanged();
}

ChapterSetting SettingProvider::getChapterSetting(qint64 categoryId) const
{
    return findChapterSetting(categoryId).value_or(ChapterSetting{});
}

std::optional<ChapterSetting> SettingProvider::findChapterSetting(qint64 categoryId) const
{
    for (const auto &entry : m_chapters)
        if (entry.first == categoryId)
            return entry.second;
    return std::nullopt;
}

QString SettingProvider::dailyText(const DailySetting &s) { return json::dumpText(s.toMap()); }
QString SettingProvider::appText(const AppSetting &s) { return json::dumpText(s.toMap()); }

QString SettingProvider::chapterMapText(const ChapterSettingMap &map)
{
    Json j = Json::object();
    // The id becomes the text key that initInstance() parses again: category 12 is stored under
    // "12".
    for (const auto &[id, s] : map)
        j[std::to_string(id)] = s.toMap();
    return json::dumpText(j);
}

void SettingProvider::saveDailySetting(const DailySetting &setting)
{
    m_daily = setting;
    Preferences::shared().setString(kDaily, dailyText(m_daily));
    emit dailySettingChanged();
}

void SettingProvider::saveChapterSetting(qint64 categoryId, const ChapterSetting &setting)
{
    bool known = false;
    for (auto &entry : m_chapters) {
        if (entry.first == categoryId) {
            entry.second = setting;
            known = true;
        }
    }
    if (!known)
        m_chapters.emplace_back(categoryId, setting);
    Preferences::shared().setString(kChapter, chapterMapText(m_chapters));
    emit chapterSettingChanged(categoryId);
}

void SettingProvider::saveAppSetting()
{
    QString text = appText(m_app);
    Preferences::shared().setString(kApp, text);
    // The text was produced by appText() just above, so the parse result is dereferenced without a
    // check. toMap() writes each key that fromMap() reads, so no missing-key default comes into
    // play here.
    m_app = AppSetting::fromMap(*json::parse(text));
    emit appSettingChanged();
}

void SettingProvider::saveAppSetting(const AppSetting &setting)
{
    // The other overload works on m_app, so the copy has to be in place first. Passing
    // appSetting() itself is harmless.
    m_app = setting;
    saveAppSetting();
}
