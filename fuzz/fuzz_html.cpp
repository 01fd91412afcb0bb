// The question HTML prepared for display, from bank rows.
#include "core/util/extensions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)HtmlExtension::polyfillHtml(html);
    (void)HtmlExtension::textContent(html);
    return 0;
}
