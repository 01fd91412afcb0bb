#pragma once
// A run context made of fakes, for tests that build runs without the application: a port that
// writes down every call and keeps a small page stack, a sink that keeps the records (or refuses
// them), settings and exam the test sets, a preferences file of the test's own, and one run
// environment on a fixed clock, UUID counter and seed. Nothing process-wide is touched.
#include "manual_clock.h"

#include "core/preferences.h"
#include "practice/run/question_handler.h"
#include "practice/run/run_context.h"
#include "practice/run/run_environment.h"
#include "progress/stores/record_sink.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class FakeRunPort : public RunPort
{
public:
    // Every call, in order: "question 2", "result", "back", "replace /feed_back_page",
    // "hand-in 提交练习", "close hand-in", "time-up", "toast <text>".
    QStringList calls;
    // The routes the calls left, as a page stack (the run opens from "/chapter_page").
    QStringList pages{QStringLiteral("/chapter_page")};
    QStringList toasts;
    QPointer<QuestionHandler> shownRun;
    int shownIndex = -1;
    std::optional<HandInTexts> handInTexts; // the open hand-in dialog's texts
    bool timeUpOpen = false;

    QString currentRoute() const { return pages.isEmpty() ? QString() : pages.last(); }
    bool handInOpen() const { return handInTexts.has_value(); }
    int dialogCount() const { return int(handInOpen()) + int(timeUpOpen); }

    // Answers the open hand-in dialog: true "submit", false "continue".
    void answerHandIn(bool submit)
    {
        handInTexts.reset();
        m_handInAnswer = submit;
        if (m_handInGate)
            m_handInGate->setObjectName(QStringLiteral("answered")); // wakes askHandIn
    }
    // Confirms the time-up notice.
    void confirmTimeUp()
    {
        if (!timeUpOpen)
            return;
        timeUpOpen = false;
        if (m_onConfirm)
            std::exchange(m_onConfirm, {})();
        if (m_timeUpGate)
            m_timeUpGate->setObjectName(QStringLiteral("closed")); // wakes noticeTimeUp
    }

    void showQuestionPage(QuestionHandler &run, int initIndex) override
    {
        calls << QStringLiteral("question %1").arg(initIndex);
        pages << QStringLiteral("/question_page");
        shownRun = &run;
        shownIndex = initIndex;
    }
    void showResultPage(QuestionHandler &run) override
    {
        calls << QStringLiteral("result");
        if (!pages.isEmpty())
            pages.removeLast();
        pages << QStringLiteral("/question_result_page");
        shownRun = &run;
    }
    void leave(const std::optional<QString> &route) override
    {
        if (!pages.isEmpty())
            pages.removeLast();
        if (route) {
            calls << QStringLiteral("replace ") + *route;
            pages << *route;
        } else {
            calls << QStringLiteral("back");
        }
    }
    bool isHandInOpen() const override { return handInOpen(); }
    QCoro::Task<bool> askHandIn(HandInTexts texts) override
    {
        calls << QStringLiteral("hand-in ") + texts.title;
        handInTexts = texts;
        m_handInAnswer = false;
        m_handInGate = std::make_unique<QObject>();
        co_await qCoro(m_handInGate.get(), &QObject::objectNameChanged);
        co_return m_handInAnswer;
    }
    void closeHandIn() override
    {
        calls << QStringLiteral("close hand-in");
        if (handInOpen())
            answerHandIn(false);
    }
    QCoro::Task<void> noticeTimeUp(std::function<void()> onConfirm) override
    {
        calls << QStringLiteral("time-up");
        timeUpOpen = true;
        m_onConfirm = std::move(onConfirm);
        m_timeUpGate = std::make_unique<QObject>();
        co_await qCoro(m_timeUpGate.get(), &QObject::objectNameChanged);
    }
    void toast(const QString &text) override
    {
        calls << QStringLiteral("toast ") + text;
        toasts << text;
    }
    void setRunInProgress(QuestionHandler *run) override { m_current = run; }
    QuestionHandler *runInProgress() const override { return m_current.data(); }

private:
    // Objects whose renaming answers the dialog awaited on them.
    std::unique_ptr<QObject> m_handInGate, m_timeUpGate;
    bool m_handInAnswer = false;
    QPointer<QuestionHandler> m_current;
    std::function<void()> m_onConfirm;
};

// Keeps the records it is given; refuses them all while refuse is set.
struct KeptRecords : RecordSink
{
    QList<QPair<QString, Json>> records;
    bool refuse = false;
    bool addRecord(Json properties, const QString &type) override
    {
        if (refuse)
            return false;
        records.append({type, std::move(properties)});
        return true;
    }
    QCoro::Task<void> flush() override { co_return; }
    QStringList types() const
    {
        QStringList t;
        for (const auto &r : records)
            t << r.first;
        return t;
    }
};

// Answering settings as the test sets them: no automatic advance unless asked.
struct FixedRunSettings : RunSettings
{
    AppSetting app = [] {
        AppSetting s;
        s.successNext = false;
        s.errorNext = false;
        return s;
    }();
    DailySetting dailySetting;
    QHash<qint64, ChapterSetting> chapters;
    AppSetting answering() const override { return app; }
    DailySetting daily() const override { return dailySetting; }
    ChapterSetting chapter(qint64 categoryId) const override { return chapters.value(categoryId); }
};

struct FixedRunCatalogue : RunCatalogue
{
    QList<CategoryListData> categories;
    QString title;
    std::optional<CategoryListData> category(qint64 categoryId) const override
    {
        for (const CategoryListData &c : categories)
            if (c.id == categoryId)
                return c;
        return std::nullopt;
    }
    QString examTitle() const override { return title; }
};

// The fakes and the context made of them. now: the run clock's fixed local time.
struct RunFakes
{
    QTemporaryDir dir;
    std::shared_ptr<FakeRunPort> port = std::make_shared<FakeRunPort>();
    std::shared_ptr<KeptRecords> sink = std::make_shared<KeptRecords>();
    std::shared_ptr<FixedRunSettings> settings = std::make_shared<FixedRunSettings>();
    std::shared_ptr<FixedRunCatalogue> catalogue = std::make_shared<FixedRunCatalogue>();
    std::shared_ptr<RunEnvironment> environment;
    std::unique_ptr<Preferences> prefs;
    int uuidCounter = 0;

    explicit RunFakes(QDateTime now = QDateTime(QDate(2024, 3, 8), QTime(9, 30)), std::uint64_t seed = 42,
                      QString uuidPrefix = QStringLiteral("uuid-"))
    {
        environment = std::make_shared<RunEnvironment>(wallClock([now] { return now; }));
        environment->seed(seed);
        environment->setUuidSource([this, uuidPrefix] { return uuidPrefix + QString::number(++uuidCounter); });
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
    }

    RunContext context() const
    {
        RunContext c;
        c.environment = environment;
        c.records = sink;
        c.settings = settings;
        c.prefs = [p = prefs.get()]() -> Preferences & { return *p; };
        c.port = port;
        c.catalogue = catalogue;
        return c;
    }
};

} // namespace testsupport
