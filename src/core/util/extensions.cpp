#include "core/util/extensions.h"

#include <QHash>
#include <QRegularExpression>

QString DoubleExtension::gz(double x)
{
    const QString t = QString::number(x, 'f', 2);
    if (t.endsWith(QLatin1String("00")))
        return QString::number(x, 'f', 0);
    if (t.endsWith(QLatin1Char('0')))
        return QString::number(x, 'f', 1);
    return t;
}

namespace {

QString decodeEntities(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z][a-zA-Z0-9]{1,31});"));
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("times"), QString(QChar(0xD7))}, {QStringLiteral("divide"), QString(QChar(0xF7))},
        {QStringLiteral("middot"), QString(QChar(0xB7))}, {QStringLiteral("deg"), QString(QChar(0xB0))},
        {QStringLiteral("plusmn"), QString(QChar(0xB1))}, {QStringLiteral("ldquo"), QString(QChar(0x201C))},
        {QStringLiteral("rdquo"), QString(QChar(0x201D))}, {QStringLiteral("lsquo"), QString(QChar(0x2018))},
        {QStringLiteral("rsquo"), QString(QChar(0x2019))}, {QStringLiteral("hellip"), QString(QChar(0x2026))},
        {QStringLiteral("mdash"), QString(QChar(0x2014))}, {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("le"), QString(QChar(0x2264))},    {QStringLiteral("ge"), QString(QChar(0x2265))},
    };
    QString out;
    out.reserve(s.size());
    qsizetype last = 0;
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        QString replacement = m.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            uint code = (name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')))
                            ? name.mid(2).toUInt(&ok, 16)
                            : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else if (auto n = named.constFind(name); n != named.constEnd()) {
            replacement = *n;
        }
        out += replacement;
        last = m.capturedEnd();
    }
    out += QStringView(s).mid(last);
    return out;
}

QString escapeText(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

// The rowspan and colspan of a cell's opening tag, as " rowspan='2'" and so on: without them
// a merged cell shifts every cell after it into the wrong column. Only whole numbers from 1 to
// 1000 are kept.
QString cellSpans(const QString &cell)
{
    static const QRegularExpression openTag(QStringLiteral("^<td[^>]*>"));
    static const QRegularExpression span(
        QStringLiteral("[\\s/](rowspan|colspan)\\s*=\\s*(?:\"\\s*([0-9]{1,4})\\s*\"|'\\s*([0-9]{1,4})\\s*'|([0-9]{1,4})(?=[\\s/>]))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString tag = openTag.match(cell).captured(0);
    int rowspan = 0, colspan = 0; // 0: not given, -1: given but unusable
    for (auto it = span.globalMatch(tag); it.hasNext();) {
        const auto m = it.next();
        int &slot = m.captured(1).compare(QLatin1String("rowspan"), Qt::CaseInsensitive) == 0 ? rowspan : colspan;
        if (slot != 0)
            continue; // of two alike attributes the first counts, as in a browser
        const int n = (m.captured(2) + m.captured(3) + m.captured(4)).toInt();
        slot = n >= 1 && n <= 1000 ? n : -1;
    }
    QString out;
    if (rowspan > 0)
        out += QStringLiteral(" rowspan='%1'").arg(rowspan);
    if (colspan > 0)
        out += QStringLiteral(" colspan='%1'").arg(colspan);
    return out;
}

} // namespace

QString HtmlExtension::textContent(const QString &html)
{
    static const QRegularExpression comments(QStringLiteral("<!--.*?-->"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[a-zA-Z/!?][^>]*>"));
    QString s = html;
    s.remove(comments);
    s.remove(tags);
    return decodeEntities(s);
}

QString HtmlExtension::polyfillHtml(const QString &html)
{
    QString s = html;
    s.remove(QStringLiteral("&nbsp;"));
    // A cell on one line: "<td" with its attributes, the content, "</td>"; "." of the
    // classic pattern never crosses a line break, nor does this one.
    static const QRegularExpression cell(
        QStringLiteral("<td(?:[\\s/][^>\\n\\r\\x{2028}\\x{2029}]*)?>([^\\n\\r\\x{2028}\\x{2029}]*?)</td>"));
    QString out;
    out.reserve(s.size() + 64);
    qsizetype last = 0;
    auto it = cell.globalMatch(s);
    while (it.hasNext()) {
        auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        // The cell's text, parsed twice as the display did: markup that the first decoding
        // reveals is dropped as well. The result is escaped so that it stays text.
        const QString text = textContent(textContent(m.captured(0)));
        out += QStringLiteral("<td style='border:1px solid #e8e8e8;'") + cellSpans(m.captured(0)) + QLatin1Char('>') +
               escapeText(text) + QStringLiteral("</td>");
        last = m.capturedEnd();
    }
    out += QStringView(s).mid(last);
    return out;
}
