/*
 * Converts a HEIC picture to a JPEG on disk by way of an RGBA bitmap in memory. isHeicPath() is
 * the cheap test by name that lets a caller decide whether toJpeg() is worth calling. toJpeg()
 * then reads the container, decodes its primary image and saves it, and a failing step ends the
 * call with no path.
 */
#include "core/account/heic_converter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QUuid>
#include <QDebug>
#include <libheif/heif.h>
#include <memory>

bool HeicConverter::isHeicPath(const QString &path)
{
    // Case does not matter and any suffix beginning with "he" counts: "IMG_1.HEIC" gives "heic"
    // and matches.
    return QFileInfo(path).suffix().toLower().startsWith(QLatin1String("he"));
}

std::optional<QString> HeicConverter::toJpeg(const QString &heicPath, const QString &target)
{
    // The owners are released in reverse order on every return: image, then handle, then context.
    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
    if (!ctx)
        return std::nullopt;
    heif_error err = heif_context_read_from_file(ctx.get(), QFile::encodeName(heicPath).constData(), nullptr);
    if (err.code != heif_error_Ok) {
        qDebug().noquote() << "HEIC read failed: " << err.message;
        return std::nullopt;
    }
    heif_image_handle *rawHandle = nullptr;
    err = heif_context_get_primary_image_handle(ctx.get(), &rawHandle);
    if (err.code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
    heif_image *rawImage = nullptr;
    // Interleaved RGBA puts four bytes per pixel in one plane, the layout Format_RGBA8888 expects
    // below.
    err = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (err.code != heif_error_Ok) {
        qDebug().noquote() << "HEIC decode failed: " << err.message;
        return std::nullopt;
    }
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t *data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0)
        return std::nullopt;
    // The plane belongs to the heif image: copy before it is released.
    QImage picture = QImage(data, width, height, stride, QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGB888);

    QString out = target;
    // "/a/IMG_1.heic" becomes "IMG_1_", eight random hex digits and ".jpg", so pictures of the
    // same name do not overwrite each other.
    if (out.isEmpty())
        out = QDir::temp().filePath(QFileInfo(heicPath).completeBaseName() + QLatin1Char('_')
                                    + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".jpg"));
    if (!picture.save(out, "JPEG", 90))
        return std::nullopt;
    return out;
}
