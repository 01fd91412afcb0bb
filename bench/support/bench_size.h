#pragma once
// The size a timed tool seeds: questions in the bank and answers in the user's snapshot,
// given on the command line as "QUESTIONS:ANSWERS" (--size 120000:400000).
#include <QString>
#include <QStringList>
#include <optional>

namespace benchsize {

struct Size
{
    int questions = 0, answers = 0;
};

// "QUESTIONS:ANSWERS" with both above 0, else none.
inline std::optional<Size> parse(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    Size s{parts[0].toInt(), parts[1].toInt()};
    if (s.questions <= 0 || s.answers <= 0)
        return std::nullopt;
    return s;
}

} // namespace benchsize
