/*
 * Keeps the exam data of AppState filled from the account service and offers it to QML.
 * initExamList drives the load: it stores the exam types, then takes the two lists from
 * getExamList, sorts and groups them and hands them to AppState in one call. The controller holds
 * no list of its own, so findExam and the variant conversions read whatever was stored last.
 */
#include "app/controllers/exam_controller.h"

#include "app/controllers/account_services.h"
#include "app/controllers/app_controller.h"
#include "core/models/model_parse.h"
#include "core/preferences.h"

#include <QDebug>
#include <QQmlEngine>
#include <algorithm>

ExamController::ExamController(std::shared_ptr<AccountServiceClient> service, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
    // The properties read AppState, so its change signals are passed on here; without this, QML
    // bindings on currentList and allGroups would not refresh.
    connect(&AppState::instance(), &AppState::examListsChanged, this, &ExamController::examListChanged);
    connect(&AppState::instance(), &AppState::currentHandlerChanged, this, &ExamController::currentHandlerChanged);
}

ExamController *ExamController::instance() { return AppController::instance()->examController(); }

ExamController *ExamController::create(QQmlEngine *, QJSEngine *)
{
    ExamController *c = instance();
    // The object belongs to C++; without this mark the QML engine would own the returned singleton
    // and delete it with itself.
    QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
    return c;
}

std::optional<ExamListData> ExamController::findExam(qint64 examId) const
{
    for (const auto &e : allList())
        if (e.id == examId)
            return e;
    return std::nullopt;
}

AppState::ExamGroups ExamController::groupByCatName(const QList<ExamListData> &all)
{
    AppState::ExamGroups groups;
    for (const auto &exam : all) {
        // An exam without a category name belongs to no group, yet it stays in the full list.
        if (!exam.catName)
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == *exam.catName; });
        // A new group goes to the end, which keeps the order of first appearance: names B, A, B
        // give B with two exams, then A with one.
        if (it == groups.end()) {
            groups.emplace_back(*exam.catName, QList<ExamListData>{});
            it = std::prev(groups.end());
        }
        it->second.append(exam);
    }
    return groups;
}

QCoro::Task<void> ExamController::initExamList()
{
    try {
        Reply types = co_await m_service->getData(QStringLiteral("qmr_exam_type"), Json::object(), QStringLiteral("vorlanex"));
        if (types.ok()) {
            if (!types.data.is_array())
                throw ModelError(QStringLiteral("exam types must be a list"));
            // The entries are parsed before the first one is stored, so one malformed type throws
            // with no type set.
            std::vector<ExamTypeData> entries;
            for (const auto &e : types.data)
                entries.push_back(ExamTypeData::fromJson(e));
            std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.sort < b.sort; });
            for (const auto &t : entries)
                AppState::instance().setExamType(t);
        }

        ExamLists lists = co_await getExamList();
        QList<ExamListData> current = lists.current;
        // Only the user's exams are sorted, and ties keep the order getExamList gave: sorts 3, 1,
        // 3 become 1, 3, 3 with the first 3 still ahead. The other offered exams follow unsorted.
        std::stable_sort(current.begin(), current.end(), [](const auto &a, const auto &b) { return a.sort < b.sort; });
        QList<ExamListData> all = current;
        all.append(lists.expand);
        // Must come before the next statement, which moves the full list away.
        AppState::ExamGroups groups = groupByCatName(all);
        AppState::instance().setExamLists(std::move(current), std::move(all), std::move(groups));
    } catch (const std::exception &e) {
        qDebug().noquote() << "initExam Error " << e.what();
    }
}

QCoro::Task<ExamLists> ExamController::getExamList()
{
    Reply reply = co_await m_service->getData(QStringLiteral("qmr_exam_list_v2"), Json::object(), QStringLiteral("vorlanex"));
    ExamLists out;
    if (!reply.ok())
        co_return out;
    if (!reply.data.is_object())
        throw ModelError(QStringLiteral("the exam list must be an object"));

    QList<qint64> selected;
    for (const QString &text : Preferences::shared().getStringList(QStringLiteral("selectedExamIds")).value_or(QStringList{})) {
        auto id = modelparse::parseInt(text);
        // An unset preference counts as no selection, but a single entry that does not parse
        // aborts the whole list load.
        if (!id)
            throw ModelError(QStringLiteral("selectedExamIds holds \"%1\", no exam id").arg(text));
        selected.append(*id);
    }

    // A key for which no value is found reads as an empty list; a value of another type throws.
    auto listAt = [&](const char *key) -> Json {
        const Json *v = modelparse::value(reply.data, key);
        if (!v)
            return Json::array();
        if (!v->is_array())
            throw ModelError(QStringLiteral("%1 must be a list").arg(QLatin1String(key)));
        return *v;
    };

    // With 7 selected, an expandList of 5, 7 and a currList of 9, current becomes 7, 9 and expand
    // becomes 5.
    for (const auto &record : listAt("expandList")) {
        ExamListData exam = ExamListData::fromJson(record);
        if (selected.contains(exam.id))
            out.current.append(exam);
        else
            out.expand.append(exam);
    }
    for (const auto &record : listAt("currList"))
        out.current.append(ExamListData::fromJson(record));
    co_return out;
}

QCoro::Task<std::optional<Json>> ExamController::getExamGzFile(qint64 examId)
{
    Json query = Json::object();
    query["examId"] = examId;
    Reply reply = co_await m_service->getData(QStringLiteral("qmr_exam_gz_file_v2"), query, QStringLiteral("vorlanex"));
    // A refusal, a reply without data and a JSON null all come out as none, so a returned record
    // is never null.
    if (!reply.ok() || !reply.hasData || reply.data.is_null())
        co_return std::nullopt;
    co_return reply.data;
}

QVariantList ExamController::currentListVariant() const
{
    QVariantList out;
    for (const auto &e : currentList())
        out.append(e.toVariantMap());
    return out;
}

QVariantList ExamController::allGroupsVariant() const
{
    QVariantList out;
    for (const auto &[name, exams] : allGroups()) {
        QVariantList list;
        for (const auto &e : exams)
            list.append(e.toVariantMap());
        out.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("exams"), list}});
    }
    return out;
}
