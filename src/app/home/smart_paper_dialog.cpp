/*
 * Runs the smart paper dialog: it holds the chosen options, builds a paper from them and enters
 * it. show opens the dialog and waits for its closing, while SmartPaperState serves the QML side.
 * On start the choices are copied into SmartPaperOptions, and a builder passed to m_starter turns
 * them into a run wrapped in ClosingRun. That wrapper closes the dialog just before the question
 * page opens, so a build without a run leaves the dialog where it is.
 */
#include "app/home/smart_paper_dialog.h"

#include "core/models/app_state.h"
#include "app/startup/app_seams.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"

#include <cmath>

QString SmartPaperDialog::tag()
{
    return QStringLiteral("zu_ti_setting_dialog");
}

QString SmartPaperState::shortageToast()
{
    return QStringLiteral("该难度下没有足够的试题，请选择其他难度");
}

QString SmartPaperState::failureToast()
{
    return QStringLiteral("加载失败");
}

QCoro::Task<std::optional<bool>> SmartPaperDialog::show(const AppState &state, OverlayManager &overlays)
{
    if (!state.currCategory()) {
        ToastManager::show(QStringLiteral("未知科目"));
        co_return std::nullopt;
    }
    DialogOptions o;
    // Ending the dialog is left to cancel or to a started paper; a tap on the mask or a back press
    // does not do it.
    o.clickMaskDismiss = false;
    o.backDismiss = false;
    const QString dialogTag = tag();
    const QString component = QStringLiteral("qrc:/Quorvel/home/SmartPaperDialog.qml");
    auto shown = overlays.showDialog(dialogTag, component, QVariantMap(), std::move(o));
    const bool result = co_await std::move(shown);
    co_return result;
}

SmartPaperState::SmartPaperState(QObject *parent) : SmartPaperState(nullptr, parent) {}

SmartPaperState::SmartPaperState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    // The starter's busy state is what QML sees as starting, so it needs no flag of its own here.
    connect(&m_starter, &RunStarter::busyChanged, this, &SmartPaperState::startingChanged);
}

QVariantList SmartPaperState::levels()
{
    auto entry = [](const QString &label, int value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    return {entry(QStringLiteral("随机"), 0), entry(QStringLiteral("简单"), 1), entry(QStringLiteral("中等"), 2),
            entry(QStringLiteral("困难"), 3)};
}

// The equality test stops a control that writes its own value back from causing another round of
// changed. Both arguments must have the same type, or T cannot be deduced.
template <typename T> void SmartPaperState::assign(T &field, T value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void SmartPaperState::setLevel(int level) { assign(m_level, level); }
void SmartPaperState::setShowAnalysis(bool on) { assign(m_showAnalysis, on); }
void SmartPaperState::setRandOption(bool on) { assign(m_randOption, on); }
void SmartPaperState::setErrorFirst(bool on) { assign(m_errorFirst, on); }
void SmartPaperState::setUnDoneFirst(bool on) { assign(m_unDoneFirst, on); }

// Rounds to the nearest ten, then clamps: 44 gives 40, 47 gives 50 and 108 gives 100. Moves within
// one step yield the same double, so assign emits nothing for them.
void SmartPaperState::setChapterShare(double share)
{
    // The slider's steps: 0, 10, ..., 100.
    assign(m_chapterShare, std::clamp(std::round(share / 10.0) * 10.0, 0.0, 100.0));
}

int SmartPaperState::chapterPercent() const { return int(std::lround(m_chapterShare)); }
// Taken as the remainder, so that the two percentages always add up to 100.
int SmartPaperState::ztiPercent() const { return 100 - chapterPercent(); }

SmartPaperOptions SmartPaperState::options(qint64 categoryId) const
{
    SmartPaperOptions o;
    o.categoryId = categoryId;
    o.wrongFirst = m_errorFirst;
    o.level = m_level;
    o.randOption = m_randOption;
    o.showAnalysis = m_showAnalysis;
    o.unansweredFirst = m_unDoneFirst;
    // The slider holds the chapter share, but the builder wants the past-paper share: 70 becomes
    // 30.
    o.pastPaperShare = 100 - chapterPercent();
    return o;
}

namespace {
// The paper as the starter enters it: the dialog is closed first, so the question page opens
// with nothing over it.
class ClosingRun final : public StartableRun
{
public:
    // Takes over the run, which must not be null, since the methods below use it unchecked. The
    // overlay manager is only borrowed and has to outlive this object. The dialog id is a copy, so
    // closing does not depend on the dialog's state object.
    ClosingRun(std::unique_ptr<StartableRun> run, OverlayManager *overlays, int dialogId)
        : m_run(std::move(run))
        , m_overlays(overlays)
        , m_dialogId(dialogId)
    {
    }
    QList<std::optional<qint64>> questionDataIds() const override { return m_run->questionDataIds(); }
    std::optional<int> sortType() const override { return m_run->sortType(); }
    void discard() override { m_run->discard(); }
    bool enterQuestionPage(int index) override
    {
        // An empty run leaves the dialog open for another choice. The false passed here is the
        // same result cancel gives, so show's caller cannot tell a started paper from a cancelled
        // one.
        if (!m_run->questionDataIds().isEmpty())
            m_overlays->closeDialogById(m_dialogId, false);
        return m_run->enterQuestionPage(index);
    }

private:
    std::unique_ptr<StartableRun> m_run;
    OverlayManager *m_overlays;
    int m_dialogId;
};
} // namespace

QCoro::Task<RunStarter::Outcome> SmartPaperState::startPaper()
{
    const AppContext &context = m_context.get(this);
    // A snapshot: changing a switch while the paper is being built does not affect it.
    const SmartPaperOptions o = options(context.appState->currCategoryId());
    const std::shared_ptr<SmartPaperBuilder> papers = context.smartPapers;
    OverlayManager *overlays = &*context.overlays;
    const int dialogId = m_dialogId;
    RunStartOptions start;
    start.emptyToast = shortageToast();
    // A failed bank read is no shortage of questions; the dialog stays open for another try.
    start.failureToast = failureToast();
    // The lambda is itself a coroutine and reads overlays and dialogId after its wait. Captures
    // live in the lambda object, not in the coroutine frame, so the builder must stay alive until
    // its task has finished.
    RunStarter::Builder builder = [papers, o, overlays, dialogId]() -> QCoro::Task<std::unique_ptr<StartableRun>> {
        auto built = papers->build(o);
        std::unique_ptr<StartableRun> run = co_await std::move(built);
        // No run is passed on as null rather than wrapped, so the starter can still recognise it.
        if (!run)
            co_return std::unique_ptr<StartableRun>();
        co_return std::make_unique<ClosingRun>(std::move(run), overlays, dialogId);
    };
    auto task = m_starter.start(std::move(builder), std::move(start));
    const RunStarter::Outcome outcome = co_await std::move(task);
    co_return outcome;
}

void SmartPaperState::start()
{
    Unawaited::start(startPaper(), QStringLiteral("Smart paper"), QStringLiteral("试题载入失败，请联系客服"));
}

void SmartPaperState::cancel()
{
    m_context.get(this).overlays->closeDialogById(m_dialogId, false);
}
