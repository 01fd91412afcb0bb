/*
 * Passes account and question-bank requests on to the app-wide controllers, state and stores. The
 * lookups answer with an optional, so a caller can tell a missing user, version record or exam
 * from a real value. The remaining calls are plain forwards.
 */
#include "app/startup/account_bank_link.h"

#include "app/controllers/app_controller.h"
#include "app/controllers/exam_controller.h"
#include "core/models/app_state.h"
#include "progress/stores/paper_database.h"
#include "progress/sync/snapshot_sync.h"

std::optional<qint64> AccountBankLink::userExamId() const
{
    const auto &user = AppState::instance().userInfo();
    return user ? std::optional<qint64>(user->examId) : std::nullopt;
}

QCoro::Task<void> AccountBankLink::initCategory() { return AppController::instance()->initCategory(); }

QCoro::Task<std::optional<QuestionVersionData>> AccountBankLink::fetchVersionRecord(qint64 examId)
{
    // The record is turned into version data only when there is one; null is handed on as null.
    std::optional<Json> record = co_await ExamController::instance()->getExamGzFile(examId);
    if (!record)
        co_return std::nullopt;
    co_return QuestionVersionData::fromMap(*record);
}

std::optional<QList<qint64>> AccountBankLink::examCategoryIds(qint64 examId) const
{
    for (const auto &exam : AppState::instance().currentList()) {
        if (exam.id != examId)
            continue;
        // A listed exam without categories gives an empty list, whereas null means that the exam
        // is not in the current list.
        QList<qint64> ids;
        for (const auto &c : exam.cats)
            ids.append(c.id);
        return ids;
    }
    return std::nullopt;
}

QCoro::Task<void> AccountBankLink::resyncSnapshot() { co_await SnapshotSync::syncSnapshotFromOnline(); }

QCoro::Task<void> AccountBankLink::dropTopErrorRuns(qint64 categoryId) { return PaperDatabase::deleteWithType(categoryId); }

void AccountBankLink::recordsCleared(qint64 examId) { AppState::instance().noteRecordsCleared(examId); }
