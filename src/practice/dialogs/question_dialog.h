#pragma once
// The question bank's update prompt: a modal dialog shown once at a time by the overlay manager
// under a fixed tag, closed neither by a tap on the mask nor by the back action.
#include "bank/file/question_version_data.h"

#include <QCoro/QCoroTask>
#include <QString>

class OverlayManager;

class QuestionDialog
{
public:
    static inline const QString updaterTag = QStringLiteral("version_update_dialog");
    static inline const QString updaterComponent = QStringLiteral("qrc:/Quorvel/dialogs/QuestionUpdaterDialog.qml");

    // The question-bank update prompt for a newer build; its body installs the bank. Ends with
    // the dialog's result: true after a finished install, false when the user closed it.
    static QCoro::Task<bool> showQuestionUpdaterDialog(OverlayManager &overlays, QuestionVersionData data);
};
