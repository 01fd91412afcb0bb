#pragma once
// The question bank's link to the signed-in account: the user's exam, the exam set-up of
// AppController after an open, ExamController's version record, and the progress side's
// resync and top-error runs after an update that clears the user's records.
#include "bank/file/bank_account_link.h"

class AccountBankLink final : public BankAccountLink
{
public:
    std::optional<qint64> userExamId() const override;
    QCoro::Task<void> initCategory() override;
    QCoro::Task<std::optional<QuestionVersionData>> fetchVersionRecord(qint64 examId) override;
    std::optional<QList<qint64>> examCategoryIds(qint64 examId) const override;
    QCoro::Task<void> resyncSnapshot() override;
    QCoro::Task<void> dropTopErrorRuns(qint64 categoryId) override;
    void recordsCleared(qint64 examId) override;
};
