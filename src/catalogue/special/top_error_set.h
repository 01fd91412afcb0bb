#pragma once
// The top-error set of a category ("高频错题"): the question ids the service names as the ones
// answered wrong most often. The set being practised is the newest top-error run's record; the
// helpers here compare a fresh list with it and fold the user's answers into the figures.
//
// The service's list is taken only as far as the bank holds it: an id the bank lacks, a question
// of another category and a "题型介绍" heading are no questions of the set, so they are dropped
// as the list arrives, before it is counted, stored or compared. A run stores the questions it
// held, so a stored set is the bank's already.
#include "core/sqlite.h"
#include "progress/stores/history_database.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class SpecialSource;

struct TopErrorDiff
{
    int added = 0;   // new ids not in the shown set
    int removed = 0; // ids of the shown set not in the new list
    bool changed() const { return added != 0 || removed != 0; }
};

class TopErrorSet
{
public:
    // The ids of the list that are questions of the category in the bank (active, top-level, no
    // heading), in the list's order, each once.
    static QList<qint64> bankQuestions(SqliteDatabase &bank, const QList<qint64> &ids, qint64 categoryId);
    // The same on the open bank.
    static QCoro::Task<QList<qint64>> bankQuestions(QList<qint64> ids, qint64 categoryId);
    // The service's set of the category, as far as the bank holds it; none when the request failed.
    static QCoro::Task<std::optional<QList<qint64>>> fetch(SpecialSource &service, qint64 categoryId);

    static TopErrorDiff diff(const QList<qint64> &shown, const QList<qint64> &fresh);
    // The body of the update dialog; built from counts only.
    static QString updateHtml(const TopErrorDiff &d, int newTotal);
    // Wrong answers among the newest answers, in percent, rounded down.
    static int errorRate(const QList<History> &answers);
    // "yyyy-MM-dd <category> 高频错题" (category "--" when none).
    static QString runName(const QDate &today, const QString &categoryName);
    static QString resumeKey(qint64 categoryId); // "error_top_" + id
    // The set time as stored on the run: local time with milliseconds.
    static QString storedTime(const QDateTime &t);
    static QString loadFailureToast(); // "试题加载失败，请联系客服"
};
