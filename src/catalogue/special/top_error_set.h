#pragma once
// The top-error set of a category ("高频错题"): the question ids the service names as the ones
// answered wrong most often. The set being practised is the newest top-error run's record; the
// helpers here compare a fresh list with it and fold the user's answers into the figures.
#include "progress/stores/history_database.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct TopErrorDiff
{
    int added = 0;   // new ids not in the shown set
    int removed = 0; // ids of the shown set not in the new list
    bool changed() const { return added != 0 || removed != 0; }
};

class TopErrorSet
{
public:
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
