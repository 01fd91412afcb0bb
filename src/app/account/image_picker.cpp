/*
 * Lets the user choose a picture in a QML file dialog and returns the choice as an awaitable
 * optional string. install() stores the engine and registers pick() with UserProvider; pick()
 * throws if no live engine is stored. pick() builds the dialog from the embedded QML, opens it and
 * suspends until DialogOutcome reports accept or reject. The folder of a chosen local file is
 * kept, so the next dialog starts there.
 */
#include "app/account/image_picker.h"

#include "core/account/user_provider.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace {
// Both pointers are non-owning and turn null by themselves when their object is destroyed.
QPointer<QQmlEngine> s_engine;
QPointer<QObject> s_dialog;
// The folder of the last picture chosen in this run.
QString s_lastFolder;

// Turns the dialog's two outcomes into one signal to await.
class DialogOutcome : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void onAccepted() { emit done(true); }
    void onRejected() { emit done(false); }
signals:
    void done(bool accepted);
};

const char *kDialogQml = R"qml(
import QtQuick
import QtQuick.Dialogs
FileDialog {
    title: "选择图片"
    fileMode: FileDialog.OpenFile
    nameFilters: ["图片 (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic *.heif *.HEIC *.HEIF)"]
}
)qml";
} // namespace

void ImagePicker::install(QQmlEngine *engine)
{
    s_engine = engine;
    UserProvider::instance().setImagePicker(&ImagePicker::pick);
}

QObject *ImagePicker::openDialog() { return s_dialog.data(); }

QUrl ImagePicker::startFolder()
{
    // The remembered folder may have been removed since, so it is checked again before the
    // fallbacks: pictures, then home.
    if (!s_lastFolder.isEmpty() && QFileInfo(s_lastFolder).isDir())
        return QUrl::fromLocalFile(s_lastFolder);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QUrl::fromLocalFile(pictures);
    return QUrl::fromLocalFile(QDir::homePath());
}

QCoro::Task<std::optional<QString>> ImagePicker::pick()
{
    if (!s_engine)
        throw std::runtime_error("no QML engine for the picture dialog");
    QQmlComponent component(s_engine.data());
    component.setData(kDialogQml, QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog)
        throw std::runtime_error(component.errorString().toStdString());
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(w)) {
            dialog->setProperty("parentWindow", QVariant::fromValue(static_cast<QWindow *>(quick)));
            break;
        }
    }
    DialogOutcome outcome;
    // The dialog's type exists only in QML, so its signals are connected by name; this happens
    // before open() so that no outcome is missed.
    QObject::connect(dialog.get(), SIGNAL(accepted()), &outcome, SLOT(onAccepted()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), &outcome, SLOT(onRejected()));
    dialog->setProperty("currentFolder", startFolder());
    s_dialog = dialog.get();
    QMetaObject::invokeMethod(dialog.get(), "open");
    // The dialog and outcome are locals of the coroutine, so they stay alive while it is suspended
    // here.
    const bool accepted = co_await qCoro(&outcome, &DialogOutcome::done);
    s_dialog = nullptr;
    if (!accepted)
        co_return std::nullopt;
    const QUrl file = dialog->property("selectedFile").toUrl();
    if (file.isEmpty())
        co_return std::nullopt;
    // A non-local choice is returned as URL text and leaves the remembered folder unchanged.
    if (!file.isLocalFile())
        co_return file.toString();
    const QString path = file.toLocalFile();
    // For /a/b/c.png this keeps /a/b.
    s_lastFolder = QFileInfo(path).absolutePath();
    co_return path;
}

#include "image_picker.moc"
