#pragma once
// Binding a JSON value to a statement without copying its text, shared by the statement helpers
// and the pull's row writer; inline, as it runs for every value of a pulled row.
#include "core/json.h"
#include "core/sqlite.h"
#include "progress/snapshot/snapshot_sql.h"

#include <cstdint>
#include <limits>
#include <sqlite3.h>

namespace SnapshotSql {

// bindJson for the common kinds, without copying texts: the value must outlive the statement's
// next step. False for the other kinds.
inline bool bindBorrowed(sqlite3_stmt *st, int index, const Json &v)
{
    int rc = SQLITE_OK;
    switch (v.type()) {
    case Json::value_t::string: {
        const auto &text = v.get_ref<const std::string &>();
        rc = sqlite3_bind_text(st, index, text.data(), int(text.size()), SQLITE_STATIC);
        break;
    }
    case Json::value_t::number_integer:
        rc = sqlite3_bind_int64(st, index, v.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned: {
        // As bindJson: beyond the signed range it is bound as a double.
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        rc = sqlite3_bind_int64(st, index, std::int64_t(u));
        break;
    }
    case Json::value_t::null:
        rc = sqlite3_bind_null(st, index);
        break;
    default:
        return false;
    }
    if (rc != SQLITE_OK)
        throw SqliteError(rc, sqlite3_errstr(rc));
    return true;
}

// The same for every kind bindJson takes: the others are bound as bindJson binds them.
inline void bindBorrowedOrCopy(SqliteStatement &st, int index, const Json &v)
{
    if (!bindBorrowed(st.handle(), index, v))
        bindJson(st, index, v);
}


} // namespace SnapshotSql
