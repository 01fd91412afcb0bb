#pragma once
// The pictures attached to a report (the feedback page, the error report of a question): the
// picked files in order, at most a fixed number of them, optionally each within a size limit,
// and the text they are sent as.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <functional>
#include <optional>

class PictureAttachments : public QObject
{
    Q_OBJECT
public:
    // The picture picker (UserProvider::pickerImageFromGallery: HEIC pictures come as JPEG);
    // none when the user cancelled.
    using Picker = std::function<QCoro::Task<std::optional<QString>>()>;
    struct Limits
    {
        int maxCount = 5;
        // The largest file accepted and sent; 0: any size.
        qint64 maxBytes = 0;
        // Shown when a file is over maxBytes (and, with shrink, could not be brought under it).
        QString tooLargeToast;
        // A picture over maxBytes is re-encoded as JPEG, scaled down as far as needed, and the
        // smaller copy is attached in its place.
        bool shrink = false;
    };

    explicit PictureAttachments(Limits limits, QObject *parent = nullptr);

    const QStringList &paths() const { return m_paths; }
    // file: URLs, for display.
    QStringList urls() const;
    bool canAdd() const { return m_paths.size() < m_limits.maxCount; }
    bool picking() const { return m_picking; }
    const Limits &limits() const { return m_limits; }

    // Appends a path when there is room and the file is within the size limit, or (shrink) a
    // copy made to fit it; the toast otherwise. True when a picture was appended.
    bool append(const QString &path);
    bool remove(int index);
    // Awaits the picker and appends the file it answers. Ignored while a pick runs or when
    // there is no room; a picker that throws adds nothing.
    void pick(Picker picker);

    // The text sent for the pictures, see dataUriText.
    std::optional<QString> text(int *failedIndex = nullptr, bool *tooLarge = nullptr) const;
    // "data:image/jpeg;base64,<file>" per path, joined by "|"; none when a file cannot be read
    // or is over maxBytes (failedIndex: the first such file, tooLarge: whether it was the size).
    static std::optional<QString> dataUriText(const QStringList &paths, qint64 maxBytes, int *failedIndex = nullptr,
                                              bool *tooLarge = nullptr);

    // The picture at path as JPEG bytes of at most maxBytes: quality 85 at its own size, then
    // smaller by steps of a fifth on each side; none when the file is not a picture or cannot be
    // brought under the limit (below 64 pixels a side).
    static std::optional<QByteArray> jpegWithin(const QString &path, qint64 maxBytes);

signals:
    void changed();

private:
    QString shrunkCopy(const QString &path);

    std::unique_ptr<QTemporaryDir> m_copies; // the smaller copies, removed with the attachments
    int m_copyCount = 0;
    Limits m_limits;
    QStringList m_paths;
    bool m_picking = false;
};
