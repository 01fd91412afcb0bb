/*
 * Hashes the prefix and bank file name together, so renaming the file pattern would change every
 * derived key.
 */
#include "bank/file/bank_key.h"

#include <QCryptographicHash>

namespace BankKey {

QString bankFileName(qint64 examId) { return QStringLiteral("questions_%1.db").arg(examId); }

QByteArray derive(const QString &prefix, qint64 examId)
{
    const QByteArray material = (prefix + bankFileName(examId)).toUtf8();
    return QCryptographicHash::hash(material, QCryptographicHash::Md5).toHex();
}

} // namespace BankKey
