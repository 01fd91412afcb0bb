#include "practice/builders/chapter_builders.h"

QString ChapterBuilders::taskListKey(qint64 categoryId)
{
    return QStringLiteral("daily_task_list_") + QString::number(categoryId);
}

QCoro::Task<BuiltRun> ChapterBuilders::getQuestionByChapters(ChapterRunOptions options)
{
    Q_UNUSED(options);
    co_return BuiltRun{};
}

QCoro::Task<BuiltRun> ChapterBuilders::getDailyQuestionByCategory(qint64 categoryId)
{
    Q_UNUSED(categoryId);
    co_return BuiltRun{};
}
