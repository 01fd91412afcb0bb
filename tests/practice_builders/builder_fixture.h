#pragma once
// Builder tests: the sample bank of an exam (read-only), a signed-in snapshot with a recording
// outbox, and a run context made of fakes (run_fakes.h): the exam's categories with their belong
// totals counted by plain SQL, the chapter and daily settings the test sets, a preferences file
// of the world's own, and a fixed clock, UUID source and random seed.
#include "await_task.h"
#include "manual_clock.h"
#include "run_fakes.h"
#include "../progress_stores/store_fixture.h"

#include "bank/models/question_models.h"
#include "core/models/app_state.h"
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
    // What the builders read, as the test sets it: the answering, daily and chapter settings,
    // the exam's title and categories, and the preferences.
    FixedRunSettings &settings = *fakes.settings;
    FixedRunCatalogue &catalogue = *fakes.catalogue;
    Preferences &prefs = *fakes.prefs;

    // What the builders are handed: the fakes, with the stores' sink.
    RunContext context() const
    {
        RunContext c = fakes.context();
        c.records = std::make_shared<StoresRecordSink>();
        return c;
    }

    explicit BuilderWorld(int examId = 101, qint64 categoryId = 1011)
        : BuilderWorld(sampleBankPath(examId), examId, categoryId)
    {
    }
    // The same on another bank file (of exam examId).
    BuilderWorld(const QString &bankFile, int examId, qint64 categoryId)
    {
        switchExam(bankFile, examId, categoryId);
    }
    // The user moves to another exam: its bank, its categories, categoryId shown; the snapshot
    // and the preferences stay.
    void switchExam(const QString &bankFile, int examId, qint64 categoryId)
    {
        category = categoryId;
        settings.chapters.remove(categoryId);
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
        catalogue.title = exam.title;
        catalogue.categories = exam.cats;
        // The catalogue's loaders some tests drive beside the builders read the exam where the
        // application keeps it.
        AppState::instance().setCurrExam(exam);
        AppState::instance().setCurrCategoryList(exam.cats);
        AppState::instance().setCurrCategoryId(categoryId);
    }

    // Changes a category of the exam (its paper layout, its totals) for the builders and for
    // the catalogue's loaders alike.
    void editCategory(qint64 categoryId, const std::function<void(CategoryListData &)> &edit)
    {
        for (CategoryListData &c : catalogue.categories)
            if (c.id == categoryId)
                edit(c);
        AppState::instance().setCurrCategoryList(catalogue.categories);
    }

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

// The process's preferences and settings, as the application's pages and loaders read them,
// start afresh (in the data folder of the world that holds this, which must be set first) and
// the shared preferences are emptied again at the end.
struct FreshAppStores
{
    explicit FreshAppStores(qint64 categoryId)
    {
        Preferences::resetShared();
        SettingProvider::instance().saveDailySetting(DailySetting{});
        SettingProvider::instance().saveChapterSetting(categoryId, ChapterSetting{});
    }
    ~FreshAppStores() { Preferences::resetShared(); }
};

// A builder world for the tests of the application's pages and loaders (which read the
// process's stores) with fresh stores. They are made after the world, in its data folder.
struct AppBuilderWorld : BuilderWorld
{
    FreshAppStores appStores;

    explicit AppBuilderWorld(int examId = 101, qint64 categoryId = 1011)
        : BuilderWorld(examId, categoryId), appStores(categoryId)
    {
    }
    AppBuilderWorld(const QString &bankFile, int examId, qint64 categoryId)
        : BuilderWorld(bankFile, examId, categoryId), appStores(categoryId)
    {
    }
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

// A group of a paper layout: total questions of the type, each worth score.
inline PaperGroupData layoutGroup(int type, int total, double score = 1)
{
    PaperGroupData g;
    g.qType = type;
    g.total = total;
    g.score = score;
    g.name = QStringLiteral("题组");
    return g;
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
