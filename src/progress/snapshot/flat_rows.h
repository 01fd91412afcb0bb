#pragma once
// Rows of one table that name the same keys in the same order, their values (texts, numbers,
// nulls) laid out one after another in two blocks. A pull's rows are put in this form where the
// reply is decoded, while each row is still fresh in memory, and its map is freed there; the
// writer then binds them reading in order, not chasing every row's map, key and text across the
// heap, and frees two blocks instead of a map per row.
//
// Each value is kept as the writer binds it from a map: a boolean as 0 or 1, a whole number
// beyond the signed 64-bit range as a double. A row that is not a map, names other keys or holds
// a list or a map is not taken: it goes to the writer as it is, in its place among the others.
#include "core/json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FlatRows
{
public:
    using Keys = std::vector<std::string>;

    struct Value
    {
        enum Kind : std::uint8_t { Null, Integer, Real, Text };
        Kind kind = Null;
        std::uint32_t size = 0; // a text's length
        union {
            std::int64_t integer = 0;
            double real;
            std::uint64_t offset; // a text's place in texts()
        };
    };

    FlatRows() = default;
    // Rows that will reuse `keys` when the first row names the same (rows of one stream share one list).
    explicit FlatRows(std::shared_ptr<const Keys> keys) : m_keys(std::move(keys)) {}

    // Appends the row when it is a map of this table's (any table while there are no rows) that
    // names the keys of the rows before it in the same order, each value a text, a number, a
    // boolean or null. Otherwise returns false and holds what it held before.
    bool add(const std::string &table, const Json &row);

    // Room for this many rows in all, their texts taken as long as the first row's (call after it).
    void reserve(std::size_t rows);

    std::size_t rows() const { return m_rows; }
    const std::string &table() const { return m_table; }
    const std::shared_ptr<const Keys> &keys() const { return m_keys; }
    // Row r's values, in the order of keys().
    const Value *row(std::size_t r) const { return m_values.data() + r * m_keys->size(); }
    const char *text(const Value &v) const { return m_texts.data() + v.offset; }
    // Row r as a map again, for what takes rows only as maps.
    Json toJson(std::size_t r) const;

    // Whether the map names exactly these keys, in this order.
    static bool namesInOrder(const Json::object_t &object, const Keys &keys);

private:

    std::string m_table;
    std::shared_ptr<const Keys> m_keys;
    std::vector<Value> m_values; // keys().size() per row
    std::string m_texts;
    std::size_t m_rows = 0;
};
