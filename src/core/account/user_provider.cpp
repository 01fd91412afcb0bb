/*
 * Keeps the user's province and the countdown to the exam, and offers the two report services.
 * initUserInstance() settles the province first and then builds the calendar, because the province
 * title goes into the partner request. initCalendarData() does the fetching, while buildCalendar()
 * works from its arguments and the local time zone, choosing between the partner's date and the
 * exam's own dates. Province and calendar live on the single instance, and a signal follows when
 * either is set.
 */
#include "core/account/user_provider.h"

#include "core/account/heic_converter.h"
#include "core/models/app_state.h"
#include "core/models/model_parse.h"
#include "core/net/webapi.h"
#include "core/preferences.h"
#include "core/ui/toast_manager.h"

#include <QDebug>

using namespace modelparse;

CityModel CityModel::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("a province must be an object"));
    CityModel c;
    c.title = strictText(map, "title");
    c.name = strictText(map, "name");
    c.code = strictInt(map, "code");
    c.zrId = strictInt(map, "zr_id");
    return c;
}

Json CityModel::toJson() const
{
    Json j = Json::object();
    j["name"] = json::s(name);
    j["title"] = json::s(title);
    j["code"] = code;
    j["zr_id"] = zrId;
    return j;
}

// Goes through fromJson() like a stored province. The "area" key is not read there, so it is also
// absent from what toJson() writes back.
CityModel CityModel::builtIn()
{
    return fromJson(Json::parse(R"({"title": "北京","name": "bj","area": "华北","code": 110000,"zr_id": 1})"));
}

// Created on first use and not deleted, so it stays valid while other static objects are torn down
// at exit.
UserProvider &UserProvider::instance()
{
    static UserProvider *p = new UserProvider;
    return *p;
}

QCoro::Task<void> UserProvider::initUserInstance()
{
    Preferences &prefs = Preferences::shared();
    if (auto text = prefs.getString(provinceKey)) {
        try {
            auto parsed = json::parse(*text);
            if (!parsed)
                throw ModelError(QStringLiteral("not JSON"));
            // fromJson() throws before the assignment, so a half-read province cannot end up in
            // the member.
            m_province = CityModel::fromJson(*parsed);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Stored province unreadable, using the default: " << e.what();
            m_province = CityModel::builtIn();
        }
    }
    if (!m_province)
        m_province = CityModel::builtIn();
    // Written back even when it was just read: this replaces an unreadable text with the built-in
    // province, so the next start does not fail on it again.
    prefs.setString(provinceKey, m_province->toString());
    emit provinceChanged();
    co_await initCalendarData();
}

QCoro::Task<void> UserProvider::initCalendarData()
{
    const auto &exam = AppState::instance().currExam();
    // Copied before the request is awaited, so the dates used afterwards are those of the exam
    // that was asked about. Without a current exam no request is sent, and buildCalendar() gets
    // null and no dates.
    QStringList examTimes = exam ? exam->examTime : QStringList{};
    Json body = nullptr;
    if (exam) {
        Json query = Json::object();
        query["secondCategoryId"] = exam->id;
        query["areaName"] = m_province ? Json(json::s(m_province->title)) : Json();
        WebApi api;
        Reply reply = co_await api.getData(calendarPath, query, WebApi::partnerService);
        // The raw body is handed on, as buildCalendar() checks the status code itself.
        body = reply.raw;
    }
    m_calendar = buildCalendar(body, examTimes, now());
    emit examCalendarChanged();
}

namespace {
// ISO 8601 date or date-time, local unless it names a zone.
std::optional<QDateTime> parseExamTime(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        return std::nullopt;
    // A text that names a zone is moved to local time, to be compared with local midnight in
    // buildCalendar().
    return dt.toLocalTime();
}
} // namespace

// Tries three sources in turn: the partner's entry, the first of the exam's own dates that is not
// past, and the first own date that is not past once moved on by 365 days. When none fits,
// examDate stays empty.
ExamCalendarData UserProvider::buildCalendar(const Json &body, const QStringList &examTimes, const QDateTime &now)
{
    // Comparing with midnight instead of the current time keeps an exam held today from counting
    // as past.
    const QDateTime today(now.date(), QTime(0, 0));
    ExamCalendarData cal;

    const Json *status = json::find(body, "status");
    const Json *statusCode = status ? json::find(*status, "code") : nullptr;
    const Json *data = json::find(body, "data");
    const Json *list = data ? json::find(*data, "eKTimeList") : nullptr;
    if (statusCode && statusCode->is_number() && statusCode->get<double>() == 0 && list && list->is_array()) {
        for (const auto &entry : *list) {
            const Json *type = json::find(entry, "type");
            // The first entry of type "5" settles the partner's part: the loop ends there even if
            // its start is missing or past, and the exam's own dates are tried next.
            if (!type || !type->is_string() || type->get<std::string>() != "5")
                continue;
            const Json *start = json::find(entry, "startTime");
            if (start && isInteger(*start)) {
                QDate day = QDateTime::fromMSecsSinceEpoch(start->get<qint64>()).toLocalTime().date();
                QDateTime date(day, QTime(0, 0));
                if (date >= today)
                    cal.examDate = date;
            }
            break;
        }
    }

    if (!cal.examDate) {
        QList<QDateTime> dates;
        for (const QString &text : examTimes) {
            if (auto dt = parseExamTime(text))
                dates.append(*dt);
            else
                qDebug().noquote() << "Exam date unreadable, skipped: " << text;
        }
        // List order decides, not the nearest date: with today 1 June, the list 20 June, 10 June
        // gives 20 June.
        for (const QDateTime &d : dates) {
            if (d >= today) {
                cal.examDate = d;
                break;
            }
        }
        if (!cal.examDate) {
            for (const QDateTime &d : dates) {
                // 365 days are 31,536,000,000 ms, more than a 32-bit int holds, hence the qint64
                // factor. With today 2023-06-01, the date 2022-06-10 moves to 2023-06-10 and is
                // taken; one from 2022-05-20 moves to 2023-05-20 and is still past.
                QDateTime shifted = d.addMSecs(qint64(365) * 24 * 3600 * 1000);
                if (shifted >= today) {
                    cal.examDate = shifted;
                    break;
                }
            }
        }
    }

    // The division drops the part of a day: an exam at 09:00 two days ahead is 57 hours from
    // today's midnight and gives 2. An exam today gives 0, the same as no date, so examDate has to
    // be checked to tell them apart.
    if (cal.examDate)
        cal.daysLeft = int(today.msecsTo(*cal.examDate) / (qint64(24) * 3600 * 1000));
    return cal;
}

// The parameters are taken by value because the coroutine outlives the call expression; references
// could dangle while the reply is awaited.
QCoro::Task<bool> UserProvider::sendFeedBack(Json images, QString message, std::optional<qint64> questionId, QString type,
                                             std::optional<QString> contact)
{
    if (questionId)
        message = QStringLiteral("问题ID[%1]:").arg(*questionId) + message;
    Json body = Json::object();
    // A missing contact or bundle id is sent as JSON null, so the body has the same keys for every
    // report.
    body["contact"] = contact ? Json(json::s(*contact)) : Json();
    const auto &bundle = AppState::instance().bundleId();
    body["bundleId"] = bundle ? Json(json::s(*bundle)) : Json();
    body["message"] = json::s(message);
    body["version"] = "1.0.0";
    body["platform"] = "pc";
    body["type"] = json::s(type);
    body["images"] = std::move(images);
    WebApi api;
    Reply reply = co_await api.postData(QStringLiteral("qmr_feedback"), std::move(body));
    // No reply map came back (a broken connection, a page that is no reply): the user is told,
    // as nobody can say whether the feedback arrived. A refusal stays silent.
    if (reply.code < 0)
        ToastManager::show(QStringLiteral("网络异常，请重试"));
    co_return reply.ok();
}

QCoro::Task<std::optional<QString>> UserProvider::pickerImageFromGallery()
{
    UserProvider &self = instance();
    try {
        // Thrown so that a missing picker ends in the same log line and toast as a picker that
        // fails.
        if (!self.m_picker)
            throw std::runtime_error("no picture picker");
        std::optional<QString> path = co_await self.m_picker();
        // Closing the picker without a choice is no failure, so no toast is shown.
        if (!path || path->isEmpty())
            co_return std::nullopt;
        if (HeicConverter::isHeicPath(*path)) {
            // A picture the converter cannot read is used as it is.
            if (auto jpeg = HeicConverter::toJpeg(*path))
                path = jpeg;
        }
        co_return path;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Picture pick failed: " << e.what();
    }
    // Reached after an exception alone, as both normal outcomes return inside the try block.
    ToastManager::show(QStringLiteral("图片选取失败"));
    co_return std::nullopt;
}
