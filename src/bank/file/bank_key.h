#pragma once
// The key of an encrypted bank file: the 32 lower-case hex digits of
// MD5(prefix + "questions_" + examId + ".db"), used as 32 ASCII bytes (AES-256).
// Built each time a file is decrypted; never stored or logged.
#include <QByteArray>
#include <QString>

namespace BankKey {
QString bankFileName(qint64 examId); // "questions_<examId>.db"
QByteArray derive(const QString &prefix, qint64 examId);
} // namespace BankKey
