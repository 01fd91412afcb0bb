#pragma once
// Builder tests: the sample bank of an exam (read-only), a signed-in snapshot with a recording
// outbox, a fresh preferences store, the exam's categories with their belong totals counted by
// plain SQL, and a fixed clock, UUID source and random seed.
#include "manual_clock.h"
#include "run_fakes.h"
#include "../progress_stores/store_fixture.h"

#include "bank/models/question_models.h"
#include "core/models/app_state.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "practice/run/run_environment.h"
#include "progress/stores/store_support.h"

#include <QDir>
#include <QPointer>
#include <functional>
#include <QSet>
#include <algorithm>
#include <memory>

namespace testsupport {

// The process's settings, categories and sink as a run context reads them: builder tests set
// the chapter and daily settings and the exam's categories where the application keeps them.
struct ProviderSettings : RunSettings
{
    AppSetting answering() const override { return SettingProvider::instance().appSetting(); }
    DailySetting daily() const override { return SettingProvider::instance().dailySetting(); }
    ChapterSetting chapter(qint64 categoryId) const override
    {
        return SettingProvider::instance().getChapterSetting(categoryId);
    }
};
struct CurrentExamCatalogue : RunCatalogue
{
    std::optional<CategoryListData> category(qint64 categoryId) const override
    {
        return AppState::instance().getCategoryById(categoryId);
    }
    QString examTitle() const override
    {
        const auto &exam = AppState::instance().currExam();
        return exam ? exam->title : QString();
    }
};
struct StoresSink : RecordSink
{
    // The world's double keeps the run's records as the queue would, unapplied.
    static RecordSink &target()
    {
        RecordSink *queue = ProgressContext::current().records;
        return queue ? *queue : RecordSink::current();
    }
    bool addRecord(Json properties, const QString &type) override { return target().addRecord(std::move(properties), type); }
    QCoro::Task<void> flush() override { return target().flush(); }
};

inline QString sampleBankPath(int examId)
{
    return QDir(qEnvironmentVariable("QUORVEL_BUILD_DIR")).filePath(QStringLiteral("samples/questions_%1.db").arg(examId));
}

struct BuilderWorld : StoreWorld
{
    std::unique_ptr<SqliteDatabase> bank;
    testsupport::ProgressWiring builderWiring;
    // The run clock fixed at fixedNow(), run ids "run-1", "run-2", ..., seed 7.
    RunFakes fakes{fixedNow(), 7, QStringLiteral("run-")};

    // What the builders are handed: the fakes' clock, ids, seed and port; the stores' sink; the
    // settings, categories and preferences the test set up.
    RunContext context() const
    {
        RunContext c = fakes.context();
        c.records = std::make_shared<StoresSink>();
        c.settings = std::make_shared<ProviderSettings>();
        c.catalogue = std::make_shared<CurrentExamCatalogue>();
        c.prefs = []() -> Preferences & { return Preferences::shared(); };
        return c;
    }

    explicit BuilderWorld(int examId = 101, qint64 categoryId = 1011)
        : BuilderWorld(sampleBankPath(examId), examId, categoryId)
    {
    }
    // The same on another bank file (of exam examId).
    BuilderWorld(const QString &bankFile, int examId, qint64 categoryId)
    {
        Preferences::resetShared();
        SettingProvider::instance().saveDailySetting(DailySetting{});
        switchExam(bankFile, examId, categoryId);
    }
    // The user moves to another exam: its bank, its categories, categoryId shown; the snapshot
    // and the preferences stay.
    void switchExam(const QString &bankFile, int examId, qint64 categoryId)
    {
        category = categoryId;
        SettingProvider::instance().saveChapterSetting(categoryId, ChapterSetting{});
        auto opened = std::make_unique<SqliteDatabase>(bankFile, SqliteDatabase::Mode::ReadOnly);
        builderWiring.change([&opened](ProgressContext &c) {
            c.bank = testsupport::borrowedBank(*opened);
            c.clock = testsupport::wallClock([] { return fixedNow(); });
        });
        bank = std::move(opened);

        ExamListData exam;
        exam.id = examId;
        exam.title = examId == 101 ? QStringLiteral("一级建造师（建筑工程）") : QStringLiteral("二级建造师（市政公用工程）");
        auto st = bank->prepare(QStringLiteral("select distinct categoryId from app_question order by 1"));
        while (st.step()) {
            CategoryListData c;
            c.id = st.int64(0);
            c.name = QStringLiteral("科目%1").arg(c.id);
            std::map<int, qint64> totals{{0, 0}, {2, 0}};
            for (int belong : {0, 1, 2})
                if (qint64 n = count(QStringLiteral("select count(*) from app_question where categoryId = %1 and parentId = 0"
                                                    " and status = 1 and belong = %2").arg(c.id).arg(belong)))
                    totals[belong] = n;
            c.belongTotals = totals;
            exam.cats.append(c);
        }
        AppState::instance().setCurrExam(exam);
        AppState::instance().setCurrCategoryList(exam.cats);
        AppState::instance().setCurrCategoryId(categoryId);
    }
    ~BuilderWorld() { Preferences::resetShared(); }

    // The first column of a statement on the bank, as integers.
    QList<qint64> column(const QString &sql) const
    {
        QList<qint64> out;
        auto st = bank->prepare(sql);
        while (st.step())
            out << st.int64(0);
        return out;
    }
    qint64 count(const QString &sql) const
    {
        const auto c = column(sql);
        return c.isEmpty() ? 0 : c.first();
    }

    // Writes one answer row into the snapshot (a run of its own unless "uuid" is given).
    void answer(Json changes)
    {
        if (!changes.contains("uuid"))
            changes["uuid"] = QStringLiteral("answer-%1").arg(++answerCounter).toStdString();
        insertRow(db(), "app_user_result", answerRow(std::move(changes)));
    }
    int answerCounter = 0;
};

inline QList<qint64> idsOf(const QList<QuestionListData> &list)
{
    QList<qint64> out;
    for (const auto &q : list)
        out << q.id.value_or(-1);
    return out;
}

inline QList<qint64> sortedIds(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The run's questions group by group: "type:count" per group.
inline QStringList groupShape(const QuestionDetailData &d)
{
    QStringList out;
    for (const auto &g : d.groups)
        out << QStringLiteral("%1:%2").arg(g.qtype).arg(g.questionList.size());
    return out;
}

} // namespace testsupport
