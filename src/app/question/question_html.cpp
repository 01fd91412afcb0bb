/*
 * Prepares question HTML for display and decides which pictures may be loaded. prepare() is the
 * way in for whole texts and optionText() for answer options; fitPictures() then scales pictures
 * to a column. The rule of isAllowedImage() is asked when an address is written into the HTML,
 * when a tapped link is read and when a request is made. Tags are found with regular expressions,
 * and what lies between two matches is copied from the position kept in last, which must move on
 * after each match.
 */
#include "app/question/question_html.h"

#include "core/net/app_config.h"
#include "core/net/bare_http.h"
#include "core/util/extensions.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// sanitize() writes this prefix and imageFromLink() takes it off, which is how a picture's link is
// told from any other.
const QString kImageLink = QStringLiteral("quorvel-image:");

QString attributeValue(const QString &tag, const QString &name)
{
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(tag);
    if (!m.hasMatch())
        return {};
    // Groups 2 to 4 are the double quoted, single quoted and bare value. A group that took part
    // has a start even when it is empty, so an empty double quoted value does not fall through to
    // the next group. The value is returned with its entities still in it.
    for (int i = 2; i <= 4; ++i)
        if (m.capturedStart(i) >= 0)
            return m.captured(i);
    return {};
}

QString removeAttribute(QString tag, const QString &name)
{
    // The name is put in as a pattern, so one call can cover a family such as on[a-zA-Z]+. The
    // white space before the attribute goes with it, and each occurrence in the tag is removed.
    const QRegularExpression re(QStringLiteral("\\s%1\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    tag.remove(re);
    return tag;
}

QString escapeAttribute(const QString &s)
{
    QString out = s;
    // The ampersand goes first; later it would also hit the entities written below and turn &quot;
    // into &amp;quot;.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

// CSS that could load something: url(...) and @import.
QString neutralizeCss(QString css)
{
    static const QRegularExpression url(QStringLiteral("url\\s*\\([^)]*\\)?"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression import(QStringLiteral("@import[^;]*;?"), QRegularExpression::CaseInsensitiveOption);
    // A value stays in its place, so the declaration around it still reads: "background:url(a.png)
    // red" becomes "background:none red". The closing bracket is optional in the pattern, so an
    // unclosed url( is matched too.
    css.replace(url, QStringLiteral("none"));
    css.remove(import);
    return css;
}

// Values are decoded before they are judged or escaped anew; otherwise &amp; would come out as
// &amp;amp; after escapeAttribute().
QString decodeAttribute(const QString &value) { return HtmlExtension::textContent(value); }

constexpr int kMaxPictureRedirects = 3;

// Pictures come from the file hosts: their requests carry no headers of the network layer's own.
// The first address and every redirect are held to the rule for fetched files, at most three
// redirects in all.
class GuardedAccessManager : public BareAccessManager
{
public:
    using BareAccessManager::BareAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        // A data URL carries the picture itself, so there is no host to judge.
        if (request.url().scheme() == QLatin1String("data"))
            return BareAccessManager::createRequest(op, request, data);
        if (!QuestionHtml::isAllowedImage(request.url())) {
            // The caller needs a reply object for a refused address too, so the request is pointed
            // at about:blank, which contacts no host.
            QNetworkRequest refused(request);
            refused.setUrl(QUrl(QStringLiteral("about:blank")));
            return BareAccessManager::createRequest(op, refused, data);
        }
        QNetworkRequest guarded(request);
        // A request that allows fewer redirects keeps its own, lower number.
        guarded.setMaximumRedirectsAllowed(std::min(request.maximumRedirectsAllowed(), kMaxPictureRedirects));
        // Each step is judged by the rule below (plain http to the local service included).
        guarded.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply *reply = BareAccessManager::createRequest(op, guarded, data);
        // Called before the next step's connection is made: a refused step is never asked for.
        connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
            if (!QuestionHtml::isAllowedImage(target))
                reply->abort();
        });
        return reply;
    }
};

class GuardFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit GuardFactory(BareRouter router = {}) : m_router(std::move(router)) {}
    // The engine may call this from several threads, so it only reads m_router and gives each
    // manager a copy. The manager belongs to parent.
    QNetworkAccessManager *create(QObject *parent) override { return new GuardedAccessManager(parent, m_router); }

private:
    BareRouter m_router;
};

} // namespace

namespace QuestionHtml {

bool isAllowedImage(const QUrl &url) { return AppConfig::mayFetchFile(url); }

QString imageAddress(const QString &src)
{
    const QString s = src.trimmed();
    // These pictures are built into the program. A path with ".." is not taken as one of them, as
    // it could lead out of the folder.
    if (s.startsWith(QLatin1String("assets/")) && !s.contains(QLatin1String("..")))
        return QStringLiteral("qrc:/Quorvel/") + s;
    // An address that leaves out the scheme has no page to take it from, so https is put in before
    // it is judged.
    if (s.startsWith(QLatin1String("//")))
        return isAllowedImage(QUrl(QStringLiteral("https:") + s)) ? QStringLiteral("https:") + s : QString();
    const QUrl url(s);
    return isAllowedImage(url) ? url.toString(QUrl::FullyEncoded) : QString();
}

QString sanitize(const QString &html)
{
    static const QRegularExpression dropBlocks(
        QStringLiteral("<(script|iframe|object|embed|svg|math)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression dropTags(
        QStringLiteral("</?(script|iframe|object|embed|link|meta|base|a|svg|math)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression styleBlock(QStringLiteral("(<style\\b[^>]*>)(.*?)(</style\\s*>)"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression anyTag(QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)\\b[^>]*>"));

    QString s = html;
    // Blocks go before single tags: the other way round the tags of a script would be gone and its
    // code would stay as text. The second step removes only tags, so "<a>see</a>" leaves "see".
    s.remove(dropBlocks);
    s.remove(dropTags);

    // Style sheets stay, without anything they could load.
    QString styled;
    qsizetype last = 0;
    for (auto it = styleBlock.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        styled += QStringView(s).mid(last, m.capturedStart() - last);
        // Only the middle group, the rules themselves, is changed; the opening and closing tags
        // are put back as they were.
        styled += m.captured(1) + neutralizeCss(m.captured(2)) + m.captured(3);
        last = m.capturedEnd();
    }
    styled += QStringView(s).mid(last);
    s = styled;

    QString out;
    last = 0;
    for (auto it = anyTag.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        QString tag = m.captured(0);
        const QString name = m.captured(1).toLower();
        tag = removeAttribute(tag, QStringLiteral("background"));
        tag = removeAttribute(tag, QStringLiteral("href"));
        tag = removeAttribute(tag, QStringLiteral("on[a-zA-Z]+"));
        QString style = attributeValue(tag, QStringLiteral("style"));
        if (name == QLatin1String("table")) {
            // The text layout draws cell lines only from the table's own border attribute, one
            // line between two cells when the borders collapse; inline CSS borders it ignores.
            tag = removeAttribute(tag, QStringLiteral("border"));
            tag = removeAttribute(tag, QStringLiteral("cellspacing"));
            if (attributeValue(tag, QStringLiteral("cellpadding")).isEmpty())
                tag.insert(name.size() + 1, QStringLiteral(" cellpadding=\"4\""));
            // The position is right behind the tag's name, for "<table" 5 + 1 = 6. The old border
            // and cellspacing were removed above, so neither attribute stands there twice.
            tag.insert(name.size() + 1, QStringLiteral(" border=\"1\" cellspacing=\"0\""));
            // The table's own style follows the defaults, because the later of two equal
            // declarations wins: a border-color of its own is kept.
            style = QStringLiteral("border-collapse:collapse;border-color:#e8e8e8;") + decodeAttribute(style);
        }
        if (!style.isEmpty()) {
            // The style is decoded first, so that neutralizeCss() sees the CSS as the layout would
            // read it, and is escaped again for the double quotes around it.
            tag = removeAttribute(tag, QStringLiteral("style"));
            tag.insert(name.size() + 1,
                       QStringLiteral(" style=\"%1\"").arg(escapeAttribute(neutralizeCss(decodeAttribute(style)))));
        }
        if (name == QLatin1String("img")) {
            // The address is judged in decoded form and written back escaped: "a.png?x=1&amp;y=2"
            // is read with a plain ampersand and gets its entity again below.
            const QString address = imageAddress(decodeAttribute(attributeValue(tag, QStringLiteral("src"))));
            if (address.isEmpty())
                continue; // a picture that may not be loaded is left out
            tag = removeAttribute(tag, QStringLiteral("src"));
            // 4 is the length of "<img".
            tag.insert(4, QStringLiteral(" src=\"%1\"").arg(escapeAttribute(address)));
            // A tap on the picture arrives as this link; the view opens the picture viewer.
            out += QStringLiteral("<a href=\"%1%2\">").arg(kImageLink, escapeAttribute(address)) + tag +
                   QStringLiteral("</a>");
            continue;
        }
        out += tag;
    }
    out += QStringView(s).mid(last);
    return out;
}

QString imageFromLink(const QString &link)
{
    if (!link.startsWith(kImageLink))
        return {};
    const QString address = link.mid(kImageLink.size());
    // Built-in pictures are not fetched from a host, so they are known by their path; other
    // addresses are put to the rule again. An empty result means the link is no picture to open.
    if (address.startsWith(QLatin1String("qrc:/Quorvel/assets/")))
        return address;
    return isAllowedImage(QUrl(address)) ? address : QString();
}

namespace {

// A picture's length in pixels: a number, "px" allowed; percentages and other units are none.
std::optional<double> pixelLength(QString v)
{
    v = v.trimmed();
    if (v.endsWith(QLatin1String("px"), Qt::CaseInsensitive))
        v.chop(2);
    bool ok = false;
    const double d = v.trimmed().toDouble(&ok);
    // "480" and " 480PX " give 480, while "50%", "2em", "0" and negative numbers give none.
    if (!ok || !std::isfinite(d) || d <= 0)
        return std::nullopt;
    return d;
}

std::optional<double> styleLength(const QString &style, const QString &name)
{
    // The name must follow the start or a semicolon, so "max-width:300px" is not read as a width.
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1\\s*:\\s*([^;]+)").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(style);
    return m.hasMatch() ? pixelLength(m.captured(1)) : std::nullopt;
}

QString withoutStyleLengths(QString style)
{
    static const QRegularExpression re(QStringLiteral("(?:^|;)\\s*(?:width|height)\\s*:[^;]*"),
                                       QRegularExpression::CaseInsensitiveOption);
    style.remove(re);
    // A match takes the semicolon before a declaration, not the one after it:
    // "width:10px;color:red" leaves ";color:red", whose first character is dropped here.
    while (style.startsWith(QLatin1Char(';')))
        style.remove(0, 1);
    return style.trimmed();
}

} // namespace

QString fitPictures(const QString &html, qreal maxWidth, const NaturalSize &naturalSize)
{
    const int limit = int(maxWidth);
    // A column that has no width yet gives 0 or less, and the HTML is returned unchanged.
    if (limit <= 0 || !hasPicture(html))
        return html;
    static const QRegularExpression imgTag(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = imgTag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(html).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        QString tag = m.captured(0);
        const QString widthAttr = attributeValue(tag, QStringLiteral("width")).trimmed();
        const QString heightAttr = attributeValue(tag, QStringLiteral("height")).trimmed();
        const QString style = decodeAttribute(attributeValue(tag, QStringLiteral("style")));
        std::optional<double> w = pixelLength(widthAttr), h = pixelLength(heightAttr);
        // The style is asked only when the attribute is missing: with width="50%" a width in the
        // style is not used.
        if (!w && widthAttr.isEmpty())
            w = styleLength(style, QStringLiteral("width"));
        if (!h && heightAttr.isEmpty())
            h = styleLength(style, QStringLiteral("height"));
        // The layout reads plain numbers only: "480px" or a size in the style it would ignore and
        // show the picture at its own size.
        bool rewrite = (w && widthAttr != QString::number(*w)) || (h && heightAttr != QString::number(*h));
        if (!w && naturalSize) {
            // Without a width the picture shows at its own size, known once it has loaded.
            if (const std::optional<QSize> own = naturalSize(decodeAttribute(attributeValue(tag, QStringLiteral("src"))));
                own && own->width() > 0 && own->height() > 0) {
                // A given height keeps the proportions: a picture of 800 by 600 with height 300
                // gets the width 800 * 300 / 600 = 400.
                if (h) {
                    w = own->width() * *h / own->height();
                } else {
                    w = own->width();
                    h = own->height();
                }
                // A picture that fits is not rewritten for its learnt size alone, as the layout
                // shows it at that size by itself.
                rewrite = rewrite || *w > limit;
            }
        }
        // Scaled down, never up: 800 by 600 in a column of 320 becomes 320 by 240. A very flat
        // picture keeps a height of 1, as 2000 by 2 would otherwise round to 0.
        if (w && *w > limit) {
            if (h)
                h = std::max(1.0, std::round(*h * limit / *w));
            w = limit;
            rewrite = true;
        }
        if (rewrite && w) {
            tag = removeAttribute(tag, QStringLiteral("width"));
            tag = removeAttribute(tag, QStringLiteral("height"));
            // Width and height leave the style as well, so they cannot contradict the new
            // attributes; its other declarations are kept.
            if (!style.isEmpty()) {
                tag = removeAttribute(tag, QStringLiteral("style"));
                const QString rest = withoutStyleLengths(style);
                if (!rest.isEmpty())
                    tag.insert(4, QStringLiteral(" style=\"%1\"").arg(escapeAttribute(rest)));
            }
            QString sizes = QStringLiteral(" width=\"%1\"").arg(qRound(*w));
            if (h)
                sizes += QStringLiteral(" height=\"%1\"").arg(qMax(1, qRound(*h)));
            tag.insert(4, sizes);
        }
        out += tag;
    }
    out += QStringView(html).mid(last);
    return out;
}

bool hasPicture(const QString &html) { return html.contains(QLatin1String("<img"), Qt::CaseInsensitive); }

// Brackets come last, because sanitize() may drop a tag that stands between a bracket and its
// blank; only then are the two in one piece of text.
QString prepare(const QString &html) { return keepBracketsTogether(sanitize(HtmlExtension::polyfillHtml(html))); }

QString keepBracketsTogether(const QString &html)
{
    // A bracket holding only white space (the answer blank), or white space (ideographic
    // included) after an opening bracket or before a closing one.
    static const QRegularExpression inside(QStringLiteral("(?<=[（(［\\[【〔〖《〈「『｛{])(?<blank>[\\s\\x{3000}]+)(?=[）)］\\]】〕〗》〉」』｝}])"
                                                          "|(?<=[（(［\\[【〔〖《〈「『｛{])[\\s\\x{3000}]+"
                                                          "|[\\s\\x{3000}]+(?=[）)］\\]】〕〗》〉」』｝}])"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // In this font two non-breaking spaces are as wide as one ideographic space, hence the factor
    // 2 wherever it is used.
    const QString ideographicBlank = QStringLiteral("<span style=\"font-family:'Noto Sans Mono CJK SC',monospace\">%1</span>");
    // A run of white space as the layout would show it, made non-breaking.
    const auto blank = [&](QStringView run) {
        QString out;
        int ideographic = 0;
        const auto flushIdeographic = [&] {
            if (ideographic > 0)
                out += ideographicBlank.arg(QString(2 * ideographic, QChar::Nbsp));
            ideographic = 0;
        };
        bool inOther = false;
        // Other white space shrinks to one non-breaking space per stretch, while ideographic
        // spaces are counted and written together. Two plain spaces, two ideographic ones and a
        // plain one give one space, a span of four and one space.
        for (const QChar c : run) {
            if (c == QChar(0x3000)) {
                ++ideographic;
                inOther = false;
            } else if (!inOther) {
                flushIdeographic();
                out += QChar::Nbsp;
                inOther = true;
            }
        }
        flushIdeographic();
        return out;
    };
    // The answer blank: as wide as its ideographic spaces, two at least (the bank's clean-up
    // has made most blanks one space).
    const auto answerBlank = [&](QStringView run) {
        // One plain space counts as two ideographs and gives four non-breaking spaces; three
        // ideographic spaces give six.
        const qsizetype ideographs = qMax<qsizetype>(2, run.count(QChar(0x3000)));
        return ideographicBlank.arg(QString(2 * ideographs, QChar::Nbsp));
    };
    QString out;
    out.reserve(html.size());
    qsizetype last = 0;
    // Handles the text from last up to the given position, so last must be moved behind a tag
    // before the next call. The piece is matched by itself: a bracket on the far side of a tag is
    // not seen.
    const auto text = [&](qsizetype to) {
        const QString t = html.mid(last, to - last);
        qsizetype done = 0;
        for (auto it = inside.globalMatch(t); it.hasNext();) {
            const auto m = it.next();
            out += QStringView(t).mid(done, m.capturedStart() - done);
            // Only the first alternative of the pattern sets this group.
            if (m.hasCaptured(u"blank"))
                out += answerBlank(m.capturedView(u"blank"));
            else
                out += blank(m.capturedView());
            done = m.capturedEnd();
        }
        out += QStringView(t).mid(done);
    };
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        text(m.capturedStart());
        // Tags are copied as they are, so white space beside brackets inside an attribute is not
        // touched.
        out += m.captured(0);
        last = m.capturedEnd();
    }
    // The text behind the last tag, or all of it when there is no tag.
    text(html.size());
    return out;
}

OptionText optionText(const QString &content)
{
    QString s = content;
    s.remove(QStringLiteral("<br/>"));
    s.remove(QStringLiteral("&nbsp;"));
    // A picture, a table or a list needs the rich layout, so the option stays HTML. Any other
    // option is reduced to plain text, and the second value tells the two apart.
    if (s.contains(QLatin1String("<img")) || s.contains(QLatin1String("<table")) || s.contains(QLatin1String("<ul")))
        return {sanitize(s), true};
    return {HtmlExtension::textContent(HtmlExtension::textContent(s)), false};
}

QNetworkAccessManager *newGuardedManager(QObject *parent, BareRouter router)
{
    // The same class that the engine gets, so requests through it are held to the same rule.
    return new GuardedAccessManager(parent, std::move(router));
}

// Call this before the engine loads anything, because the factory is asked only when a manager is
// made.
void installNetworkGuard(QQmlEngine *engine, BareRouter router)
{
    if (!engine)
        return;
    if (router) {
        // A factory of the engine's own, gone with it.
        auto *factory = new GuardFactory(std::move(router));
        engine->setNetworkAccessManagerFactory(factory);
        // The engine does not own its factory. destroyed() is sent from the base destructor, when
        // the engine's own part is already gone, so the factory outlasts its use.
        QObject::connect(engine, &QObject::destroyed, [factory] { delete factory; });
        return;
    }
    // Without a router one factory serves all engines and lives until the program ends; a repeated
    // call for the same engine changes nothing.
    static GuardFactory factory;
    if (engine->networkAccessManagerFactory() != &factory)
        engine->setNetworkAccessManagerFactory(&factory);
}

} // namespace QuestionHtml
