#pragma once
// The answering preferences, stored as preference "app_setting".
#include "core/json.h"

#include <QString>

struct AppSetting
{
    enum class Theme { System, Light, Dark };

    bool errorHaptic = false;
    bool errorNext = false;      // go on by itself after a wrong answer
    bool successRemove = false;  // leave the error book after successRemoveNum right answers
    int successRemoveNum = 1;
    bool successNext = true;     // go on by itself after a right answer
    int fontScale = 1;
    Theme questionTheme = Theme::Light;

    // A stored text: missing keys take their stored-text defaults (successNext false), an
    // unknown theme text is light; a value of the wrong type throws ModelError.
    static AppSetting fromMap(const Json &map);
    // {"errorHaptic", "errorNext", "successRemove", "successRemoveNum", "successNext",
    //  "fontScale", "questionTheme"}
    Json toMap() const;
    static QString themeText(Theme t);
    bool operator==(const AppSetting &) const = default;
};
