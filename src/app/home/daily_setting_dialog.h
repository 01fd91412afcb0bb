#pragma once
// The daily practice setting dialog "做题设置": how many questions a daily set holds and how they
// are chosen. It edits a copy of the stored setting and stores it only on "确定".
#include "app/startup/app_context.h"
#include "core/settings/daily_setting.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class DailySettingDialog
{
public:
    static QString tag(); // "daily_setting_dialog"
    // True when the user saved, false when the dialog was cancelled or closed; none (and the
    // toast "未知科目") when no current category resolves.
    // The current category of state; the dialog in overlays.
    static QCoro::Task<std::optional<bool>> show(const AppState &state, OverlayManager &overlays);
};

class DailySettingState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The dialog this state belongs to (closed by confirm and cancel).
    Q_PROPERTY(int dialogId READ dialogId WRITE setDialogId)
    // The category whose question totals bound a typed number.
    Q_PROPERTY(int categoryId READ categoryId WRITE setCategoryId)
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(int number READ number NOTIFY changed)
    Q_PROPERTY(int getType READ getType NOTIFY changed)
    // The custom box's text; not empty means the custom number is the one chosen. Notified
    // after every edit, also when the kept text is the one shown before (the box then drops
    // what was typed).
    Q_PROPERTY(QString customText READ customText NOTIFY changed)

public:
    // QML's: the setting, the category and the dialog layer of the engine's context.
    explicit DailySettingState(QObject *parent = nullptr);
    // context: the stored setting copied here and saved on confirm, the current category (the
    // default of categoryId), the dialog closed by confirm and cancel.
    explicit DailySettingState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    int dialogId() const { return m_dialogId; }
    void setDialogId(int id) { m_dialogId = id; }
    int categoryId() const { return int(m_categoryId); }
    void setCategoryId(int id) { m_categoryId = id; }
    QVariantList presets() const { return {10, 15, 20, 30}; }
    int number() const { return m_copy.number; }
    int getType() const { return m_copy.getType; }
    QString customText() const { return m_custom; }
    const DailySetting &copy() const { return m_copy; }

    // The part of an input that the custom box keeps: up to four leading digits.
    static QString filterInput(const QString &text);

    Q_INVOKABLE void choosePreset(int value);
    // The custom box's text changed; answers the text the box shows afterwards (also in
    // customText).
    Q_INVOKABLE QString editCustom(const QString &text);
    Q_INVOKABLE void chooseType(int type);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    // A state QML makes copies the setting here, once its engine is known.
    void classBegin() override;
    void componentComplete() override {}

signals:
    void changed();

private:
    void copyStored(const AppContext &context);

    AppContextLink m_context;
    DailySetting m_copy;
    QString m_custom;
    qint64 m_categoryId = 0;
    int m_dialogId = 0;
};
