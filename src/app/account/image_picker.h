#pragma once
// The platform's picker for one picture, as a QtQuick file dialog made in the application's QML
// engine (a Quick-only application has no widget dialogs). Installed as UserProvider's picker.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QQmlEngine;

namespace ImagePicker {
// Remembers the engine and makes this the picker of UserProvider::pickerImageFromGallery.
void install(QQmlEngine *engine);
// Opens the dialog; the local path of the chosen file, or none when it was cancelled. Throws
// when no dialog can be made.
QCoro::Task<std::optional<QString>> pick();
// The dialog now open, nullptr when none (tests accept or reject it).
QObject *openDialog();
// Where the dialog opens: the folder of the last picture chosen, while it is still there; else
// the user's pictures folder; else the home folder.
QUrl startFolder();
} // namespace ImagePicker
