#pragma once
// The user's favourite questions: rows of app_user_collect, one per question id. Adding and
// removing are change records applied at once and queued without a flush; the chapter and
// paper views of them are answered on the question bank with the favourite ids (a heading
// starred elsewhere counts in none of them).
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

struct CollectPaperTotal
{
    qint64 total = 0;     // distinct favourite top-level questions of the paper
    QString name;
    qint64 id = 0;        // one paper of that name
};

class CollectDatabase
{
public:
    // question: {"id": question id, "question_type", "paper_type", "group_name", "category_id"}.
    static QCoro::Task<void> insert(Json question);
    static QCoro::Task<void> deleteWithId(qint64 questionId);

    // Favourite question ids of the category, in row order; ids that are not integers are left out.
    static QCoro::Task<QList<qint64>> getCollectIdsByCategoryId(qint64 categoryId);
    static QCoro::Task<int> getCollectTotalByCategoryId(qint64 categoryId);

    // Joined with the question bank (top-level questions only), each id once in order of first appearance.
    static QCoro::Task<QList<qint64>> getCollectByPaperId(qint64 categoryId, qint64 paperId);
    static QCoro::Task<QList<qint64>> getCollectQuestionIdsWithChapterIds(qint64 categoryId, QList<qint64> chapterIds);
    static QCoro::Task<QList<CollectPaperTotal>> getTotalCollectGroupByPaper(qint64 categoryId);
    static QCoro::Task<QMap<qint64, qint64>> getTotalCollectQuestionByChapterIds(qint64 categoryId,
                                                                                 QList<qint64> chapterIds);
};
