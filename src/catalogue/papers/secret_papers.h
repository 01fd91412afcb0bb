#pragma once
// The pre-exam mock papers of a category: the service's list split by status, the opening
// time of the current papers derived from the exam date, and the user's best scores.
#include "core/models/paper_list_data.h"
#include "practice/run/practice_type.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <optional>

struct SecretPaperLists
{
    QList<PaperListData> current; // status 1, in the reply's order
    QList<PaperListData> past;    // status 2, in the reply's order
};

struct OpeningSchedule
{
    QDateTime openingTime; // 10:00 on the exam date moved back two months
    QDateTime watchStart;  // three days before that day, 00:00
};

class SecretPapers
{
public:
    // Practice type of mock-paper runs ("考前密卷"); kept apart from past-paper exams (4).
    static constexpr int practiceType = PracticeType::MockPaper;
    static inline const QString path = QStringLiteral("qmr_secret_paper");

    // GET "qmr_secret_paper" {"categoryId"}. A failed request or a reply whose code is not 0
    // gives two empty lists; an item that is no readable paper (or has no id) is left out.
    static QCoro::Task<SecretPaperLists> fetch(qint64 categoryId);
    // The papers of a reply's data: the current and the earlier ones, each a readable paper with
    // an id. The page shows them all (its rows are built as they scroll into view), and the
    // special-practice card counts these same papers.
    static SecretPaperLists split(const Json &data);

    // The schedule for an exam date (local, 00:00); none without a date.
    static std::optional<OpeningSchedule> schedule(const std::optional<QDateTime> &examDate);
    // Open at once: the opening time lies before today's midnight.
    static bool openAt(const OpeningSchedule &s, const QDateTime &now);
    // The watch runs from its start up to the opening time (compared at today's midnight).
    static bool watchAt(const OpeningSchedule &s, const QDateTime &now);

    // For each paper id, the highest score of the user's mock-paper runs of it in the current
    // category; papers without a run are absent.
    static QCoro::Task<QMap<qint64, double>> bestScores(QList<qint64> paperIds);
};
