#pragma once
// Small runs written out for the answering, question view and page tests: choice, typed and
// case questions handed to a real QuestionHandler whose context is made of fakes (a port that
// writes down its calls, a sink that keeps the records, fixed settings, a private preferences
// file, a fixed clock and seed). Nothing process-wide is reset.
#include "run_fakes.h"
#include "await_task.h"

#include "practice/run/question_handler.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

inline QuestionOptionData option(const QString &letter, const QString &html)
{
    QuestionOptionData o;
    o.seq = letter;
    o.content = html;
    return o;
}

// A question with options A.. (one per text) and the correct letters "A,C".
inline QuestionListData question(qint64 id, const QString &answer, int options = 4, qint64 dataId = 0)
{
    QuestionListData q;
    q.id = id;
    q.dataId = dataId ? dataId : id + 1000;
    q.categoryId = 7;
    q.paperId = 30;
    q.chapterPath = {41, 42, 43};
    q.content = QStringLiteral("<p>第%1题题干</p>").arg(id);
    q.answerOption = answer;
    q.score = 2;
    q.analysisText = QStringLiteral("<p>解析%1</p>").arg(id);
    for (int i = 0; i < options; ++i)
        q.optionList.append(option(QString(QChar('A' + i)), QStringLiteral("选项%1").arg(QChar('A' + i))));
    return q;
}

inline QuestionListData typed(qint64 id)
{
    QuestionListData q = question(id, QString(), 0);
    q.type = QuestionType::FillIn;
    return q;
}

inline QuestionListData caseQuestion(qint64 id, int children)
{
    QuestionListData q = question(id, QString(), 0);
    q.content = QStringLiteral("<p>案例材料</p>");
    for (int k = 0; k < children; ++k) {
        QuestionListData c = question(id * 10 + k, QStringLiteral("B"), 4, id * 100 + k);
        c.type = QuestionType::Single;
        q.subList.append(c);
    }
    return q;
}

inline QuestionDetailData header(int practiceType, bool exam = false)
{
    QuestionDetailData d(7, exam, QStringLiteral("测试练习"), practiceType);
    d.id = QStringLiteral("run-uuid");
    d.chapterId = 41;
    d.chapterName = QStringLiteral("第一章");
    d.paperId = 30;
    d.paperName = QStringLiteral("真题卷");
    d.isSave = false;
    return d;
}

using CaughtRecords = testsupport::KeptRecords;

// The fakes of one test and the runs made with them.
struct QuestionTestHome
{
    testsupport::RunFakes fakes;
    QTemporaryDir &dir = fakes.dir;
    testsupport::KeptRecords &sink = *fakes.sink;
    testsupport::FixedRunSettings &settings = *fakes.settings;
    testsupport::FakeRunPort &port = *fakes.port;
    Preferences &prefs = *fakes.prefs;
    // What makeRun hands its runs; a test may swap parts (the application's port, say).
    RunContext context = fakes.context();

    // Groups one question list per type in the given order.
    std::unique_ptr<QuestionHandler> makeRun(QuestionDetailData detail, QList<QuestionGroupData> groups,
                                             std::optional<EarlierAnswers> earlier = std::nullopt)
    {
        detail.groups = std::move(groups);
        auto run = std::make_unique<QuestionHandler>(context);
        testsupport::awaitTask(run->initQuestionList(std::move(detail), std::move(earlier)));
        return run;
    }
};
