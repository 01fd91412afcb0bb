#pragma once
// The state of the feedback page: the chosen category and module, the description, the
// picked pictures and the submit.
#include "app/feedback/picture_attachments.h"
#include "app/startup/app_context.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class FeedbackService;

class FeedbackPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QStringList categories READ categories CONSTANT)
    // The chosen category, empty while none is chosen.
    Q_PROPERTY(QString category READ category NOTIFY selectionChanged)
    // The rows of the chosen category: [{"id", "label"}], in table order.
    Q_PROPERTY(QVariantList modules READ modules NOTIFY selectionChanged)
    // The chosen module (a practice-type id), 0 while none is chosen.
    Q_PROPERTY(int moduleId READ moduleId NOTIFY selectionChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    // "<length>/200字"
    Q_PROPERTY(QString counterText READ counterText NOTIFY descriptionChanged)
    Q_PROPERTY(QStringList pictures READ pictures NOTIFY picturesChanged)
    // file: URLs of the pictures, for display.
    Q_PROPERTY(QStringList pictureUrls READ pictureUrls NOTIFY picturesChanged)
    Q_PROPERTY(bool canAddPicture READ canAddPicture NOTIFY picturesChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    static constexpr int kMaxPictures = 5;

    // The context (the one given, else the one of the engine that made the page) gives the
    // feedback service: the page's route arguments, the current question, the picker and the send.
    explicit FeedbackPageState(QObject *parent = nullptr);
    FeedbackPageState(std::shared_ptr<const AppContext> context, QObject *parent);

    QStringList categories() const { return m_categories; }
    QString category() const { return m_category; }
    QVariantList modules() const;
    int moduleId() const { return m_moduleId; }
    QString description() const { return m_description; }
    void setDescription(const QString &text);
    QString counterText() const;
    QStringList pictures() const { return m_pictures.paths(); }
    QStringList pictureUrls() const { return m_pictures.urls(); }
    bool canAddPicture() const { return m_pictures.canAdd(); }
    bool sending() const { return m_sending; }

    void classBegin() override {}
    void componentComplete() override;

    // The route arguments: "id" (a practice-type id) chooses that row's category and module.
    Q_INVOKABLE void applyArguments(const QVariantMap &args);
    // A category other than the chosen one: chosen, and the module cleared.
    Q_INVOKABLE void chooseCategory(const QString &category);
    Q_INVOKABLE void chooseModule(int id);
    // The add tile: awaits the picker and appends the chosen file. Without a picker it only
    // signals pickRequested; a file chosen elsewhere comes in through acceptPickedFile.
    Q_INVOKABLE void addPicture();
    Q_INVOKABLE void acceptPickedFile(const QUrl &file);
    Q_INVOKABLE void removePicture(int index);
    Q_INVOKABLE void submit();

    // Appends a picked path (at most five).
    void appendPicture(const QString &path);
    // The submit; true when the service accepted the report.
    QCoro::Task<bool> sendFeedback();

signals:
    void selectionChanged();
    void descriptionChanged();
    void picturesChanged();
    void sendingChanged();
    void submitted(bool accepted);
    void pickRequested();

private:
    void setSending(bool on);

    FeedbackService &service() const;

    AppContextLink m_context;
    QStringList m_categories;
    QString m_category;
    int m_moduleId = 0;
    QString m_description;
    // Any size: the feedback page sends pictures as they are picked.
    PictureAttachments m_pictures{{kMaxPictures, 0, QString()}};
    bool m_sending = false;
};
