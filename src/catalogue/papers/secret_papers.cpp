/*
 * Fetches a category's mock papers and sorts them by status, works out when the current ones open,
 * and picks the best stored score for each paper. fetch leaves all reading of the reply to split,
 * which needs no network. schedule produces the two times that openAt and watchAt then compare
 * with the present day; these three are plain computations on their arguments.
 */
#include "catalogue/papers/secret_papers.h"

#include "core/models/model_parse.h"
#include "core/net/webapi.h"
#include "progress/stores/paper_database.h"

#include <QDebug>

QCoro::Task<SecretPaperLists> SecretPapers::fetch(qint64 categoryId)
{
    Json query = Json::object();
    query["categoryId"] = categoryId;
    WebApi api;
    auto request = api.getData(path, std::move(query));
    const Reply reply = co_await std::move(request);
    SecretPaperLists lists;
    if (reply.ok())
        lists = split(reply.data);
    co_return lists;
}

SecretPaperLists SecretPapers::split(const Json &data)
{
    SecretPaperLists lists;
    if (!data.is_array())
        return lists;
    int index = 0;
    for (const auto &item : data) {
        // Counted before any skip, so the number in a warning is the item's place in the reply,
        // starting at 1.
        ++index;
        PaperListData paper;
        // An item that fails to parse costs only itself; the papers after it are still read.
        try {
            paper = PaperListData::fromJson(item);
        } catch (const ModelError &e) {
            qWarning().noquote() << "mock paper" << index << "is unreadable, skipped:" << e.what();
            continue;
        }
        // Without an id a paper can neither be started nor scored.
        if (!paper.id) {
            qWarning().noquote() << "mock paper" << index << "has no id, skipped";
            continue;
        }
        // A paper with any other status goes into neither list.
        if (paper.status == 1)
            lists.current.append(std::move(paper));
        else if (paper.status == 2)
            lists.past.append(std::move(paper));
    }
    return lists;
}

std::optional<OpeningSchedule> SecretPapers::schedule(const std::optional<QDateTime> &examDate)
{
    if (!examDate || !examDate->isValid())
        return std::nullopt;
    // QDate::addMonths keeps the day of the month, cut to the end of a shorter month.
    const QDate baseDate = examDate->date().addMonths(-2);
    const QDateTime baseDay(baseDate, QTime(0, 0));
    OpeningSchedule s;
    // For an exam on 18 May the papers open on 18 March at 10:00, and the watch starts on 15 March
    // at 00:00.
    s.openingTime = baseDay.addMSecs(qint64(10) * 3600 * 1000);
    s.watchStart = baseDay.addMSecs(-qint64(3) * 24 * 3600 * 1000);
    return s;
}

namespace {
QDateTime midnightOf(const QDateTime &now)
{
    return QDateTime(now.date(), QTime(0, 0));
}
} // namespace

// Only the date of now matters. With an opening at 10:00, this is false throughout the opening
// day, when watchAt is true, and turns true the next day, when watchAt ends. The two are never
// true together.
bool SecretPapers::openAt(const OpeningSchedule &s, const QDateTime &now)
{
    return s.openingTime.toMSecsSinceEpoch() < midnightOf(now).toMSecsSinceEpoch();
}

bool SecretPapers::watchAt(const OpeningSchedule &s, const QDateTime &now)
{
    const qint64 today = midnightOf(now).toMSecsSinceEpoch();
    return s.watchStart.toMSecsSinceEpoch() <= today && today < s.openingTime.toMSecsSinceEpoch();
}

QCoro::Task<QMap<qint64, double>> SecretPapers::bestScores(QList<qint64> paperIds)
{
    QMap<qint64, double> best;
    if (paperIds.isEmpty())
        co_return best;
    // Mock-paper runs write their whole record, with the paper id, when they are handed in.
    const QList<Paper> runs = co_await PaperDatabase::getWithType(practiceType);
    for (const Paper &run : runs) {
        if (!run.paperId || !paperIds.contains(*run.paperId))
            continue;
        // A run without a score counts as 0, so its paper still appears in the result.
        const double score = run.lastScore.value_or(0);
        // Looking the entry up first keeps "no run yet" apart from a best score of 0. Runs of 62,
        // 71 and 65 leave 71, whatever their order.
        auto it = best.find(*run.paperId);
        if (it == best.end())
            best.insert(*run.paperId, score);
        else if (score > *it)
            *it = score;
    }
    co_return best;
}
