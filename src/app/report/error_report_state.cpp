#include "app/report/error_report_state.h"

#include "core/account/user_provider.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

struct Category
{
    int id;
    const char *label;
};
constexpr Category kCategories[] = {{1, "题干有误"}, {2, "答案有误"}, {3, "试题详解有误"}, {4, "图片不清晰"}};

std::optional<ErrorReportState::Services> &overrideServices()
{
    static std::optional<ErrorReportState::Services> s;
    return s;
}

} // namespace

ErrorReportState::Services ErrorReportState::defaultServices()
{
    Services s;
    s.send = [](Json images, QString message, std::optional<qint64> questionId, QString type) {
        return UserProvider::sendFeedBack(std::move(images), std::move(message), questionId, std::move(type));
    };
    s.pick = [] { return UserProvider::pickerImageFromGallery(); };
    return s;
}

void ErrorReportState::setServices(std::optional<Services> services) { overrideServices() = std::move(services); }

QCoro::Task<bool> ErrorReportState::show(qint64 questionId)
{
    DialogOptions options;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.keepSingle = true;
    QVariantMap properties{{QStringLiteral("questionId"), questionId}};
    auto shown = OverlayManager::instance()->showDialog(tag, component, std::move(properties), std::move(options));
    co_return co_await std::move(shown);
}

ErrorReportState::ErrorReportState(QObject *parent)
    : QObject(parent), m_services(overrideServices() ? *overrideServices() : defaultServices())
{
}

void ErrorReportState::setQuestionId(qint64 id)
{
    if (m_questionId == id)
        return;
    m_questionId = id;
    emit questionIdChanged();
}

QVariantList ErrorReportState::categories() const
{
    QVariantList out;
    for (const Category &c : kCategories)
        out.append(QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("label"), QString::fromUtf8(c.label)}});
    return out;
}

QString ErrorReportState::chosenLabel() const
{
    for (const Category &c : kCategories)
        if (c.id == m_chosenId)
            return QString::fromUtf8(c.label);
    return QString::fromUtf8(kCategories[0].label);
}

void ErrorReportState::choose(int id)
{
    if (id == m_chosenId)
        return;
    for (const Category &c : kCategories) {
        if (c.id == id) {
            m_chosenId = id;
            emit chosenChanged();
            return;
        }
    }
}

void ErrorReportState::setDescription(const QString &text)
{
    if (m_description == text)
        return;
    m_description = text;
    emit descriptionChanged();
}

QString ErrorReportState::counterText() const { return QString::number(m_description.size()) + QStringLiteral("/200字"); }

QStringList ErrorReportState::pictureUrls() const
{
    QStringList out;
    for (const QString &p : m_pictures)
        out.append(QUrl::fromLocalFile(p).toString());
    return out;
}

bool ErrorReportState::appendPicture(const QString &path)
{
    if (path.isEmpty() || !canAddPicture())
        return false;
    if (QFileInfo(path).size() > kMaxPictureBytes) {
        ToastManager::show(tooLargeToast);
        return false;
    }
    m_pictures.append(path);
    emit picturesChanged();
    return true;
}

void ErrorReportState::removePicture(int index)
{
    if (index < 0 || index >= m_pictures.size())
        return;
    m_pictures.removeAt(index);
    emit picturesChanged();
}

void ErrorReportState::addPicture()
{
    if (m_picking || !canAddPicture() || !m_services.pick)
        return;
    m_picking = true;
    [](QPointer<ErrorReportState> self, Picker pick) -> QCoro::Task<void> {
        std::optional<QString> path;
        try {
            auto task = pick();
            path = co_await std::move(task);
        } catch (const std::exception &e) {
            qDebug() << "picture picker failed:" << e.what();
        }
        if (!self)
            co_return;
        self->m_picking = false;
        if (path)
            self->appendPicture(*path);
    }(this, m_services.pick);
}

void ErrorReportState::cancel()
{
    if (m_dialogId)
        OverlayManager::instance()->closeDialogById(m_dialogId, false);
}

std::optional<QString> ErrorReportState::picturesText(const QStringList &paths, int *failedIndex, bool *tooLarge)
{
    QStringList entries;
    for (int i = 0; i < paths.size(); ++i) {
        QFile file(paths[i]);
        const bool big = file.size() > kMaxPictureBytes;
        if (big || !file.open(QIODevice::ReadOnly)) {
            if (failedIndex)
                *failedIndex = i;
            if (tooLarge)
                *tooLarge = big;
            return std::nullopt;
        }
        entries.append(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(file.readAll().toBase64()));
    }
    return entries.join(QLatin1Char('|'));
}

void ErrorReportState::setSending(bool on)
{
    if (m_sending == on)
        return;
    m_sending = on;
    emit sendingChanged();
}

void ErrorReportState::submit()
{
    if (!m_sending)
        send();
}

QCoro::Task<bool> ErrorReportState::send()
{
    if (m_sending)
        co_return false;
    QPointer<ErrorReportState> self(this);
    bool accepted = false;
    {
        LoadingGuard loading(QStringLiteral("正在反馈\n请稍候…"));
        int failed = -1;
        bool tooLarge = false;
        const std::optional<QString> images = picturesText(m_pictures, &failed, &tooLarge);
        if (!images) {
            ToastManager::show(tooLarge ? tooLargeToast
                                        : QStringLiteral("第%1张图片无法读取，请删除后重新上传").arg(failed + 1));
            co_return false;
        }
        setSending(true);
        const Sender send = m_services.send;
        const QString message = m_description;
        const QString type = chosenLabel();
        const qint64 questionId = m_questionId;
        try {
            if (send) {
                auto task = send(json::s(*images), message, questionId, type);
                accepted = co_await std::move(task);
            }
        } catch (const std::exception &e) {
            qDebug() << "error report failed:" << e.what();
            accepted = false;
        }
    }
    if (!self)
        co_return accepted;
    setSending(false);
    if (accepted) {
        ToastManager::show(QStringLiteral("您的问题已反馈"));
        if (m_dialogId)
            OverlayManager::instance()->closeDialogById(m_dialogId, false);
    }
    co_return accepted;
}
