#pragma once
// Two JSON trees compared kind for kind: Json's own == calls an unsigned 1 and a signed 1 equal,
// and a reader that built one where the other builds the other would pass it.
#include "core/json.h"

#include <cstring>

namespace JsonTrees {

inline bool same(const Json &a, const Json &b)
{
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !same(*i, *j))
                return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_number_float()) // bit for bit: 0.0 and -0.0 differ
        return std::memcmp(&a.get_ref<const double &>(), &b.get_ref<const double &>(), sizeof(double)) == 0;
    return a == b;
}

} // namespace JsonTrees
