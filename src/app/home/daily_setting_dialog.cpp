/*
 * Opens the daily setting dialog and backs it with an editable copy of the stored setting. On the
 * calling side, show resolves the category, opens the QML component and suspends until the dialog
 * closes with a bool. On the QML side, edits change m_copy and are announced through changed;
 * confirm writes the copy back, while cancel leaves the stored setting alone. Both close the
 * dialog by m_dialogId, so that id has to be set before either runs.
 */
#include "app/home/daily_setting_dialog.h"

#include "catalogue/home/home_dashboard.h"
#include "core/models/app_state.h"
#include "core/settings/setting_provider.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"

namespace {
constexpr int kMaxNumber = 999;
QVariantMap dialogProperties(qint64 categoryId)
{
    QVariantMap m;
    m.insert(QStringLiteral("categoryId"), categoryId);
    return m;
}
// Must accept the same numbers as presets(): a stored number refused here goes to the custom box
// instead.
bool isPreset(int n)
{
    return n == 10 || n == 15 || n == 20 || n == 30;
}
} // namespace

QString DailySettingDialog::tag()
{
    return QStringLiteral("daily_setting_dialog");
}

QCoro::Task<std::optional<bool>> DailySettingDialog::show(const AppState &state, OverlayManager &overlays)
{
    const auto category = state.currCategory();
    if (!category) {
        ToastManager::show(QStringLiteral("未知科目"));
        co_return std::nullopt;
    }
    DialogOptions o;
    // A tap on the mask or a back press is kept from dropping an unsaved edit.
    o.clickMaskDismiss = false;
    o.backDismiss = false;
    // The call's arguments are named and the task awaited apart from the call (no temporary
    // inside the co_await expression).
    const QString dialogTag = tag();
    const QString component = QStringLiteral("qrc:/Quorvel/home/DailySettingDialog.qml");
    QVariantMap properties = dialogProperties(category->id);
    auto shown = overlays.showDialog(dialogTag, component, std::move(properties), std::move(o));
    const bool saved = co_await std::move(shown);
    co_return saved;
}

DailySettingState::DailySettingState(QObject *parent) : DailySettingState(nullptr, parent) {}

DailySettingState::DailySettingState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    m_context.whenKnown(this, [this](const AppContext &c) { copyStored(c); });
}

void DailySettingState::classBegin()
{
    m_context.begin(this);
}

void DailySettingState::copyStored(const AppContext &context)
{
    m_copy = context.settings->dailySetting().clone();
    // A stored 20 leaves the custom box empty and counts as a preset; a stored 25 puts "25" into
    // the box.
    m_custom = isPreset(m_copy.number) ? QString() : QString::number(m_copy.number);
    m_categoryId = context.appState->currCategoryId();
}

QString DailySettingState::filterInput(const QString &text)
{
    // Four digits, one more than kMaxNumber has, let 1500 arrive whole and be capped instead of
    // being cut to 150. "12a3" gives "12".
    int n = 0;
    while (n < text.size() && n < 4 && text.at(n) >= QLatin1Char('0') && text.at(n) <= QLatin1Char('9'))
        ++n;
    return text.left(n);
}

void DailySettingState::choosePreset(int value)
{
    m_copy.number = value;
    m_custom.clear();
    emit changed();
}

QString DailySettingState::editCustom(const QString &input)
{
    QString text = filterInput(input);
    if (text.isEmpty()) {
        // An emptied box falls back to 10, the first preset.
        m_copy.number = 10;
    } else {
        int n = text.toInt();
        const auto category = m_context.get(this).appState->getCategoryById(m_categoryId);
        const qint64 available = category ? HomeDashboardLoader::dailyAvailable(*category, m_copy.getType) : 0;
        // With 120 questions available a typed 500 becomes 120, with 5000 available it stays 500
        // and 1500 becomes 999. The minimum is taken in 64 bits, before the narrowing to int.
        const int cap = int(std::min<qint64>(available, kMaxNumber));
        if (n > cap) {
            text = QString::number(cap);
            ToastManager::show(QStringLiteral("最大题量%1道").arg(cap));
            n = cap;
        }
        m_copy.number = n;
    }
    m_custom = text;
    emit changed();
    return text;
}

void DailySettingState::chooseType(int type)
{
    m_copy.getType = type;
    emit changed();
}

void DailySettingState::confirm()
{
    const AppContext &context = m_context.get(this);
    // Saved before the close, because the close hands true to the waiting caller, who may read the
    // setting again.
    context.settings->saveDailySetting(m_copy);
    context.overlays->closeDialogById(m_dialogId, true);
}

void DailySettingState::cancel()
{
    m_context.get(this).overlays->closeDialogById(m_dialogId, false);
}
