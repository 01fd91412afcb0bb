#pragma once
// The exam-paused notice, shown by the overlay manager under its tag: closed neither by the
// mask nor by the back action, only by its "继续考试" button.
#include <QCoro/QCoroTask>
#include <QString>

class OverlayManager;

namespace ZtiPausedDialog {
inline const QString tag = QStringLiteral("zti_pause_dialog");
inline const QString component = QStringLiteral("qrc:/Quorvel/question/ZtiPausedDialog.qml");
// Completes when the user resumes; shown in overlays.
QCoro::Task<void> show(OverlayManager &overlays);
} // namespace ZtiPausedDialog
