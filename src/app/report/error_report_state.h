#pragma once
// The error report on one question ("试题纠错"): the category, the description, up to five
// pictures and the send through the feedback service. The dialog is shown by the overlay
// manager under its tag and closes only by its own buttons.
#include "app/feedback/picture_attachments.h"
#include "app/startup/app_context.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class ErrorReportState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 questionId READ questionId WRITE setQuestionId NOTIFY questionIdChanged)
    // The overlay dialog this report is drawn in (closed on success and by "取消").
    Q_PROPERTY(int dialogId READ dialogId WRITE setDialogId)
    // [{"id", "label"}] in their fixed order.
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(int chosenId READ chosenId NOTIFY chosenChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    // "<UTF-16 length>/200字"
    Q_PROPERTY(QString counterText READ counterText NOTIFY descriptionChanged)
    Q_PROPERTY(QStringList pictures READ pictures NOTIFY picturesChanged)
    // file: URLs of the pictures, for display.
    Q_PROPERTY(QStringList pictureUrls READ pictureUrls NOTIFY picturesChanged)
    Q_PROPERTY(bool canAddPicture READ canAddPicture NOTIFY picturesChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    static constexpr int kMaxPictures = 5;
    // The largest picture file sent: 2 MiB (about 2.7 MB once encoded; five of them stay near 14 MB).
    static constexpr qint64 kMaxPictureBytes = 2 * 1024 * 1024;
    static inline const QString tag = QStringLiteral("question_error_report");
    static inline const QString component = QStringLiteral("qrc:/Quorvel/dialogs/ErrorReportDialog.qml");
    // Shown only for a picture that cannot be made small enough.
    static inline const QString tooLargeToast = QStringLiteral("图片不能超过2MB，请重新选择");

    // Opens the report of a question id; ends with the dialog's result (always false).
    static QCoro::Task<bool> show(OverlayManager &overlays, qint64 questionId);

    // QML's: the context of the engine that made the dialog.
    explicit ErrorReportState(QObject *parent = nullptr);
    // context: the send and the picture picker of the report (errorReports) and the dialog layer
    // that closes it (overlays).
    explicit ErrorReportState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    qint64 questionId() const { return m_questionId; }
    void setQuestionId(qint64 id);
    int dialogId() const { return m_dialogId; }
    void setDialogId(int id) { m_dialogId = id; }
    QVariantList categories() const;
    int chosenId() const { return m_chosenId; }
    QString chosenLabel() const;
    QString description() const { return m_description; }
    void setDescription(const QString &text);
    QString counterText() const;
    QStringList pictures() const { return m_pictures.paths(); }
    QStringList pictureUrls() const { return m_pictures.urls(); }
    bool canAddPicture() const { return m_pictures.canAdd(); }
    bool sending() const { return m_sending; }

    Q_INVOKABLE void choose(int id);
    // The add tile: the picker, then the file is appended (a file over the limit is refused).
    Q_INVOKABLE void addPicture();
    Q_INVOKABLE void removePicture(int index);
    // "取消" and the close icon.
    Q_INVOKABLE void cancel();
    // "提交".
    Q_INVOKABLE void submit();

    // Appends a picked path when there is room and it is not too large (toast otherwise).
    bool appendPicture(const QString &path);

    // The send; true when the service took the report (the dialog is then closed).
    QCoro::Task<bool> send();

signals:
    void questionIdChanged();
    void chosenChanged();
    void descriptionChanged();
    void picturesChanged();
    void sendingChanged();

private:
    void setSending(bool on);

    AppContextLink m_context;
    qint64 m_questionId = 0;
    int m_dialogId = 0;
    int m_chosenId = 1;
    QString m_description;
    // Larger pictures (a phone's photo) are sent as a smaller JPEG copy.
    PictureAttachments m_pictures{{kMaxPictures, kMaxPictureBytes, tooLargeToast, true}};
    bool m_sending = false;
};
