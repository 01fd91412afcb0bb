/*
 * Finds statements that call a QCoro coroutine and throw its task away. It works on text, without
 * a compiler: blanked() clears comments, directives and literals, walk() cuts the rest into
 * statements with the scope each stands in, and two visitors use them. learn() collects the names
 * of functions returning a task, and of plain members sharing such names; check() then looks up
 * the last call of each bare call statement in those sets. The sets must hold the declarations of
 * all files before any file is checked, so scanTree() makes two passes.
 */
#include "dropped_tasks.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <optional>

namespace DroppedTasks {

// These names are skipped only for calls on an object, where the object's type is unknown and a
// library class may be meant. A qualified or unqualified call of the same name is still looked up.
QStringList libraryNames()
{
    // QTimer::start, QSet/QHash::insert and remove, QWidget/QWindow::show, QFuture::then ...
    return {QStringLiteral("start"), QStringLiteral("insert"), QStringLiteral("remove"), QStringLiteral("show"),
            QStringLiteral("then"),  QStringLiteral("run"),    QStringLiteral("add"),    QStringLiteral("finish"),
            QStringLiteral("load"),  QStringLiteral("flush"),  QStringLiteral("get")};
}

QString Finding::toString() const
{
    return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(statement);
}

namespace {

bool isIdent(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Body is any braced block that openFrame() doesn't take for a namespace, type or enum: a
// function, a loop, a lambda. check() reads statements in Body only, learn() only those outside
// it.
enum class Kind { File, Namespace, Class, Body };

// One open brace level during walk(). The scope fields are copied from the outer frame when a
// block opens, so a name added to locals inside a block is gone once it closes.
struct Frame
{
    Kind kind = Kind::File;
    QString scope; // the class or namespace name; empty for an anonymous one
    QString klass; // the class whose members an unqualified call may mean
    QStringList namespaces; // the enclosing namespaces, innermost last; "#file" for an anonymous one
    QSet<QString> locals;   // names of local variables, such as a lambda, that a call may mean
    bool nested = false; // opened inside parentheses: a lambda or a braced argument
    // Count of "(" and "[" open in this frame. A brace or semicolon ends a statement only at 0.
    int depth = 0;
    // Offset in the walked text of the statement's first non-space character, -1 while there is
    // none. check() turns it into a line number.
    int start = -1;
    QString text;
};

// Cuts blanked text into statements and the heads of braced blocks. Braces inside
// parentheses (lambdas, braced arguments) are walked as blocks of their own and stand in the
// enclosing statement as "{}".
void walk(const QString &t, const std::function<void(const QString &, int, const Frame &, bool head)> &visit,
          const std::function<Frame(const QString &head, const Frame &outer)> &open)
{
    // Matches "auto background = [this](int n)" and captures "background", so later calls of it in
    // that block mean the local and not a coroutine.
    static const QRegularExpression local(QStringLiteral("^(?:const\\s+)?auto\\s*[&*]*\\s*(\\w+)\\s*[={(]"));
    // The file frame stays at the bottom of the stack for the whole walk, so frames.last() is
    // valid throughout.
    QList<Frame> frames{Frame{}};
    auto flush = [&](bool head) {
        Frame &f = frames.last();
        const QString text = f.text.trimmed();
        if (!text.isEmpty()) {
            // A lambda's name is stored when its head is flushed, before its body opens, so the
            // body's frame inherits it too.
            if (f.kind == Kind::Body)
                if (const auto m = local.match(text); m.hasMatch())
                    f.locals.insert(m.captured(1));
            visit(text, f.start, f, head);
        }
        f.text.clear();
        f.start = -1;
    };
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        Frame &f = frames.last();
        if (c == u'{') {
            if (f.depth == 0) {
                // The head has to be copied first, because flush() empties the frame's text.
                const QString head = f.text.trimmed();
                flush(true);
                // The new frame is complete before it is appended: append may move the list's
                // storage, after which f and the outer reference no longer hold.
                Frame inner = open(head, frames.last());
                frames.append(inner);
            } else {
                // In "connect(b, [this] { refresh(); })" the outer statement becomes "connect(b,
                // [this] {})", while refresh() is visited as a statement of its own. The inner
                // frame keeps class, namespaces and locals, so its names resolve as they do
                // outside.
                f.text += QStringLiteral("{}");
                Frame inner;
                inner.kind = Kind::Body;
                inner.klass = f.klass;
                inner.namespaces = f.namespaces;
                inner.locals = f.locals;
                inner.nested = true;
                frames.append(inner);
            }
            continue;
        }
        if (c == u'}') {
            // A closing brace without an opening one is ignored, which keeps the file frame in
            // place.
            if (frames.size() == 1)
                continue;
            flush(false);
            const bool nested = frames.last().nested;
            frames.removeLast();
            // After a nested block the enclosing statement goes on, so its text and start must
            // survive. After any other block a new statement begins.
            if (!nested) {
                frames.last().text.clear();
                frames.last().start = -1;
            }
            continue;
        }
        // The semicolons in "for (int i = 0; i < 3; ++i) background(i);" lie at depth 1 and stay
        // in the text. Only the last one ends the statement.
        if (c == u';' && f.depth == 0) {
            flush(false);
            continue;
        }
        if (c == u'(' || c == u'[')
            ++f.depth;
        else if ((c == u')' || c == u']') && f.depth > 0)
            --f.depth;
        if (f.start < 0 && !c.isSpace())
            f.start = i;
        f.text += c;
    }
}

// The end of the balanced group that opens at from ("(", "[" or "<"), or -1.
int closing(const QString &s, int from)
{
    const QChar open = s.at(from);
    const QChar close = open == u'(' ? u')' : open == u'[' ? u']' : u'>';
    int depth = 0;
    for (int i = from; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // For "<", parentheses count as levels as well. In "<std::optional<QList<qint64>>>" the
        // depth climbs to 3 and reaches 0 at the last ">", which is the index returned.
        if (c == open || (open == u'<' && c == u'('))
            ++depth;
        else if (c == close || (open == u'<' && c == u')'))
            --depth;
        if (depth == 0)
            return i;
    }
    return -1;
}

int skipSpace(const QString &s, int i)
{
    // May return s.size(), so callers test the index before reading a character.
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

// A qualified name "A::B::name" starting at i; returns its parts and moves i past it.
QStringList qualifiedName(const QString &s, int &i)
{
    QStringList parts;
    int j = skipSpace(s, i);
    while (j < s.size() && isIdent(s.at(j))) {
        int k = j;
        while (k < s.size() && isIdent(s.at(k)))
            ++k;
        parts << s.mid(j, k - j);
        const int after = skipSpace(s, k);
        // i stops right behind the last name read, before any space or "::" that follows. With no
        // name at i, it stays where it was and the list is empty.
        i = k;
        if (s.mid(after, 2) != QLatin1String("::"))
            break;
        j = skipSpace(s, after + 2);
    }
    return parts;
}

// The name before the first top-level "(" of a declaration or definition, with its qualifiers.
QStringList declaredName(const QString &s, int *parenAt = nullptr)
{
    int depth = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Parentheses inside template arguments are passed over: "std::function<void(int)>
        // make(int n)" yields "make", not "void".
        if (c == u'<' || c == u'[')
            ++depth;
        else if ((c == u'>' || c == u']') && depth > 0)
            --depth;
        else if (c == u'(' && depth == 0) {
            // Walks back from the parenthesis over the name and its qualifiers, so "void
            // Page::tap()" gives "Page" and "tap". A lambda head such as "[this](int n)" has no
            // name there and gives an empty list.
            int end = i;
            while (end > 0 && s.at(end - 1).isSpace())
                --end;
            int begin = end;
            while (begin > 0 && (isIdent(s.at(begin - 1)) || s.at(begin - 1) == u':' || s.at(begin - 1) == u'~'))
                --begin;
            if (parenAt)
                *parenAt = i;
            return s.mid(begin, end - begin).split(QStringLiteral("::"), Qt::SkipEmptyParts);
        }
    }
    return {};
}

// Words that may stand before "(" without being a function's name. chainCall() rejects a statement
// holding one in its chain, and learn() doesn't take one for a member.
const QSet<QString> &keywords()
{
    static const QSet<QString> k{QStringLiteral("if"),     QStringLiteral("for"),       QStringLiteral("while"),
                                 QStringLiteral("switch"), QStringLiteral("catch"),     QStringLiteral("return"),
                                 QStringLiteral("sizeof"), QStringLiteral("decltype"), QStringLiteral("co_await"),
                                 QStringLiteral("co_return"), QStringLiteral("static_assert")};
    return k;
}

Frame openFrame(const QString &file, const QString &head, const Frame &outer)
{
    // The second group stops at the first colon, which leaves out the base classes. "class Page
    // final : public QObject" gives the words "Page" and "final"; with "final" removed, the last
    // word is the name.
    static const QRegularExpression type(QStringLiteral("^(?:template\\s*<.*>\\s*)?(class|struct|union)\\b([^:]*)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ns(QStringLiteral("^(?:inline\\s+)?namespace\\b\\s*([\\w:]*)"));
    Frame f;
    f.kind = Kind::Body;
    f.klass = outer.klass;
    f.namespaces = outer.namespaces;
    f.locals = outer.locals;
    if (const auto m = type.match(head); m.hasMatch()) {
        QStringList words = m.captured(2).split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts);
        words.removeAll(QStringLiteral("final"));
        f.kind = Kind::Class;
        f.scope = words.isEmpty() ? QString() : words.last();
        f.klass = f.scope;
        return f;
    }
    if (const auto m = ns.match(head); m.hasMatch()) {
        const QStringList names = m.captured(1).split(QStringLiteral("::"), Qt::SkipEmptyParts);
        f.kind = Kind::Namespace;
        f.scope = names.isEmpty() ? QString() : names.last();
        f.klass.clear();
        // Tagging an anonymous namespace with its file lets its coroutines match unqualified calls
        // from the same file through that tag. "namespace A::B" adds both "A" and "B".
        f.namespaces += names.isEmpty() ? QStringList{u'#' + file} : names;
        return f;
    }
    if (head.startsWith(QLatin1String("enum"))) {
        f.kind = Kind::Class; // its enumerators are no statements
        return f;
    }
    // A member defined out of its class, "Scope::name(...)": calls in its body may mean Scope's members.
    if (outer.kind != Kind::Body) {
        // Inside a body the head is a control statement or a lambda, and the class is inherited
        // instead. Here "QCoro::Task<void> Page::refresh()" sets it to "Page".
        const QStringList name = declaredName(head);
        if (name.size() >= 2)
            f.klass = name.at(name.size() - 2);
    }
    return f;
}

// Leading words that make a statement out of a call without using its result.
QString withoutControl(QString s)
{
    static const QRegularExpression word(QStringLiteral("^(else|do|try)\\b\\s*"));
    static const QRegularExpression head(QStringLiteral("^(if|for|while|switch)\\s*\\("));
    // The "::" alternative and the lookahead keep "case Kind::One: refresh()" from being cut
    // inside "Kind::One"; what remains is "refresh()".
    static const QRegularExpression label(QStringLiteral("^(?:case\\b(?:[^:]|::)*|default\\s*|public\\s*|private\\s*|protected\\s*):(?!:)\\s*"));
    // A cast to void uses nothing of the task, so the call behind it counts as dropped.
    static const QRegularExpression voidCast(QStringLiteral("^\\(\\s*void\\s*\\)\\s*"));
    // Prefixes can be stacked, so it peels until none matches: "else if (ready()) background(1)"
    // loses "else", then "if (ready())". Only the front is cut, and check() relies on the result
    // being a tail of its input to find the line.
    for (;;) {
        if (const auto m = word.match(s); m.hasMatch()) {
            s = s.mid(m.capturedLength());
        } else if (const auto m2 = head.match(s); m2.hasMatch()) {
            const int end = closing(s, m2.capturedLength() - 1);
            // An unclosed condition gives an empty string, in which chainCall() finds no call.
            if (end < 0)
                return {};
            s = s.mid(end + 1).trimmed();
        } else if (const auto m3 = label.match(s); m3.hasMatch()) {
            s = s.mid(m3.capturedLength());
        } else if (const auto m4 = voidCast.match(s); m4.hasMatch()) {
            s = s.mid(m4.capturedLength());
        } else {
            return s;
        }
    }
}

struct Call
{
    QString name;
    QString qualifier; // for "Scope::name(...)"
    bool member = false; // "object.name(...)" or "object->name(...)"
};

// The last call of a statement that is nothing but a chain "a.b(...)->c::d(...)".
std::optional<Call> chainCall(const QString &s)
{
    Call last;
    QString previous;
    QString separator;
    bool called = false;
    int i = 0;
    while (i < s.size()) {
        int k = i;
        while (k < s.size() && isIdent(s.at(k)))
            ++k;
        // Each link must start with a name, so statements opening with an operator or a
        // parenthesis are no plain chain.
        if (k == i)
            return std::nullopt;
        const QString name = s.mid(i, k - i);
        if (keywords().contains(name))
            return std::nullopt;
        i = skipSpace(s, k);
        called = false;
        // Arguments are skipped unread: in "Unawaited::start(refresh(), ...)" only start is seen,
        // and refresh() counts as used. With several groups in a row, the last decides whether
        // this link is a call.
        while (i < s.size() && (s.at(i) == u'(' || s.at(i) == u'[')) {
            const int end = closing(s, i);
            if (end < 0)
                return std::nullopt;
            called = s.at(i) == u'(';
            i = skipSpace(s, end + 1);
        }
        // Only the name directly before "::" is kept, so "A::B::f()" has the qualifier "B".
        // learn() builds its keys the same way.
        last = Call{name, separator == QLatin1String("::") ? previous : QString(),
                    separator == QLatin1String(".") || separator == QLatin1String("->")};
        previous = name;
        if (i >= s.size())
            break;
        if (s.mid(i, 2) == QLatin1String("->") || s.mid(i, 2) == QLatin1String("::")) {
            separator = s.mid(i, 2);
            i = skipSpace(s, i + 2);
        } else if (s.at(i) == u'.') {
            separator = QStringLiteral(".");
            i = skipSpace(s, i + 1);
        } else {
            // Any other character means the result goes somewhere: "m_task = background(3)" stops
            // at "=", "co_return x()" at its second word.
            return std::nullopt;
        }
        if (i >= s.size())
            return std::nullopt;
    }
    if (!called)
        return std::nullopt;
    return last;
}

QStringList sourceFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Directory iteration has no set order; sorting gives the findings a stable one.
    std::sort(files.begin(), files.end());
    return files;
}

QString readText(const QString &path)
{
    QFile f(path);
    // A file that can't be opened reads as empty text and so adds neither names nor findings.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

// The result has the same length and line breaks as the input, so an offset in one is valid in the
// other. check() walks the blanked text but counts lines in the original.
QString Scanner::blanked(const QString &text)
{
    QString out = text;
    const int n = int(text.size());
    auto blank = [&](int from, int to) {
        for (int k = from; k < to && k < n; ++k)
            if (out.at(k) != u'\n')
                out[k] = u' ';
    };
    // True while only white space or comments have been seen on the line, since "#" opens a
    // directive only there.
    bool lineStart = true;
    for (int i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c == u'/' && i + 1 < n && text.at(i + 1) == u'/') {
            // Stops at the line break without consuming it, so the main loop still sees it and
            // sets lineStart.
            int end = int(text.indexOf(u'\n', i));
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
            continue;
        }
        if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            int end = int(text.indexOf(QLatin1String("*/"), i + 2));
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
            continue;
        }
        if (c == u'#' && lineStart) {
            // A directive runs to the end of its line, and on past a trailing backslash.
            int end = i;
            for (;;) {
                end = int(text.indexOf(u'\n', end));
                if (end < 0) {
                    end = n;
                    break;
                }
                if (end > 0 && text.at(end - 1) == u'\\') {
                    ++end;
                    continue;
                }
                break;
            }
            blank(i, end);
            i = end;
            continue;
        }
        // Raw strings come before ordinary ones because quotes and backslashes inside them mean
        // nothing. An identifier that merely ends in R is excluded, but the prefixes u, u8, U and
        // L are let through.
        if (c == u'R' && i + 1 < n && text.at(i + 1) == u'"' && (i == 0 || !isIdent(text.at(i - 1)) ||
                                                                  text.at(i - 1) == u'u' || text.at(i - 1) == u'8' ||
                                                                  text.at(i - 1) == u'L' || text.at(i - 1) == u'U')) {
            const int paren = int(text.indexOf(u'(', i + 2));
            if (paren > 0) {
                // The delimiter between the quote and "(" belongs to the end mark: R"x(a)x" closes
                // at )x". The outer quotes stay, everything between them is blanked.
                const QString close = u')' + text.mid(i + 2, paren - i - 2) + u'"';
                int end = int(text.indexOf(close, paren + 1));
                end = end < 0 ? n : end + int(close.size());
                blank(i + 2, end - 1);
                i = end;
                continue;
            }
        }
        // An apostrophe between two digits, as in 1'000, is a digit separator and opens no
        // literal.
        if (c == u'"' || (c == u'\'' && !(i > 0 && text.at(i - 1).isDigit() && i + 1 < n && text.at(i + 1).isDigit()))) {
            int j = i + 1;
            while (j < n && text.at(j) != c && text.at(j) != u'\n') {
                // Skips the escaped character so that an escaped quote doesn't end the literal. At
                // the end of the text this can push j past n, hence the bound below.
                if (text.at(j) == u'\\')
                    ++j;
                ++j;
            }
            blank(i + 1, j);
            i = std::min(n, j + 1);
            lineStart = false;
            continue;
        }
        if (c == u'\n')
            lineStart = true;
        else if (!c.isSpace())
            lineStart = false;
        ++i;
    }
    return out;
}

// Adds to the sets, so it can be called for one file after another. Heads of definitions are read
// like declarations: a coroutine defined without a separate declaration is learned too.
void Scanner::learn(const QString &file, const QString &text)
{
    static const QString task = QStringLiteral("QCoro::Task<");
    walk(
        blanked(text),
        [this](const QString &s, int, const Frame &frame, bool) {
            if (frame.kind == Kind::Body)
                return;
            bool sawTask = false;
            for (int at = int(s.indexOf(task)); at >= 0; at = int(s.indexOf(task, at + 1))) {
                const int end = closing(s, at + int(task.size()) - 1);
                if (end < 0)
                    break;
                int i = end + 1;
                const QStringList name = qualifiedName(s, i);
                i = skipSpace(s, i);
                // A data member such as "QCoro::Task<void> m_task" has no parenthesis after its
                // name and is passed over.
                if (name.isEmpty() || i >= s.size() || s.at(i) != u'(' || name.last() == QLatin1String("operator"))
                    continue;
                sawTask = true;
                if (name.size() >= 2) {
                    m_scoped.insert(name.at(name.size() - 2) + QStringLiteral("::") + name.last());
                } else if (frame.kind == Kind::Class) {
                    m_scoped.insert(frame.scope + QStringLiteral("::") + name.last());
                    // Static members stay out of m_members, the set for calls on an object. They
                    // are found as "Page::save", or by their bare name inside the class.
                    if (!s.left(at).contains(QRegularExpression(QStringLiteral("\\bstatic\\b"))))
                        m_members.insert(name.last());
                } else {
                    m_scoped.insert(frame.scope + QStringLiteral("::") + name.last());
                    // At file level there is no namespace: value(-1) gives an empty string and the
                    // key becomes "::name", the last one check() tries.
                    m_free.insert(frame.namespaces.value(frame.namespaces.size() - 1) + QStringLiteral("::") + name.last());
                }
            }
            if (sawTask || frame.kind != Kind::Class)
                return;
            // A plain member, "Type name(...)": a call of that name on an object may mean it.
            int paren = -1;
            const QStringList name = declaredName(s, &paren);
            // Leaves out constructors, destructors and names without lower-case letters, such as a
            // macro call in a class body.
            if (name.size() != 1 || name.first() == frame.scope || name.first().startsWith(u'~') ||
                name.first().toUpper() == name.first() || keywords().contains(name.first()))
                return;
            const QString before = s.left(paren).trimmed();
            // Something must stand before the name, as the return type does in "void refresh"; a
            // bare "name(...)" is not taken for a declaration.
            if (before.size() > name.first().size() && !before.contains(task)) {
                m_plainMembers.insert(name.first());
                m_plainScoped.insert(frame.scope + QStringLiteral("::") + name.first());
            }
        },
        [&file](const QString &head, const Frame &outer) { return openFrame(file, head, outer); });
}

QList<Finding> Scanner::check(const QString &file, const QString &text) const
{
    QList<Finding> found;
    const QStringList lines = text.split(u'\n');
    const QStringList shared = libraryNames();
    walk(
        blanked(text),
        [&](const QString &s, int start, const Frame &frame, bool head) {
            if (head || frame.kind != Kind::Body)
                return;
            const QString bare = withoutControl(s);
            const auto call = chainCall(bare);
            if (!call)
                return;
            // The order follows what a name can mean. Qualified calls need an exact key. Calls on
            // an object are matched by name alone, so one plain member of that name in any class
            // silences them. For unqualified calls a local wins, then the class, then the
            // namespaces: refresh() is a task in Page::tap, but in Other::tap the plain
            // Other::refresh hides any free coroutine.
            bool task = false;
            if (!call->qualifier.isEmpty())
                task = m_scoped.contains(call->qualifier + QStringLiteral("::") + call->name);
            else if (call->member)
                task = m_members.contains(call->name) && !m_plainMembers.contains(call->name) &&
                       !shared.contains(call->name);
            else if (frame.locals.contains(call->name))
                task = false;
            else if (m_scoped.contains(frame.klass + QStringLiteral("::") + call->name))
                task = true;
            else if (!m_plainScoped.contains(frame.klass + QStringLiteral("::") + call->name))
                task = std::any_of(frame.namespaces.begin(), frame.namespaces.end(),
                                   [&](const QString &ns) { return m_free.contains(ns + QStringLiteral("::") + call->name); }) ||
                       m_free.contains(u'#' + file + QStringLiteral("::") + call->name) ||
                       m_free.contains(QStringLiteral("::") + call->name);
            if (!task)
                return;
            // The line of the call itself, below an "if (...)" or "case ...:" of its own.
            const int line = int(text.left(start + int(s.size() - bare.size())).count(u'\n'));
            // line counts from 0 here, so line - 1 is the line directly above the call. It is read
            // from the original text, since comments are blanked in the walked one.
            if (line > 0 && lines.at(line - 1).trimmed().startsWith(QLatin1String(kOnPurpose)))
                return;
            found.append({file, line + 1, bare.simplified()});
        },
        [&file](const QString &head, const Frame &outer) { return openFrame(file, head, outer); });
    return found;
}

QList<Finding> Scanner::scanTree(const QString &root)
{
    const QStringList files = sourceFiles(root);
    QList<QString> texts;
    Scanner scanner;
    const QDir dir(root);
    // The relative path also forms the tag of anonymous namespaces, so both passes must pass the
    // same path for a file.
    for (const QString &f : files) {
        texts << readText(f);
        scanner.learn(dir.relativeFilePath(f), texts.last());
    }
    QList<Finding> found;
    for (int i = 0; i < files.size(); ++i)
        found += scanner.check(dir.relativeFilePath(files.at(i)), texts.at(i));
    return found;
}

} // namespace DroppedTasks
