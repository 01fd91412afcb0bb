#pragma once
// Question HTML as the question view shows it: the bank's HTML through the shared preparation,
// then cut down to what may be loaded. Pictures load over https only (or plain http to
// 127.0.0.1 while the service itself is overridden to the local stand-in); asset pictures are
// read from the application's resources; every other picture, style sheet link, @import and
// CSS url() is removed, so bank HTML never makes the program fetch or read anything else.
#include <QString>
#include <QUrl>

class QQmlEngine;

namespace QuestionHtml {

// Whether a picture at url may be loaded.
bool isAllowedImage(const QUrl &url);

// The address a picture of the HTML is loaded from: asset paths ("assets/...") become
// resource addresses; an address that may not be loaded gives an empty text.
QString imageAddress(const QString &src);

// The picture address carried by a link of sanitize()'s output (a tapped picture); empty for
// every other link, which the view ignores.
QString imageFromLink(const QString &link);

// Stem, case material and analysis: polyfilled and made safe, for Text.RichText.
QString prepare(const QString &html);

// Only the safety pass (no polyfill).
QString sanitize(const QString &html);

// Prepared HTML with every picture whose width attribute exceeds maxWidth given that width
// instead (its height attribute scaled to match), so it fits a column of maxWidth pixels.
// The text layout never scales a picture down by itself. maxWidth <= 0 leaves html as it is.
QString fitPictures(const QString &html, qreal maxWidth);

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
// that isAllowedImage() refuses. Defence behind sanitize(): effective for managers made after
// the call.
void installNetworkGuard(QQmlEngine *engine);

} // namespace QuestionHtml
