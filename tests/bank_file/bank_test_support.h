#pragma once
// Running the provider's coroutines from a test, and the account as a test sees it.
#include "bank/file/bank_account_link.h"
#include "bank/file/question_version_data.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QMap>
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
    return testsupport::awaitTask(errorOf(std::move(t)));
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

// An account on one exam: the categories of the exams it knows (none by default, so a clearing
// stops after asking), and what a clearing asks of the progress side.
class TestAccountLink : public FixedExamLink
{
public:
    using FixedExamLink::FixedExamLink;

    QMap<qint64, QList<qint64>> categories; // by exam id
    mutable int categoryRequests = 0;
    int resyncs = 0;
    QList<qint64> dropped;

    std::optional<QList<qint64>> examCategoryIds(qint64 examId) const override
    {
        ++categoryRequests;
        if (!categories.contains(examId))
            return std::nullopt;
        return categories.value(examId);
    }
    QCoro::Task<void> resyncSnapshot() override
    {
        ++resyncs;
        co_return;
    }
    QCoro::Task<void> dropTopErrorRuns(qint64 categoryId) override
    {
        dropped << categoryId;
        co_return;
    }
    // "exam:resyncs:dropped" as each notice of a finished clearing found them.
    QStringList clearedNotices;
    void recordsCleared(qint64 examId) override
    {
        clearedNotices << QStringLiteral("%1:%2:%3").arg(examId).arg(resyncs).arg(dropped.size());
    }
};

} // namespace support
