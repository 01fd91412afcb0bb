/*
 * Walks source text character by character, passes over comments, collects the quoted literals and
 * reports those that are a defined route name or have a route's shape. The defined names come
 * first, read by regular expression from the text of kDefinition, and the files are then tested
 * against that one set. scanTree joins these steps for a source directory; scan takes its text and
 * names as arguments and touches no disk, so it can run on a snippet.
 */
#include "route_literals.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace RouteLiterals {

namespace {

const QString kDefinition = QStringLiteral("src/core/nav/route_names.h");

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool looksLikeRoute(const QString &literal, const QSet<QString> &names)
{
    // A slash and words joined by underscores, as every route is named; no other text of the
    // sources has that shape.
    static const QRegularExpression page(QStringLiteral("^/[A-Za-z0-9]+(_[A-Za-z0-9]+)+$"));
    // The set finds defined names whatever their shape; the pattern finds misspelt ones.
    // "/top_eror_page" is in no set but matches, while "/data" has no underscore and
    // "/chapter_page/x" has a second slash, so neither matches.
    return (literal != QLatin1String("/") && names.contains(literal)) || page.match(literal).hasMatch();
}

} // namespace

QString Finding::toString() const { return QStringLiteral("%1:%2: \"%3\"").arg(file).arg(line).arg(literal); }

QSet<QString> definedNames(const QString &definitionText)
{
    static const QRegularExpression def(QStringLiteral("QLatin1StringView\\s+\\w+\\{\"([^\"]*)\"\\}"));
    QSet<QString> names;
    for (auto it = def.globalMatch(definitionText); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

QList<Finding> scan(const QString &file, const QString &text, const QSet<QString> &names)
{
    QList<Finding> found;
    int line = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            ++line;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'/') {
            // Stops in front of the newline, so that the outer loop still sees and counts it.
            while (i + 1 < n && text.at(i + 1) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            for (i += 2; i < n && !(text.at(i) == u'*' && i + 1 < n && text.at(i + 1) == u'/'); ++i)
                if (text.at(i) == u'\n')
                    ++line;
            ++i;
        } else if (c == u'"' || c == u'\'') {
            const int startLine = line;
            QString literal;
            for (++i; i < n && text.at(i) != c; ++i) {
                // Takes the backslash and the character after it together, so an escaped quote
                // does not end the literal.
                if (text.at(i) == u'\\' && i + 1 < n) {
                    literal += text.at(i);
                    ++i;
                } else if (text.at(i) == u'\n') {
                    ++line; // an unclosed literal: carry on, the compiler says the rest
                    break;
                }
                literal += text.at(i);
            }
            if (looksLikeRoute(literal, names))
                found.append({file, startLine, literal});
        }
    }
    return found;
}

QList<Finding> scanTree(const QString &sourceDir)
{
    const QSet<QString> names = definedNames(readText(sourceDir + QLatin1Char('/') + kDefinition));
    QList<Finding> found;
    for (const char *top : {"src", "qml"}) {
        QDirIterator it(sourceDir + QLatin1Char('/') + QLatin1String(top), {"*.h", "*.cpp", "*.qml"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = path.mid(sourceDir.size() + 1);
            if (rel != kDefinition)
                found += scan(rel, readText(path), names);
        }
    }
    return found;
}

} // namespace RouteLiterals
