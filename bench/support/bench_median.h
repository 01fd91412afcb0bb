#pragma once
// The median of a run's timings, the figure the timed tools judge by: the middle value, or the
// mean of the two middle ones for an even count; 0 for none.

#include <algorithm>
#include <cstddef>

namespace benchsupport {

template <typename List>
double median(List values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = std::size_t(values.size());
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace benchsupport
