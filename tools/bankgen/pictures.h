#pragma once
// The diagrams the sample banks show in stems, options and analyses: drawn here and written as
// small PNG (and one JPEG) files beside the banks, under pictures/.
#include <QString>
#include <QStringList>

namespace bankgen {

// The picture files the sample banks name, e.g. "network_plan.png".
QStringList pictureNames();

// The HTML that shows one picture of pictureNames(), as the banks store it: a path on the
// service host ("/files/pictures/<name>"); the serving side writes its own address in front.
QString pictureTag(const QString &name, int width = 0);

// Draws every picture into dir (created when missing). Throws std::runtime_error when a file
// cannot be written.
void writePictures(const QString &dir);

} // namespace bankgen
