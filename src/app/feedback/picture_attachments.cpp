#include "app/feedback/picture_attachments.h"

#include "core/ui/toast_manager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <exception>

PictureAttachments::PictureAttachments(Limits limits, QObject *parent)
    : QObject(parent), m_limits(std::move(limits))
{
}

QStringList PictureAttachments::urls() const
{
    QStringList out;
    for (const QString &p : m_paths)
        out.append(QUrl::fromLocalFile(p).toString());
    return out;
}

bool PictureAttachments::append(const QString &path)
{
    if (path.isEmpty() || !canAdd())
        return false;
    if (m_limits.maxBytes > 0 && QFileInfo(path).size() > m_limits.maxBytes) {
        ToastManager::show(m_limits.tooLargeToast);
        return false;
    }
    m_paths.append(path);
    emit changed();
    return true;
}

bool PictureAttachments::remove(int index)
{
    if (index < 0 || index >= m_paths.size())
        return false;
    m_paths.removeAt(index);
    emit changed();
    return true;
}

void PictureAttachments::pick(Picker picker)
{
    if (m_picking || !canAdd() || !picker)
        return;
    m_picking = true;
    [](QPointer<PictureAttachments> self, Picker pick) -> QCoro::Task<void> {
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
            self->append(*path);
    }(this, std::move(picker));
}

std::optional<QString> PictureAttachments::text(int *failedIndex, bool *tooLarge) const
{
    return dataUriText(m_paths, m_limits.maxBytes, failedIndex, tooLarge);
}

std::optional<QString> PictureAttachments::dataUriText(const QStringList &paths, qint64 maxBytes, int *failedIndex,
                                                       bool *tooLarge)
{
    QStringList entries;
    for (int i = 0; i < paths.size(); ++i) {
        QFile file(paths[i]);
        const bool big = maxBytes > 0 && file.size() > maxBytes;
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
