/*
 * Gives QML the BasicTheme colours through one process-wide object and sets the application's
 * default font. QML gets the object through create(), which first puts the tint and avatar image
 * providers on the engine, so their pictures can be asked for as soon as the theme is in use. The
 * colour getters forward to BasicTheme and hold no state of their own.
 */
#include "app/kit/kit_theme.h"

#include "app/kit/avatar_image_provider.h"
#include "app/kit/tint_image_provider.h"
#include "core/ui/basic_theme.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>

BasicThemeQml *BasicThemeQml::instance()
{
    // Built on first use and not deleted here, so the pointer outlives any single engine.
    static BasicThemeQml *t = new BasicThemeQml;
    return t;
}

BasicThemeQml *BasicThemeQml::create(QQmlEngine *engine, QJSEngine *)
{
    TintImageProvider::installOn(engine);
    AvatarImageProvider::installOn(engine);
    BasicThemeQml *t = instance();
    // Without this the engine would own the object create() returns and delete it on its own
    // destruction, leaving instance() with a dangling pointer.
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

QStringList BasicThemeQml::fontFallbacks()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"), QStringLiteral("Source Han Sans SC"),
            QStringLiteral("PingFang SC"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei")};
}

void BasicThemeQml::installApplicationFont()
{
    // Covers fonts that name only the family; setFamilies() below does the same for the default
    // font, whose size and weight are kept.
    QFont::insertSubstitutions(fontFamily(), fontFallbacks());
    QFont font = QGuiApplication::font();
    font.setFamilies(QStringList{fontFamily()} + fontFallbacks());
    QGuiApplication::setFont(font);
}

QColor BasicThemeQml::primaryColor() const { return BasicTheme::primaryColor(); }
QColor BasicThemeQml::basicTextColor() const { return BasicTheme::basicTextColor(); }
QColor BasicThemeQml::primaryBgColor() const { return BasicTheme::primaryBgColor(); }
QColor BasicThemeQml::basicBgColor() const { return BasicTheme::basicBgColor(); }
QColor BasicThemeQml::basicColor() const { return BasicTheme::basicColor(); }
QColor BasicThemeQml::errorBgColor() const { return BasicTheme::errorBgColor(); }
QColor BasicThemeQml::successBgColor() const { return BasicTheme::successBgColor(); }
QColor BasicThemeQml::successColor() const { return BasicTheme::successColor(); }
QColor BasicThemeQml::errorColor() const { return BasicTheme::errorColor(); }
QColor BasicThemeQml::descTextColor() const { return BasicTheme::descTextColor(); }
QColor BasicThemeQml::optionTextColor() const { return BasicTheme::optionTextColor(); }
QColor BasicThemeQml::borderColor() const { return BasicTheme::borderColor(); }
QColor BasicThemeQml::guestBorderColor() const { return BasicTheme::guestBorderColor(); }
QColor BasicThemeQml::cancelLabelColor() const { return BasicTheme::cancelLabelColor(); }
