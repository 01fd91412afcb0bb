#pragma once
// The name of every route, written here once. The route table (Navigator::routes), the pages
// that open a route and the views that reload when their route shows again all use these: a
// name spelled anywhere else is refused by a check over the sources, so that a typo cannot
// quietly stop a page from reloading on return.
#include <QLatin1StringView>

namespace RouteNames {

inline constexpr QLatin1StringView home{"/"};
inline constexpr QLatin1StringView login{"/login_page"};
inline constexpr QLatin1StringView question{"/question_page"};
inline constexpr QLatin1StringView questionResult{"/question_result_page"};
inline constexpr QLatin1StringView chapter{"/chapter_page"};
inline constexpr QLatin1StringView quality{"/quality_page"};
inline constexpr QLatin1StringView zti{"/zti_page"};
inline constexpr QLatin1StringView feedback{"/feed_back_page"};
inline constexpr QLatin1StringView topError{"/top_error_page"};
inline constexpr QLatin1StringView testTopic{"/test_topic_page"};
inline constexpr QLatin1StringView errorBook{"/error_page"};
inline constexpr QLatin1StringView secret{"/secret_page"};
inline constexpr QLatin1StringView collect{"/collect_page"};

} // namespace RouteNames
