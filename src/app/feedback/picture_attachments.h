#pragma once
// The pictures attached to a report (the feedback page, the error report of a question): the
// picked files in order, at most a fixed number of them, optionally each within a size limit,
// and the text they are sent as.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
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
        // Shown when a file is over maxBytes.
        QString tooLargeToast;
    };

    explicit PictureAttachments(Limits limits, QObject *parent = nullptr);

    const QStringList &paths() const { return m_paths; }
    // file: URLs, for display.
    QStringList urls() const;
    bool canAdd() const { return m_paths.size() < m_limits.maxCount; }
    bool picking() const { return m_picking; }
    const Limits &limits() const { return m_limits; }

    // Appends a path when there is room and the file is within the size limit (the toast
    // otherwise); true when it was appended.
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

signals:
    void changed();

private:
    Limits m_limits;
    QStringList m_paths;
    bool m_picking = false;
};
