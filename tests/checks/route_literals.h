#pragma once
// Finds route names written as literals outside their one definition (core/nav/route_names.h).
// A route name spelled twice can drift apart: a typo in a page's own copy silently stops it from
// reloading when its route shows again. Comments may name routes; code may not.
#include <QList>
#include <QSet>
#include <QString>

namespace RouteLiterals {

struct Finding
{
    QString file;
    int line = 0;
    QString literal;

    // "file:line: "literal"", for a failure message.
    QString toString() const;
};

// The names defined in the text of route_names.h ("/", "/chapter_page", ...).
QSet<QString> definedNames(const QString &definitionText);

// The string literals of text (C++ or QML: double- or single-quoted, comments skipped) that are
// a defined name other than "/" (too common a text to tell apart), or that look like a route
// ("/word_word...", a misspelt name included).
QList<Finding> scan(const QString &file, const QString &text, const QSet<QString> &names);

// scan() over every .h, .cpp and .qml under src/ and qml/ of sourceDir, the definition excepted;
// files are named relative to sourceDir.
QList<Finding> scanTree(const QString &sourceDir);

} // namespace RouteLiterals
