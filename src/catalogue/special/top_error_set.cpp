/*
 * Reduces the service's top-error ids to questions the bank can offer and describes how two such
 * sets differ. fetch asks the source and passes the reply to the awaiting bankQuestions, which
 * opens the bank and calls the overload that runs the query. The remaining functions only compute
 * figures, texts and keys from their arguments.
 */
#include "catalogue/special/top_error_set.h"

#include "bank/query/bank_sql.h"
#include "catalogue/special/special_practice.h"
#include "core/util/ratio.h"
#include "practice/run/resume_keys.h"
#include "progress/stores/store_support.h"

#include <QSet>

QList<qint64> TopErrorSet::bankQuestions(SqliteDatabase &bank, const QList<qint64> &ids, qint64 categoryId)
{
    if (ids.isEmpty())
        return {};
    BankSql sql{QStringLiteral("select questionId from app_question where questionId IN (")};
    sql.ids(ids) << ") and status = 1 and parentId = 0 and categoryId = " << categoryId;
    sql.questionsOnly();
    SqliteStatement st = sql.prepare(bank);
    // The query's row order says nothing about the reply's order, so the rows only fill a set.
    QSet<qint64> held;
    while (st.step())
        if (!st.isNull(0))
            held.insert(st.int64(0));
    QList<qint64> out;
    // remove succeeds once per id, which keeps the order of ids and drops repeats: 9, 4, 9, 7 with
    // 4 and 9 in the bank gives 9, 4.
    for (qint64 id : ids)
        if (held.remove(id))
            out << id;
    return out;
}

QCoro::Task<std::optional<QList<qint64>>> TopErrorSet::fetch(SpecialSource &service, qint64 categoryId)
{
    auto request = service.topErrorIds(categoryId);
    const std::optional<QList<qint64>> reply = co_await std::move(request);
    // None stands for a failed request; an empty list means that no id passed the bank check.
    if (!reply)
        co_return std::nullopt;
    auto held = bankQuestions(*reply, categoryId);
    co_return co_await std::move(held);
}

QCoro::Task<QList<qint64>> TopErrorSet::bankQuestions(QList<qint64> ids, qint64 categoryId)
{
    // Returns before the bank is opened, so an empty reply needs no bank.
    if (ids.isEmpty())
        co_return QList<qint64>{};
    BankHandle bank = co_await StoreSupport::bank();
    co_return bankQuestions(*bank, ids, categoryId);
}

// Compares membership, not order: shown 1, 2, 3 against fresh 2, 3, 4, 5 gives added 2, removed 1.
// An id repeated within a list counts each time.
TopErrorDiff TopErrorSet::diff(const QList<qint64> &shown, const QList<qint64> &fresh)
{
    const QSet<qint64> before(shown.cbegin(), shown.cend());
    const QSet<qint64> after(fresh.cbegin(), fresh.cend());
    TopErrorDiff d;
    for (qint64 id : fresh)
        if (!before.contains(id))
            ++d.added;
    for (qint64 id : shown)
        if (!after.contains(id))
            ++d.removed;
    return d;
}

QString TopErrorSet::updateHtml(const TopErrorDiff &d, int newTotal)
{
    return QStringLiteral("<p>本次更新将<span class='error'>移除%1道</span>,<span class='success'>新增%2道</span>"
                          "<br/>更新后合计%3道</p>")
        .arg(d.removed)
        .arg(d.added)
        .arg(newTotal);
}

// Only result 0 counts as wrong, while the divisor is all answers: 1 wrong of 3 gives 33.
int TopErrorSet::errorRate(const QList<History> &answers)
{
    qint64 wrong = 0;
    for (const History &h : answers)
        if (h.result == 0)
            ++wrong;
    return int(Ratio::percent(wrong, answers.size(), Ratio::Rounding::Down));
}

QString TopErrorSet::runName(const QDate &today, const QString &categoryName)
{
    return today.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + (categoryName.isEmpty() ? QStringLiteral("--") : categoryName) + QStringLiteral(" 高频错题");
}

QString TopErrorSet::resumeKey(qint64 categoryId)
{
    return ResumeKeys::topError(categoryId);
}

QString TopErrorSet::storedTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString TopErrorSet::loadFailureToast()
{
    return QStringLiteral("试题加载失败，请联系客服");
}
