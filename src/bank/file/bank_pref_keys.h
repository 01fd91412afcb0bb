#pragma once
// The preference keys that belong to an exam's question bank: the installed version, and the
// high-frequency sets, whose question ids are the bank's and go when a newer bank is installed.
// Every reader and writer builds the key here, so they cannot drift apart.
#include <QString>

namespace BankPrefKeys {
// The version of the bank installed for an exam.
inline QString installedVersion(qint64 examId) { return QStringLiteral("question_version_%1_v2").arg(examId); }
// Set while the clear of the user's records that an installed update calls for is still owed:
// recorded before the update's version, removed once the service has cleared them.
inline QString clearOwed(qint64 examId) { return QStringLiteral("question_clear_owed_%1").arg(examId); }
// A category's high-frequency sets ({"uuid", "ids"} JSON texts, in set order).
inline QString qualitySets(qint64 categoryId) { return QStringLiteral("quality_question_ids_") + QString::number(categoryId); }
} // namespace BankPrefKeys
