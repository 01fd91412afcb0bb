// The MySQL-to-SQLite rewriter: no pass may fail, loop or read out of bounds on any text.
#include "progress/util/mysql_to_sqlite_converter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)MySQLToSQLiteConverter::convert(sql);
    (void)MySQLToSQLiteConverter::splitConcatArgs(sql);
    (void)MySQLToSQLiteConverter::convertDateFormatString(sql);
    return 0;
}
