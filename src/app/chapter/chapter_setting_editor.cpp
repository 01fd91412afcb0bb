/*
 * Edits a private copy of a category's practice setting and hands it to the setting provider only
 * on confirm. showChapterSettingDialog() collects the question types the bank has for the
 * category, opens the dialog with an editor as its property and waits for the answer. confirm()
 * and cancel() supply that answer by closing the dialog under the shared tag. An empty type list
 * stands for every type, and the setters signal changes so that QML rereads the properties.
 */
#include "app/chapter/chapter_setting_editor.h"

#include "app/startup/app_context.h"
#include "bank/file/question_database_provider.h"
#include "bank/query/question_queries.h"
#include "core/models/app_state.h"
#include "practice/assembly/question_database.h"
#include "core/settings/setting_provider.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"

#include <QDebug>
#include <QPointer>
#include <QVariantMap>
#include <exception>

ChapterSettingEditor::ChapterSettingEditor(qint64 categoryId, ChapterSetting copy, QList<int> offeredTypes,
                                           std::function<QString(int)> typeLabel, SettingProvider &settings,
                                           OverlayManager &overlays, QObject *parent)
    : QObject(parent), m_categoryId(categoryId), m_setting(std::move(copy)), m_offered(std::move(offeredTypes)),
      m_label(std::move(typeLabel)), m_settings(settings), m_overlays(overlays)
{
}

void ChapterSettingEditor::setTopicSort(bool on)
{
    if (on == m_setting.topicSort)
        return;
    m_setting.topicSort = on;
    emit changed();
}

void ChapterSettingEditor::setGetType(int type)
{
    // Values other than 1 and 2 are ignored, so QML cannot put another one into the copy.
    if ((type != 1 && type != 2) || type == m_setting.getType)
        return;
    m_setting.getType = type;
    emit changed();
}

QVariantList ChapterSettingEditor::typeChips() const
{
    QVariantList out;
    for (int t : m_offered)
        out.append(QVariantMap{{"type", t},
                               {"label", m_label ? m_label(t) : typeLabel(t)},
                               {"selected", m_setting.typeList.contains(t)}});
    return out;
}

void ChapterSettingEditor::selectAllTypes()
{
    if (m_setting.typeList.isEmpty())
        return;
    m_setting.typeList.clear();
    emit changed();
}

void ChapterSettingEditor::toggleType(int type)
{
    // From the empty list, toggling type 2 gives [2], which narrows all types to one; toggling it
    // again empties the list and so selects all types once more.
    if (m_setting.typeList.contains(type))
        m_setting.typeList.removeAll(type);
    else
        m_setting.typeList.append(type);
    emit changed();
}

void ChapterSettingEditor::confirm()
{
    // Saving comes before closing, so whoever waits for the dialog's true already finds the new
    // setting stored.
    m_settings.saveChapterSetting(m_categoryId, m_setting);
    m_overlays.closeDialog(QString::fromLatin1(tag), true);
}

void ChapterSettingEditor::cancel()
{
    m_overlays.closeDialog(QString::fromLatin1(tag), false);
}

QString ChapterSettingEditor::typeLabel(int type)
{
    return QuestionDatabase::typeLabel(type);
}

QCoro::Task<std::optional<bool>> ChapterSettingEditor::showChapterSettingDialog(const AppContext &context)
{
    // Taken before the first await: the caller's context need not outlive the dialog.
    AppState &st = *context.appState;
    SettingProvider &settings = *context.settings;
    OverlayManager &overlays = *context.overlays;
    const qint64 categoryId = st.currCategoryId();
    const bool hasCategory = st.currCategory().has_value();
    // The clone keeps edits away from the provider's setting, which a cancel must leave as it was.
    ChapterSetting copy = settings.getChapterSetting(categoryId).clone();

    QList<int> offered;
    if (hasCategory) {
        try {
            // The handle is held in this block only, so the bank is released before the dialog
            // opens.
            BankHandle db = co_await QuestionDatabaseProvider::db().acquire();
            if (db)
                for (const TypeData &t : QuestionQueries::getTotalByCategoryIdGroupByType(*db, categoryId, true))
                    if (t.type)
                        offered.append(*t.type);
        } catch (const std::exception &e) {
            // A failing bank does not stop the dialog: it opens without type chips, and the other
            // settings can still be edited.
            qWarning() << "chapter setting: question types unavailable:" << e.what();
        }
    }
    // Tested after the wait, so a category that went away while the bank was being read also ends
    // here.
    if (!st.currCategory()) {
        ToastManager::show(QStringLiteral("未知科目"));
        co_return std::nullopt;
    }

    auto *editor = new ChapterSettingEditor(categoryId, copy, offered, &ChapterSettingEditor::typeLabel, settings, overlays);
    // The editor has no parent, and the guard turns null if something else deletes it while the
    // dialog is open.
    QPointer<ChapterSettingEditor> guard(editor);
    DialogOptions options;
    // With both ways of dismissing turned off, the user leaves through the dialog's own confirm or
    // cancel.
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    QVariantMap properties;
    properties.insert(QStringLiteral("editor"), QVariant::fromValue<QObject *>(editor));
    auto shown = overlays.showDialog(QString::fromLatin1(tag), QString::fromLatin1(component), properties, options);
    const bool result = co_await std::move(shown);
    if (guard)
        guard->deleteLater();
    co_return result;
}
