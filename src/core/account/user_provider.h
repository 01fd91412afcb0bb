#pragma once
// The user's province and the exam calendar of the current exam (the home page's countdown and
// the mock papers read it), and two services for reports: sending feedback and picking a picture.
#include "core/json.h"
#include "core/util/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct ExamListData;

// One province as the partner calendar service knows it.
struct CityModel
{
    QString title;  // the province's name ("北京")
    QString name;   // short code ("bj")
    qint64 code = 0;
    qint64 zrId = 0;

    // Requires all four keys with their types (ModelError otherwise).
    static CityModel fromJson(const Json &map);
    // {"name", "title", "code", "zr_id"}
    Json toJson() const;
    QString toString() const { return json::dumpText(toJson()); }
    // {"title": "北京", "name": "bj", "area": "华北", "code": 110000, "zr_id": 1}
    static CityModel builtIn();
    bool operator==(const CityModel &) const = default;
};

struct ExamCalendarData
{
    std::optional<QDateTime> examDate; // local, 00:00 of the exam day
    int daysLeft = 0;                  // whole days from today to examDate; 0 without a date
};

class UserProvider : public QObject
{
    Q_OBJECT
public:
    // Opens the platform's picker for one picture: its path, or none when nothing was chosen.
    using ImagePicker = std::function<QCoro::Task<std::optional<QString>>()>;

    static UserProvider &instance();

    static inline const QString provinceKey = QStringLiteral("user_selected_province");
    static inline const QString calendarPath = QStringLiteral("examKeeper/getExamKeeperBySecondCategoryAndAreaName");

    // Province from the preferences (the built-in one when none or unreadable, stored back), then
    // the calendar of the current exam.
    QCoro::Task<void> initUserInstance();
    // Rebuilds the calendar for the current exam and province.
    QCoro::Task<void> initCalendarData();

    const std::optional<CityModel> &province() const { return m_province; }
    const std::optional<ExamCalendarData> &examCalendar() const { return m_calendar; }

    // The calendar from a partner reply (the whole body, or null) and the exam's own dates,
    // as of now. Exposed for tests.
    static ExamCalendarData buildCalendar(const Json &partnerBody, const QStringList &examTimes, const QDateTime &now);

    // Sends a report; true when the service accepted it. With questionId the message is
    // prefixed "问题ID[<id>]:".
    static QCoro::Task<bool> sendFeedBack(Json images, QString message, std::optional<qint64> questionId, QString type,
                                          std::optional<QString> contact = std::nullopt);
    // One picture chosen by the user (HEIC converted to JPEG), or none; failures toast
    // "图片选取失败".
    static QCoro::Task<std::optional<QString>> pickerImageFromGallery();

    void setClock(std::shared_ptr<const Clock> clock) { m_clock = std::move(clock); }
    void setImagePicker(ImagePicker picker) { m_picker = std::move(picker); }
    QDateTime now() const { return Clock::orSystem(m_clock).now(); }

signals:
    void examCalendarChanged();
    void provinceChanged();

private:
    UserProvider() = default;

    std::optional<CityModel> m_province;
    std::optional<ExamCalendarData> m_calendar;
    std::shared_ptr<const Clock> m_clock;
    ImagePicker m_picker;
};
