/*
 * Packs rows with equal keys into one array of values and one string of texts, and turns them back
 * into maps on request. add() fixes the table and key list with the first row and refuses rows
 * that differ, leaving the block as it was. Texts are held as offsets, so the string may grow and
 * move while rows are added.
 */
#include "progress/snapshot/flat_rows.h"

#include <limits>

bool FlatRows::namesInOrder(const Json::object_t &object, const Keys &keys)
{
    // The sizes are compared first because the loop indexes both sides by the same position.
    if (object.size() != keys.size())
        return false;
    const auto *entries = object.data(); // by place: the map's [] looks a key up
    for (std::size_t i = 0; i < object.size(); ++i)
        if (entries[i].first != keys[i])
            return false;
    return true;
}

bool FlatRows::add(const std::string &table, const Json &row)
{
    if (!row.is_object())
        return false;
    const auto &object = row.get_ref<const Json::object_t &>();
    if (object.empty())
        return false;
    if (m_rows > 0 && table != m_table)
        return false;
    // Also true for a first row that matches the list given to the constructor; that shared list
    // is then kept instead of building a new one.
    const bool keysKept = m_keys && namesInOrder(object, *m_keys);
    if (m_rows > 0 && !keysKept)
        return false;

    // A row may be refused halfway through, so both blocks are cut back to these sizes.
    const std::size_t valuesBefore = m_values.size(), textsBefore = m_texts.size();
    const auto undo = [&] {
        m_values.resize(valuesBefore);
        m_texts.resize(textsBefore);
        return false;
    };
    for (const auto &[key, v] : object) {
        Value value;
        switch (v.type()) {
        case Json::value_t::null:
            break;
        case Json::value_t::boolean:
            value.kind = Value::Integer;
            value.integer = v.get<bool>() ? 1 : 0;
            break;
        case Json::value_t::number_integer:
            value.kind = Value::Integer;
            value.integer = v.get<std::int64_t>();
            break;
        case Json::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                value.kind = Value::Real;
                value.real = double(u);
            } else {
                value.kind = Value::Integer;
                value.integer = std::int64_t(u);
            }
            break;
        }
        case Json::value_t::number_float:
            value.kind = Value::Real;
            value.real = v.get<double>();
            break;
        case Json::value_t::string: {
            const auto &text = v.get_ref<const std::string &>();
            if (text.size() > std::numeric_limits<std::uint32_t>::max())
                return undo();
            value.kind = Value::Text;
            value.size = std::uint32_t(text.size());
            // Taken before the append: after "ab" and "cde" the offsets are 0 and 2, the sizes 2
            // and 3.
            value.offset = m_texts.size();
            m_texts += text;
            break;
        }
        default: // a list, a map: bound as its JSON text by the writer
            return undo();
        }
        m_values.push_back(value);
    }
    // The table and keys are set only once the whole first row has been accepted, so a refused one
    // leaves them untouched.
    if (m_rows == 0) {
        m_table = table;
        if (!keysKept) {
            auto keys = std::make_shared<Keys>();
            keys->reserve(object.size());
            for (const auto &entry : object)
                keys->push_back(entry.first);
            m_keys = std::move(keys);
        }
    }
    ++m_rows;
    return true;
}

void FlatRows::reserve(std::size_t rows)
{
    // Without a row there is no average to work from, and the division below would be by zero.
    if (m_rows == 0)
        return;
    m_values.reserve(rows * m_keys->size());
    // Adds an eighth to the average text length: with one row of 80 bytes, 100 rows reserve 100 *
    // (80 + 10) = 9000 bytes.
    m_texts.reserve(rows * (m_texts.size() / m_rows + m_texts.size() / m_rows / 8));
}

// Null slots need no assignment, since looking up a new key creates a null. Booleans come back as
// the 0 or 1 they were stored as.
Json FlatRows::toJson(std::size_t r) const
{
    Json out = Json::object();
    const Value *values = row(r);
    for (std::size_t k = 0; k < m_keys->size(); ++k) {
        const Value &v = values[k];
        Json &slot = out[(*m_keys)[k]];
        switch (v.kind) {
        case Value::Null:
            break;
        case Value::Integer:
            slot = v.integer;
            break;
        case Value::Real:
            slot = v.real;
            break;
        case Value::Text:
            slot = std::string(text(v), v.size);
            break;
        }
    }
    return out;
}
