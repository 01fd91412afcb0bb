#pragma once
// What a run and the builder that makes it take from outside: the clock, random and id source,
// where its records go, the settings and preferences they read, the signed-in user's exam, and
// the pages, dialogs and toasts a run asks for. A builder receives one context with its options
// and hands it to the run it makes; every record a run writes (answers, the error book's, its
// paper record) goes through the context's sink, and the run reaches its pages and the shell
// only through the context's port. What builders and runs read (the bank, the snapshot) comes
// through the progress layer's stores. Start-up builds the application's context (src/app);
// tests build one from fakes.
#include "core/models/category_list_data.h"
#include "core/settings/app_setting.h"
#include "core/settings/chapter_setting.h"
#include "core/settings/daily_setting.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Preferences;
class QuestionHandler;
class RecordSink;
class RunEnvironment;

// The settings runs and builders read, as they stand when read.
class RunSettings
{
public:
    virtual ~RunSettings() = default;
    // The answering preferences ("答对自动下一道题", "答错自动下一道题", the error-book removal count).
    virtual AppSetting answering() const = 0;
    virtual DailySetting daily() const = 0;
    // The category's saved chapter setting, or a default one.
    virtual ChapterSetting chapter(qint64 categoryId) const = 0;
};

// The signed-in user's exam as builders read it.
class RunCatalogue
{
public:
    virtual ~RunCatalogue() = default;
    // The current exam's category with that id; none when it is not one of them.
    virtual std::optional<CategoryListData> category(qint64 categoryId) const = 0;
    // The current exam's title; empty without one.
    virtual QString examTitle() const = 0;
};

// The texts of a run's hand-in dialog.
struct HandInTexts
{
    QString title, firstLine, secondLine, submitText, continueText;
};

// What a run asks of the pages, dialogs and shell around it. The application implements it
// once over its navigator, dialog layer and toasts.
class RunPort
{
public:
    virtual ~RunPort() = default;
    // Opens the question page of run at the question initIndex.
    virtual void showQuestionPage(QuestionHandler &run, int initIndex) = 0;
    // Replaces the question page by the result page of run.
    virtual void showResultPage(QuestionHandler &run) = 0;
    // Leaves the run's page: back, or the page is replaced by route.
    virtual void leave(const std::optional<QString> &route) = 0;
    // The hand-in dialog: whether one is open; the dialog itself, true for "submit", false for
    // "continue" (or closed by closeHandIn).
    virtual bool isHandInOpen() const = 0;
    virtual QCoro::Task<bool> askHandIn(HandInTexts texts) = 0;
    virtual void closeHandIn() = 0;
    // The notice that the exam time is used up; onConfirm runs when it is confirmed. Completes
    // once it has closed.
    virtual QCoro::Task<void> noticeTimeUp(std::function<void()> onConfirm) = 0;
    virtual void toast(const QString &text) = 0;
    // The run in progress the shell reaches (hand-in from the frame, the feedback page's
    // question); nullptr for none. The shell keeps no run alive.
    virtual void setRunInProgress(QuestionHandler *run) = 0;
    virtual QuestionHandler *runInProgress() const = 0;
};

struct RunContext
{
    // The clock, the random source of shuffles and picks, the run ids and the ticker period.
    std::shared_ptr<RunEnvironment> environment;
    // Where the run's answer, error-book and paper records go (the outbox in the application).
    std::shared_ptr<RecordSink> records;
    std::shared_ptr<const RunSettings> settings;
    // The preferences store of resume positions, task lists, counters and sets, asked for at
    // each use (the application's store may be reopened meanwhile).
    std::function<Preferences &()> prefs;
    std::shared_ptr<RunPort> port;
    std::shared_ptr<const RunCatalogue> catalogue;

    // Each member checked: a context without one is a wiring fault (std::logic_error naming it).
    void check() const;
    RunEnvironment &env() const;
    RecordSink &sink() const;
    Preferences &preferences() const;
};
