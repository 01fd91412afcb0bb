#pragma once
// Display values: uniform corner radius, scores as short text, question HTML prepared for display.
#include <QString>

struct BorderRadius
{
    int topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    bool operator==(const BorderRadius &) const = default;
};

namespace IntExtension {
// Four circular corners of radius n.
inline BorderRadius radius(int n) { return {n, n, n, n}; }
} // namespace IntExtension

namespace DoubleExtension {
// x with two decimals, trailing zeros (and a bare point) dropped: 12.0 -> "12", 12.5 -> "12.5", 0.333 -> "0.33".
QString gz(double x);
} // namespace DoubleExtension

namespace HtmlExtension {
// Removes every "&nbsp;" and turns each single-line table cell into
// <td style='border:1px solid #e8e8e8;'>plain text</td>, keeping the cell's rowspan and
// colspan (whole numbers) after the style; everything else is left as it is.
QString polyfillHtml(const QString &html);
// The text content of an HTML fragment: tags and comments dropped, character references decoded.
QString textContent(const QString &html);
} // namespace HtmlExtension
