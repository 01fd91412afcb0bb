#pragma once
// The sample bank of exam 101 with a signed-in snapshot, the category's feature flags, fixed
// service answers, and helpers that write runs, answers, error-book entries and favourites.
#include "../catalogue/catalogue_fakes.h"
#include "progress_wiring.h"
#include "../practice_builders/builder_fixture.h"

#include "app/startup/app_context.h"
#include "catalogue/special/special_practice.h"
#include "core/nav/navigator.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "practice/run/question_handler.h"

namespace testsupport {

// The outbox double, held shut while a gate is set: the stores' reads wait on it, as they
// wait on the network in the application.
struct GatedSink : RecordingSink
{
    Gate *gate = nullptr;
    QCoro::Task<void> flush() override
    {
        ++flushes;
        if (gate)
            co_await gate->wait();
    }
};

// The service's answers are this world's replies (topErrorReply and secretReply) for the pages
// made with its context().
struct SpecialWorld : AppBuilderWorld, SpecialSource
{
    GatedSink gated;
    std::optional<QList<qint64>> topErrorReply = QList<qint64>{9101001, 9101002, 9101003, 9101004};
    std::optional<int> secretReply = 3;
    int runCounter = 0;

    explicit SpecialWorld(bool quality = true, bool secret = true, bool topError = true) : AppBuilderWorld(101, 1011)
    {
        setFlags(quality, secret, topError);
        testsupport::changeProgressContext([&](ProgressContext &c) { c.records = &gated; });
    }
    ~SpecialWorld()
    {
        Navigator::instance()->removeAllAndShow(QStringLiteral("/login_page"));
        OverlayManager::instance()->reset();
        LoadingManager::reset();
    }

    // This world's service requests, for a context whose pages it outlives.
    std::shared_ptr<SpecialSource> service() { return std::shared_ptr<SpecialSource>(this, [](SpecialSource *) {}); }
    // The standard context with this world's service requests and run clock.
    std::shared_ptr<AppContext> context()
    {
        auto c = AppContext::standard();
        c->special = service();
        // The application's runs on this world's clock, ids and seed.
        auto runs = std::make_shared<RunContext>(*c->runs);
        runs->environment = fakes.environment;
        c->runs = runs;
        return c;
    }

    QCoro::Task<std::optional<QList<qint64>>> topErrorIds(qint64) override { co_return topErrorReply; }
    QCoro::Task<std::optional<int>> secretPaperCount(qint64) override { co_return secretReply; }

    void setFlags(bool quality, bool secret, bool topError)
    {
        ExamListData exam = *AppState::instance().currExam();
        for (auto &c : exam.cats) {
            c.enableQuality = quality;
            c.enableSecret = secret;
            c.enableTopError = topError;
        }
        AppState::instance().setCurrExam(exam);
        AppState::instance().setCurrCategoryList(exam.cats);
        AppState::instance().setCurrCategoryId(category.value_or(1011));
    }

    // A run record of the category; returns its uuid.
    QString addRun(int type, Json changes = Json::object())
    {
        const QString uuid = QStringLiteral("seed-%1").arg(++runCounter);
        Json row{{"uuid", uuid.toStdString()}, {"user_id", 7}, {"bundle_id", "com.example.bundle"},
                 {"category_id", 1011}, {"type", type}, {"success", 0}, {"error", 0},
                 {"created_at", QStringLiteral("2024-03-0%1 09:00:00").arg(1 + runCounter % 7).toStdString()},
                 {"complete_at", "2024-03-01"}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            row[it.key()] = it.value();
        insertRow(db(), "app_user_paper", row);
        return uuid;
    }

    // An answer of a top-level question of the bank (question id) in a run.
    void answerQuestion(qint64 questionId, int result, const QString &uuid, int paperType, bool isError = false)
    {
        const qint64 dataId = count(QStringLiteral("select id from app_question where questionId = %1 and parentId = 0").arg(questionId));
        const qint64 type = count(QStringLiteral("select type from app_question where id = %1").arg(dataId));
        answer({{"uuid", uuid.toStdString()}, {"topic_id", questionId}, {"data_id", dataId}, {"type", type},
                {"category_id", 1011}, {"paper_type", paperType}, {"result", result}, {"is_error", isError ? 1 : 0},
                {"chapter_id", nullptr}, {"created_at", "2024-03-05 10:00:00"}});
    }

    void collect(qint64 questionId)
    {
        insertRow(db(), "app_user_collect",
                  Json{{"question_id", questionId}, {"user_id", 7}, {"bundle_id", "com.example.bundle"},
                       {"category_id", 1011}, {"question_type", 1}, {"paper_type", 2},
                       {"created_at", "2024-03-01 09:00:00"}, {"updated_at", "2024-03-01 09:00:00"}});
    }

    // Top-level active questions of category 1011 outside past papers, by question id.
    QList<qint64> questionIds(int n) const
    {
        return column(QStringLiteral("select distinct questionId from app_question where categoryId = 1011 and parentId = 0"
                                     " and status = 1 and belong <> 1 order by questionId limit %1").arg(n));
    }

    // The same, type introductions ("题型介绍", which are no questions) left out.
    QList<qint64> answerableQuestionIds(int n) const
    {
        return column(QStringLiteral("select distinct questionId from app_question where categoryId = 1011 and parentId = 0"
                                     " and status = 1 and belong <> 1 and type <> -1 order by questionId limit %1").arg(n));
    }

    // The run the question page shows.
    static QuestionHandler *shownRun()
    {
        if (Navigator::instance()->currentRoute() != QStringLiteral("/question_page"))
            return nullptr;
        return qobject_cast<QuestionHandler *>(Navigator::instance()->currentArguments().value("handler").value<QObject *>());
    }
};

} // namespace testsupport
