#pragma once
// HEIC/HEIF pictures to JPEG (libheif), for feedback pictures taken on phones.
#include <QString>
#include <optional>

namespace HeicConverter {
// Whether a picture path is a HEIC/HEIF file, by its suffix (".heic", ".heif", ...).
bool isHeicPath(const QString &path);
// Decodes the primary image of the HEIC file and writes it as JPEG to target (empty: a new file
// in the temporary folder). Answers the JPEG path, or none when the file cannot be read or written.
std::optional<QString> toJpeg(const QString &heicPath, const QString &target = {});
} // namespace HeicConverter
