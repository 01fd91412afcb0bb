#pragma once
// What the question bank needs of the account and of the progress side: the exam to open, the
// exam's set-up after an open, the version record of a missing bank, and what a bank update
// that clears the user's records asks of the progress side.
#include "bank/file/question_version_data.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

class BankAccountLink
{
public:
    virtual ~BankAccountLink() = default;
    // The exam of the signed-in user (UserInfoData.examId); nullopt while signed out.
    virtual std::optional<qint64> userExamId() const = 0;
    // AppController.initCategory, awaited after every open.
    virtual QCoro::Task<void> initCategory() = 0;
    // ExamController.getExamGzFile: the version record of the exam's bank.
    virtual QCoro::Task<std::optional<QuestionVersionData>> fetchVersionRecord(qint64 examId) = 0;
    // The category ids of an exam of ExamController.currentList; nullopt when the exam is not there.
    virtual std::optional<QList<qint64>> examCategoryIds(qint64 examId) const = 0;
    // Replaces the local snapshot by the service's copy and stores the new sync time.
    virtual QCoro::Task<void> resyncSnapshot() = 0;
    // Soft-deletes the category's local top-error runs (PaperDatabase.deleteWithType).
    virtual QCoro::Task<void> dropTopErrorRuns(qint64 categoryId) = 0;
    // The clearing has finished: whatever shows figures of the exam's records reads them again.
    virtual void recordsCleared(qint64 examId) = 0;
};

// One exam with no account around it (tools, and the base of test doubles): its bank is the
// one opened, its version record comes from "qmr_exam_gz_file_v2"; nothing is set up after an
// open, and no category is known, so nothing is cleared.
class FixedExamLink : public BankAccountLink
{
public:
    explicit FixedExamLink(std::optional<qint64> exam = std::nullopt) : exam(exam) {}

    std::optional<qint64> exam; // nullopt: signed out

    std::optional<qint64> userExamId() const override { return exam; }
    QCoro::Task<void> initCategory() override;
    QCoro::Task<std::optional<QuestionVersionData>> fetchVersionRecord(qint64 examId) override;
    std::optional<QList<qint64>> examCategoryIds(qint64 examId) const override;
    QCoro::Task<void> resyncSnapshot() override;
    QCoro::Task<void> dropTopErrorRuns(qint64 categoryId) override;
    void recordsCleared(qint64) override {}
};
