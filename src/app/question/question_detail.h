#pragma once
// What the analysis panel shows beside the analysis text: the answer statistics of the user and
// of all users, the comments, the analysis HTML with bordered table cells and the table of a
// shuffled question's option letters. Pure rules, no window and no service.
#include "core/account/comment_api.h"
#include "core/json.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <optional>

// The answer statistics of one question in a run.
struct StatisticData
{
    qint64 com = 0;         // answers by all users of the service, plus the user's own stored ones
    qint64 success = 0;     // right answers among them
    qint64 selfCom = 0;     // the user's own stored answers
    qint64 selfSuccess = 0; // the user's own stored right answers
    bool operator==(const StatisticData &) const = default;
};
Q_DECLARE_METATYPE(StatisticData)
Q_DECLARE_METATYPE(QList<CommentListData>)

namespace QuestionDetail {

// The comments of a reply's "data": every entry of "commentList" in reply order. An entry
// without "created_at" is kept without a time; an entry that cannot be read at all is left out,
// so one bad comment never hides the others.
QList<CommentListData> comments(const Json &data);

// The service's counts ("statistic"."com"/"success", numbers or texts; anything unreadable is
// 0) plus the user's own stored counts (com = answers, total = right answers).
StatisticData statistic(const Json &data, std::optional<qint64> ownCom, std::optional<qint64> ownTotal);

// One committed answer while the statistics are loaded.
void countAnswer(StatisticData &s, bool right);

// "作答本题(个人)", "做错次数(个人)", "作答本题(全站)": the figure followed by "次"; a figure
// below 0 reads 0.
QString selfAnswersText(const StatisticData &s);
QString selfWrongText(const StatisticData &s);
QString allAnswersText(const StatisticData &s);
// "答错率(全站)": (com - success) / com in percent, two decimals at most, then "%"; 0% without
// answers; kept within 0% and 100% when success is above com or below 0.
QString errorRateText(const StatisticData &s);

// The analysis HTML: every single-line table cell rewritten as a bordered cell holding its
// plain text (escaped, so it stays text); "<p>该题目暂无讲解～</p>" for an empty analysis.
// Not yet made safe for display (QuestionHtml::sanitize does that).
QString analysisHtml(const QString &analysis);

// The shuffle table's letter columns: each letter before the shuffle, ascending, over the
// letter it is shown as.
struct ShuffleColumn
{
    QString before;
    QString after;
    bool operator==(const ShuffleColumn &) const = default;
};
QList<ShuffleColumn> shuffleColumns(const QMap<QString, QString> &randMap);

} // namespace QuestionDetail
