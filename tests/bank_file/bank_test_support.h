#pragma once
// Running the provider's coroutines from a test.
#include "bank/file/question_version_data.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QString>
#include <QTimer>
#include <chrono>

namespace support {

// Awaits t; answers the error text of what it threw, empty when it finished.
template <typename T>
QCoro::Task<QString> errorOf(QCoro::Task<T> t)
{
    try {
        co_await t;
        co_return QString();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        co_return text.isEmpty() ? QString::fromUtf8("error") : text;
    }
}

template <typename T>
QString run(QCoro::Task<T> t)
{
    return QCoro::waitFor(errorOf(std::move(t)));
}

inline QCoro::Task<void> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// A complete version record for an exam.
inline QuestionVersionData record(qint64 examId, qint64 build, qint64 clearHistory, const QString &aliPath,
                                  const QString &encryptPath = {}, int forceUpdate = 0)
{
    Json m = Json::object();
    m["examId"] = examId;
    m["buildCode"] = build;
    m["releaseNotes"] = "";
    m["releaseTips"] = "";
    m["aliPath"] = aliPath.toStdString();
    m["encryptPath"] = encryptPath.toStdString();
    m["forceUpdate"] = forceUpdate;
    m["clearHistory"] = clearHistory;
    m["updatedCountChapter"] = 3;
    m["updatedCountZTi"] = 12;
    m["updatedCountExpand"] = 0;
    m["size"] = 100;
    m["updated_at"] = "2024-05-03T08:30:00";
    m["created_at"] = "2024-05-01T08:30:00";
    return QuestionVersionData::fromMap(m);
}

} // namespace support
