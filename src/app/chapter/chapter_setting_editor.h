#pragma once
// The chapter-practice setting dialog ("做题设置") of the current category: edits a copy of the
// category's setting (test-point order, the question types taken, the order of a run) and saves
// it only on "确定". showChapterSettingDialog() answers true (confirmed), false (cancelled) or
// nothing when there is no current category (toast "未知科目", no dialog).
#include "core/settings/chapter_setting.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AppContext;
class OverlayManager;
class SettingProvider;

class ChapterSettingEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by showChapterSettingDialog")
    Q_PROPERTY(bool topicSort READ topicSort WRITE setTopicSort NOTIFY changed)
    Q_PROPERTY(int getType READ getType WRITE setGetType NOTIFY changed)
    // "全部题型" is selected while no type is chosen.
    Q_PROPERTY(bool allTypes READ allTypes NOTIFY changed)
    // [{"type", "label", "selected"}] in the order the bank offers them.
    Q_PROPERTY(QVariantList typeChips READ typeChips NOTIFY changed)

public:
    static constexpr const char *tag = "chapter_setting_dialog";
    static constexpr const char *component = "qrc:/Quorvel/chapter/ChapterSettingDialog.qml";

    // settings: where confirm stores the edited copy; overlays: the dialog layer confirm and
    // cancel close this dialog in.
    ChapterSettingEditor(qint64 categoryId, ChapterSetting copy, QList<int> offeredTypes,
                         std::function<QString(int)> typeLabel, SettingProvider &settings, OverlayManager &overlays,
                         QObject *parent = nullptr);

    bool topicSort() const { return m_setting.topicSort; }
    void setTopicSort(bool on);
    int getType() const { return m_setting.getType; }
    void setGetType(int type);
    bool allTypes() const { return m_setting.typeList.isEmpty(); }
    QVariantList typeChips() const;
    const ChapterSetting &setting() const { return m_setting; }
    qint64 categoryId() const { return m_categoryId; }

    // "全部题型": every type.
    Q_INVOKABLE void selectAllTypes();
    // A type chip: removed when chosen, else appended.
    Q_INVOKABLE void toggleType(int type);
    // "确定": saves the copy for the category and closes the dialog with true.
    Q_INVOKABLE void confirm();
    // "取消": closes the dialog with false; nothing is saved.
    Q_INVOKABLE void cancel();

    // Opens the dialog for the current category.
    // The current category's setting from context (its settings, dialog layer and state).
    static QCoro::Task<std::optional<bool>> showChapterSettingDialog(const AppContext &context);
    // The label of a question type ("单选题"), empty when it has none.
    static QString typeLabel(int type);

signals:
    void changed();

private:
    qint64 m_categoryId;
    ChapterSetting m_setting;
    QList<int> m_offered;
    std::function<QString(int)> m_label;
    SettingProvider &m_settings;
    OverlayManager &m_overlays;
};
