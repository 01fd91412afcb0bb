/*
 * Lets a practice run go through its usual steps with nothing on screen and nothing saved.
 * runContext fills one RunContext with null implementations for output and with adapters that ask
 * the process-wide singletons anew at each call, so settings or categories changed after the
 * context is made still reach the run. Contexts have separate environments and ports but share
 * those singletons.
 */
#pragma once
// The run context of the timed tools: no pages or dialogs (a port that shows nothing), records
// dropped, the process's settings, categories and preferences, and one seeded environment.
#include "core/models/app_state.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "practice/run/run_context.h"
#include "practice/run/run_environment.h"
#include "progress/stores/record_sink.h"

#include <memory>

namespace benchsupport {

struct NullSink : RecordSink
{
    // Reports success though the record is dropped, so the caller sees no failed write.
    bool addRecord(Json, const QString &) override { return true; }
    QCoro::Task<void> flush() override { co_return; }
};

struct NullPort : RunPort
{
    void showQuestionPage(QuestionHandler &, int) override {}
    void showResultPage(QuestionHandler &) override {}
    void leave(const std::optional<QString> &) override {}
    bool isHandInOpen() const override { return false; }
    QCoro::Task<bool> askHandIn(HandInTexts) override { co_return false; }
    void closeHandIn() override {}
    // The callback passed in is dropped without being called, and the task finishes without
    // waiting for anyone.
    QCoro::Task<void> noticeTimeUp(std::function<void()>) override { co_return; }
    void toast(const QString &) override {}
    void setRunInProgress(QuestionHandler *run) override { m_run = run; }
    QuestionHandler *runInProgress() const override { return m_run; }

private:
    // Not owned: whoever sets the run has to clear or replace it before that handler is destroyed.
    QuestionHandler *m_run = nullptr;
};

struct ProcessSettings : RunSettings
{
    AppSetting answering() const override { return SettingProvider::instance().appSetting(); }
    DailySetting daily() const override { return SettingProvider::instance().dailySetting(); }
    ChapterSetting chapter(qint64 categoryId) const override
    {
        return SettingProvider::instance().getChapterSetting(categoryId);
    }
};

struct ProcessCatalogue : RunCatalogue
{
    std::optional<CategoryListData> category(qint64 categoryId) const override
    {
        return AppState::instance().getCategoryById(categoryId);
    }
    // Empty while no exam is current.
    QString examTitle() const override
    {
        const auto &exam = AppState::instance().currExam();
        return exam ? exam->title : QString();
    }
};

inline RunContext runContext(std::uint64_t seed)
{
    RunContext c;
    c.environment = std::make_shared<RunEnvironment>();
    c.environment->seed(seed);
    c.records = std::make_shared<NullSink>();
    c.settings = std::make_shared<ProcessSettings>();
    c.prefs = []() -> Preferences & { return Preferences::shared(); };
    c.port = std::make_shared<NullPort>();
    c.catalogue = std::make_shared<ProcessCatalogue>();
    return c;
}

} // namespace benchsupport
