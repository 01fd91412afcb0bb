#pragma once
// BasicTheme for QML: the named colours and the font family, and the application font set-up.
#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class BasicThemeQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BasicTheme)
    QML_SINGLETON
    Q_PROPERTY(QColor primaryColor READ primaryColor CONSTANT)
    Q_PROPERTY(QColor basicTextColor READ basicTextColor CONSTANT)
    Q_PROPERTY(QColor primaryBgColor READ primaryBgColor CONSTANT)
    Q_PROPERTY(QColor basicBgColor READ basicBgColor CONSTANT)
    Q_PROPERTY(QColor basicColor READ basicColor CONSTANT)
    Q_PROPERTY(QColor errorBgColor READ errorBgColor CONSTANT)
    Q_PROPERTY(QColor successBgColor READ successBgColor CONSTANT)
    Q_PROPERTY(QColor successColor READ successColor CONSTANT)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT)
    Q_PROPERTY(QColor descTextColor READ descTextColor CONSTANT)
    Q_PROPERTY(QColor optionTextColor READ optionTextColor CONSTANT)
    Q_PROPERTY(QColor borderColor READ borderColor CONSTANT)
    Q_PROPERTY(QColor guestBorderColor READ guestBorderColor CONSTANT)
    Q_PROPERTY(QColor cancelLabelColor READ cancelLabelColor CONSTANT)
    // The page background behind the frame.
    Q_PROPERTY(QColor pageBgColor READ pageBgColor CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    static BasicThemeQml *instance();
    static BasicThemeQml *create(QQmlEngine *, QJSEngine *);

    // The application font: family "PuHuiTi", falling back to an installed CJK sans face when
    // no font of that family is installed. The application, the tour and the picture tools all
    // set their font up here; call once before the first view is built.
    static void installApplicationFont();
    static QString fontFamily() { return QStringLiteral("PuHuiTi"); }
    // The families tried in order when no "PuHuiTi" is installed.
    static QStringList fontFallbacks();

    QColor primaryColor() const;
    QColor basicTextColor() const;
    QColor primaryBgColor() const;
    QColor basicBgColor() const;
    QColor basicColor() const;
    QColor errorBgColor() const;
    QColor successBgColor() const;
    QColor successColor() const;
    QColor errorColor() const;
    QColor descTextColor() const;
    QColor optionTextColor() const;
    QColor borderColor() const;
    QColor guestBorderColor() const;
    QColor cancelLabelColor() const;
    QColor pageBgColor() const { return QColor::fromRgba(0xFFF5F5F5); }

private:
    BasicThemeQml() = default;
};
