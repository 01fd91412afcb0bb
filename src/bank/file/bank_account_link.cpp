/*
 * Only the version record is fetched from the service here; the other coroutines finish at once
 * without doing anything.
 */
#include "bank/file/bank_account_link.h"

#include "bank/file/bank_service.h"

QCoro::Task<void> FixedExamLink::initCategory() { co_return; }

QCoro::Task<std::optional<QuestionVersionData>> FixedExamLink::fetchVersionRecord(qint64 examId)
{
    return BankService::fetchVersionRecord(examId);
}

// Nullopt says the exam is unknown, which differs from an exam with no categories.
std::optional<QList<qint64>> FixedExamLink::examCategoryIds(qint64) const { return std::nullopt; }

QCoro::Task<void> FixedExamLink::resyncSnapshot() { co_return; }

QCoro::Task<void> FixedExamLink::dropTopErrorRuns(qint64) { co_return; }
