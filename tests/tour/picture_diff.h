#pragma once
// A screenshot against its reference picture, in grey levels (the references are kept as grey
// pictures, a third of the size of colour ones), with room for the noise of text antialiasing: a
// pixel differs when its grey level is off by more than a threshold, and two pictures differ when
// more than a few pixels do. The faintest line drawn (#EEEEEE on the #F7F7F7 page) is 9 levels
// off its background, and a vanished hairline or mark is dozens to hundreds of pixels.
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdlib>

namespace PictureDiff {

struct Tolerance
{
    int level = 6;   // a pixel differs when its grey level is off by more than this
    int pixels = 16; // the pictures differ when more pixels than this differ
};

struct Result
{
    bool sameSize = false;
    qint64 differing = 0; // differing pixels (all of them when the sizes differ)
    // The reference faded, the differing pixels of the shot in red over it.
    QImage picture;

    bool within(const Tolerance &t) const { return sameSize && differing <= t.pixels; }
    QString describe() const
    {
        return sameSize ? QStringLiteral("%1 pixels differ").arg(differing) : QStringLiteral("another size");
    }
};

// The picture as it is kept for reference.
inline QImage grey(const QImage &picture) { return picture.convertToFormat(QImage::Format_Grayscale8); }

inline Result compare(const QImage &shot, const QImage &reference, const Tolerance &t = {})
{
    Result r;
    r.sameSize = !shot.isNull() && !reference.isNull() && shot.size() == reference.size();
    if (!r.sameSize) {
        r.differing = qint64(qMax(shot.width(), reference.width())) * qMax(shot.height(), reference.height());
        r.picture = shot;
        return r;
    }
    const QImage a = grey(shot);
    const QImage b = grey(reference);
    r.picture = QImage(a.size(), QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const uchar *pa = a.constScanLine(y);
        const uchar *pb = b.constScanLine(y);
        QRgb *out = reinterpret_cast<QRgb *>(r.picture.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(int(pa[x]) - int(pb[x])) > t.level) {
                ++r.differing;
                out[x] = qRgb(230, 0, 0);
            } else {
                const int faded = 200 + pb[x] * 55 / 255;
                out[x] = qRgb(faded, faded, faded);
            }
        }
    }
    return r;
}

} // namespace PictureDiff
