#include "app/home/smart_paper_dialog.h"

#include "core/models/app_state.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"

#include <QPointer>
#include <cmath>

QString SmartPaperDialog::tag()
{
    return QStringLiteral("zu_ti_setting_dialog");
}

QCoro::Task<std::optional<bool>> SmartPaperDialog::show()
{
    if (!AppState::instance().currCategory()) {
        ToastManager::show(QStringLiteral("未知科目"));
        co_return std::nullopt;
    }
    DialogOptions o;
    o.clickMaskDismiss = false;
    o.backDismiss = false;
    const bool result = co_await OverlayManager::instance()->showDialog(
        tag(), QStringLiteral("qrc:/Quorvel/home/SmartPaperDialog.qml"), {}, o);
    co_return result;
}

SmartPaperState::Builder &SmartPaperState::defaultBuilder()
{
    static Builder b = [](SmartPaperChoice c) { return HomeRunBuilders::smartPaper(c); };
    return b;
}

SmartPaperState::SmartPaperState(QObject *parent)
    : QObject(parent)
    , m_builder(defaultBuilder())
{
}

QVariantList SmartPaperState::levels()
{
    auto entry = [](const QString &label, int value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    return {entry(QStringLiteral("随机"), 0), entry(QStringLiteral("简单"), 1), entry(QStringLiteral("中等"), 2),
            entry(QStringLiteral("困难"), 3)};
}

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

void SmartPaperState::setChapterShare(double share)
{
    // The slider's steps: 0, 10, ..., 100.
    assign(m_chapterShare, std::clamp(std::round(share / 10.0) * 10.0, 0.0, 100.0));
}

int SmartPaperState::chapterPercent() const { return int(std::lround(m_chapterShare)); }
int SmartPaperState::ztiPercent() const { return 100 - chapterPercent(); }

SmartPaperChoice SmartPaperState::choice(qint64 categoryId) const
{
    SmartPaperChoice c;
    c.categoryId = categoryId;
    c.level = m_level;
    c.ztiShare = 100.0 - m_chapterShare;
    c.errorFirst = m_errorFirst;
    c.unDoneFirst = m_unDoneFirst;
    c.randOption = m_randOption;
    c.showAnalysis = m_showAnalysis;
    return c;
}

QCoro::Task<void> SmartPaperState::startPaper()
{
    if (m_starting)
        co_return;
    m_starting = true;
    emit startingChanged();
    LoadingManager::show();
    const SmartPaperChoice c = choice(AppState::instance().currCategoryId());
    auto build = m_builder;
    const int dialogId = m_dialogId;
    QPointer<SmartPaperState> self(this);
    std::optional<StartableRun> run = co_await build(c);
    LoadingManager::hide();
    if (self) {
        self->m_starting = false;
        emit self->startingChanged();
    }
    if (!run || run->dataIds.isEmpty()) {
        ToastManager::show(QStringLiteral("该难度下没有足够的试题，请选择其他难度"));
        co_return;
    }
    OverlayManager::instance()->closeDialogById(dialogId, false);
    run->enter(0);
}

void SmartPaperState::start()
{
    startPaper();
}

void SmartPaperState::cancel()
{
    OverlayManager::instance()->closeDialogById(m_dialogId, false);
}
