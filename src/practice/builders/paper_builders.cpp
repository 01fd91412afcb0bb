#include "practice/builders/paper_builders.h"

QString PaperBuilders::participantKey(qint64 paperId)
{
    return QStringLiteral("paper_com_") + QString::number(paperId);
}

QCoro::Task<BuiltRun> PaperBuilders::getPaperData(PaperRunOptions options)
{
    Q_UNUSED(options);
    co_return nullptr;
}

QCoro::Task<BuiltRun> PaperBuilders::getPaperWithPaperInfo(PaperListData paper, qint64 categoryId)
{
    Q_UNUSED(paper);
    Q_UNUSED(categoryId);
    co_return nullptr;
}

QCoro::Task<BuiltRun> PaperBuilders::getUTiData(SmartPaperOptions options)
{
    Q_UNUSED(options);
    co_return nullptr;
}

QCoro::Task<QList<PaperListData>> PaperBuilders::getZTiData(qint64 categoryId)
{
    Q_UNUSED(categoryId);
    co_return {};
}
