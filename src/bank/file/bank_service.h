#pragma once
// What the bank file layer asks of the question-bank service and the settings.
#include "bank/file/question_version_data.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <optional>

namespace BankService {
// GET "qmr_exam_gz_file_v2" {"examId"}: the record when the reply is code 0 with data.
// A record that does not parse throws VersionRecordError.
QCoro::Task<std::optional<QuestionVersionData>> fetchVersionRecord(qint64 examId);
// POST "qmr_user_record/clear" {"category_ids": ids joined by ","}; whether the service
// answered code 0 (a refusal or a transport fault: false).
QCoro::Task<bool> clearRecords(const QList<qint64> &categoryIds);
// The 6-character prefix the bank key is derived from.
QString keyPrefix();
} // namespace BankService
