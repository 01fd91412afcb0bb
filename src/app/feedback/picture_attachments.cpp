/*
 * Keeps picked picture files in order and turns them into one text of data URIs. A path enters
 * through append, either directly or after pick has awaited a picker; a file over the byte limit
 * is refused or replaced by a smaller JPEG in a temporary folder owned by this object. The files
 * are read again when text is called, so one deleted or grown since it was attached makes the
 * whole text fail.
 */
#include "app/feedback/picture_attachments.h"

#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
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
    QString attached = path;
    // A limit of 0 skips the size check. A file that does not exist has size 0 here and is
    // reported later by text.
    if (m_limits.maxBytes > 0 && QFileInfo(path).size() > m_limits.maxBytes) {
        if (m_limits.shrink)
            attached = shrunkCopy(path);
        else
            attached.clear();
        // An empty path stands for both refusals: shrinking is off, or no copy could be made.
        if (attached.isEmpty()) {
            ToastManager::show(m_limits.tooLargeToast);
            return false;
        }
    }
    m_paths.append(attached);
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
    // Set before the coroutine is called, because a QCoro task starts running at once: a picker
    // that finishes immediately clears the flag inside the call.
    m_picking = true;
    // Object and picker are parameters, not captures: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda.
    auto task = [](QPointer<PictureAttachments> self, Picker pick) -> QCoro::Task<void> {
        std::optional<QString> path;
        try {
            auto task = pick();
            path = co_await std::move(task);
        } catch (const std::exception &e) {
            qDebug() << "picture picker failed:" << e.what();
        }
        if (!self)
            co_return;
        // Reached after a pick, a cancel or a caught failure, and cleared before append, so a
        // handler of changed can already start another pick.
        self->m_picking = false;
        if (path)
            self->append(*path);
    }(this, std::move(picker));
    Unawaited::start(std::move(task), QStringLiteral("Picture picker"), QStringLiteral("图片选取失败"));
}

std::optional<QByteArray> PictureAttachments::jpegWithin(const QString &path, qint64 maxBytes)
{
    QImageReader reader(path);
    // Applies the stored orientation to the pixels, since the new JPEG is written without that
    // tag.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: what was transparent becomes white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The temporary painter ends with this statement, before flat is moved.
        QPainter(&flat).drawImage(0, 0, image);
        image = std::move(flat);
    }
    QSize size = image.size();
    // A 1000x500 picture is tried at 800x400, 640x320 and so on down to 132x66; the next step,
    // 105x52, ends the loop. A picture that starts below 64 on a side is not encoded at all.
    while (size.width() >= 64 && size.height() >= 64) {
        // Scaled from the full picture each time, so the losses of earlier steps do not add up.
        const QImage scaled = size == image.size() ? image : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        if (!writer.write(scaled))
            return std::nullopt;
        if (maxBytes <= 0 || bytes.size() <= maxBytes)
            return bytes;
        size = QSize(size.width() * 4 / 5, size.height() * 4 / 5);
    }
    return std::nullopt;
}

QString PictureAttachments::shrunkCopy(const QString &path)
{
    const std::optional<QByteArray> bytes = jpegWithin(path, m_limits.maxBytes);
    if (!bytes)
        return {};
    if (!m_copies)
        m_copies = std::make_unique<QTemporaryDir>();
    if (!m_copies->isValid())
        return {};
    // The counter does not go back when a picture is removed, so no two copies share a name.
    QFile out(m_copies->filePath(QStringLiteral("picture-%1.jpg").arg(++m_copyCount)));
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size())
        return {};
    return out.fileName();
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
        // The size is known before opening; a file that is too big is not opened, and tooLarge
        // tells the two failures apart.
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
    // Base64 does not use "|", so the entries can be split again. An empty list gives an empty
    // text, not a failure.
    return entries.join(QLatin1Char('|'));
}
