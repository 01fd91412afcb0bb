#pragma once
// The twelve named colours of the interface, and the two fixed ones of the buttons and dialogs.
#include <QColor>

namespace BasicTheme {
inline QColor primaryColor() { return QColor::fromRgba(0xFF1378FF); }
inline QColor basicTextColor() { return QColor::fromRgba(0xFF001932); }
inline QColor primaryBgColor() { return QColor::fromRgba(0xFFEFF4FF); }
inline QColor basicBgColor() { return QColor::fromRgba(0xFFF7F7F7); }
inline QColor basicColor() { return QColor::fromRgba(0xFF666666); }
inline QColor errorBgColor() { return QColor::fromRgba(0xFFFFEEEE); }
inline QColor successBgColor() { return QColor::fromRgba(0xFFEAFAF5); }
inline QColor successColor() { return QColor::fromRgba(0xFF36D19D); }
inline QColor errorColor() { return QColor::fromRgba(0xFFFF3741); }
inline QColor descTextColor() { return QColor::fromRgba(0xFF8B8FA1); }
inline QColor optionTextColor() { return QColor::fromRgba(0xFF415966); }
inline QColor borderColor() { return QColor::fromRgba(0xFFEEEEEE); }
// Outline of the outlined button; label of a dialog's cancel button.
inline QColor guestBorderColor() { return QColor::fromRgba(0xFFD9D9D9); }
inline QColor cancelLabelColor() { return QColor::fromRgba(0xFF4C537A); }
} // namespace BasicTheme
