#pragma once
// When the sign-in page asks the service whether its QR code was confirmed.
#include <optional>

namespace LoginPollSchedule {

// At this poll count the code is shown as expired and polled no more (29 polls at most).
inline constexpr int kExpireAtCount = 30;

// The wait before the next poll once the count has been raised to `count`; none once the code
// has expired. 3 s for counts below 3, then 1 s below 10, 2 s below 20 and 3 s below 30:
// the waits of one code add up to 63 s.
inline std::optional<int> delayMs(int count)
{
    if (count < 3)
        return 3000;
    if (count < 10)
        return 1000;
    if (count < 20)
        return 2000;
    if (count < kExpireAtCount)
        return 3000;
    return std::nullopt;
}

} // namespace LoginPollSchedule
