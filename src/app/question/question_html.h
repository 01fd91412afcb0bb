#pragma once
// Question HTML as the question view shows it: the bank's HTML through the shared preparation,
// then cut down to what may be loaded. Pictures load over https only (or plain http to
// 127.0.0.1 while the service itself is overridden to the local stand-in); asset pictures are
// read from the application's resources; every other picture, style sheet link, @import and
// CSS url() is removed, so bank HTML never makes the program fetch or read anything else.
#include "core/net/bare_http.h"

#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;
class QQmlEngine;

namespace QuestionHtml {

// Whether a picture at url may be loaded: the rule for fetched files (AppConfig::mayFetchFile).
bool isAllowedImage(const QUrl &url);

// The address a picture of the HTML is loaded from: asset paths ("assets/...") become
// resource addresses; an address that may not be loaded gives an empty text.
QString imageAddress(const QString &src);

// The picture address carried by a link of sanitize()'s output (a tapped picture); empty for
// every other link, which the view ignores.
QString imageFromLink(const QString &link);

// Stem and case material: polyfilled, made safe and with brackets kept to their contents, for
// Text.RichText.
QString prepare(const QString &html);

// The white space just inside a bracket ("（　　）", "( )") made non-breaking, in the text
// between tags: the layout would otherwise break there, leaving an opening bracket at the end of
// one line and its closing bracket at the start of the next. A bracket that holds nothing but
// white space is an answer blank: it is as wide as two ideographs (as "（　　）" is), or as its
// ideographic spaces if there are more, though the bank's clean-up has made most such blanks one
// space. Elsewhere a run of white space is one space on screen, as the layout shows it, and each
// ideographic space as wide as an ideograph (the layout would collapse it into one narrow space).
// An ideograph's width is two non-breaking spaces of the CJK monospace face, whose spaces are
// half an ideograph wide.
QString keepBracketsTogether(const QString &html);

// Only the safety pass (no polyfill). Tables also get their cell lines (border 1, no cell
// spacing, collapsed borders), which the text layout draws only from the border attribute.
QString sanitize(const QString &html);

// A picture's own size by its address, once known (it has loaded); none before.
using NaturalSize = std::function<std::optional<QSize>(const QString &src)>;

// Prepared HTML with every picture wider than maxWidth given that width instead (its height
// scaled to match), so it fits a column of maxWidth pixels; the text layout never scales a
// picture down by itself. A picture's width comes from its width attribute ("px" allowed),
// else from its style, else from naturalSize; sizes the layout would not read ("480px", a
// style) are rewritten as plain attributes. maxWidth <= 0 leaves html as it is.
QString fitPictures(const QString &html, qreal maxWidth, const NaturalSize &naturalSize = {});

// Whether prepared HTML shows a picture.
bool hasPicture(const QString &html);

// An option's text. rich: shown as HTML (it holds a picture, a table or a list); otherwise
// text is plain text (entities decoded twice).
struct OptionText
{
    QString text;
    bool rich = false;
};
OptionText optionText(const QString &content);

// Installs on the engine a network access manager factory whose managers refuse every request
// that isAllowedImage() refuses, and every redirect to such an address (at most three
// redirects). Defence behind sanitize(): effective for managers made after the call. The
// engine's pictures of every kind go through it: those of question texts and the signed-in
// user's avatar. router: where the managers' connections go (tests); none: the addresses' own.
void installNetworkGuard(QQmlEngine *engine, BareRouter router = {});
// A network access manager that refuses what isAllowedImage() refuses, redirects included.
QNetworkAccessManager *newGuardedManager(QObject *parent, BareRouter router = {});

} // namespace QuestionHtml
