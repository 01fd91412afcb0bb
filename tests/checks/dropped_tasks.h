#pragma once
// Finds statements that start a coroutine and throw its task away. A task nobody awaits loses
// its exception without a word; such a start belongs in Unawaited::start, which logs and shows
// the failure.
//
// The scanner reads the text, not the program: it blanks comments, literals and preprocessor
// lines, cuts the rest into statements, and reports a statement that is nothing but a call
// chain whose last call names a function declared to return QCoro::Task. Which declarations
// a call may mean is decided by the call's shape:
//   - Scope::name(...)        a coroutine declared in the class or namespace Scope;
//   - name(...)               a coroutine of the enclosing class, or, when that class has no
//                             member of the name, one of an enclosing namespace (an anonymous
//                             one only in its own file) or of the global one; never a local
//                             variable of that name ("auto finish = [&] {...}");
//   - object.name(...), ->    a coroutine member of some class, when no class in the sources
//                             declares a plain member of that name and the name is not one of
//                             kLibraryNames (members of Qt and std types the scanner cannot
//                             see); the object's type is unknown, so a shared name is skipped.
// A statement directly below a comment line that starts with kOnPurpose is let through: a task
// whose failure cannot happen or must not reach the user, with its reason on that line.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace DroppedTasks {

inline constexpr auto kOnPurpose = "// Left unawaited on purpose:";

// Member names of library types that also name a coroutine member here.
QStringList libraryNames();

struct Finding
{
    QString file;
    int line = 0;
    QString statement;

    // "file:line: statement", for a failure message.
    QString toString() const;
};

class Scanner
{
public:
    // First pass: the coroutines and the plain members a file declares.
    void learn(const QString &file, const QString &text);
    // Second pass: the statements of a file that drop a task.
    QList<Finding> check(const QString &file, const QString &text) const;

    // Both passes over every .h and .cpp under root; files are named relative to root.
    static QList<Finding> scanTree(const QString &root);

    // The text with comments, string and character literals and preprocessor lines blanked
    // to spaces; lines stay where they were.
    static QString blanked(const QString &text);

private:
    QSet<QString> m_scoped;       // "Scope::name" of every coroutine
    QSet<QString> m_free;         // "namespace::name" of coroutines at namespace scope ("#file" for an
                                  // anonymous namespace, "" for the global one)
    QSet<QString> m_members;      // coroutine members, not static
    QSet<QString> m_plainMembers; // members that return something else
    QSet<QString> m_plainScoped;  // "Class::name" of those
};

} // namespace DroppedTasks
