#pragma once
// Reading bank rows and decoded JSON maps into the question models.
//
// Two styles: strict (the value must already have the stated type; a value of another type
// throws BankModelError, missing or null gives none) and converted (the value's text form is
// parsed). An integer-valued real counts as an integer, since SQLite and JSON encoders may hand
// 45 back as 45.0.
#include "core/json.h"
#include "core/models/model_parse.h"

#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// A broken strict rule in a question model; a ModelError like those of the application models.
class BankModelError : public ModelError
{
public:
    using ModelError::ModelError;
};

namespace bankjson {

[[noreturn]] void fail(const char *key, const char *what);

// Strict readers: missing or null gives none; another type throws.
std::optional<qint64> optInt(const Json &map, const char *key);
std::optional<QString> optText(const Json &map, const char *key);
// Strict and required: missing, null or another type throws.
qint64 reqInt(const Json &map, const char *key);
QString reqText(const Json &map, const char *key);
// The key must be missing or hold text (the value is not kept).
void checkText(const Json &map, const char *key);

// Converted readers.
// The value's text form parsed as a real; missing or null gives 0; a text that is no number throws.
double textReal(const Json &map, const char *key);
// The value's text form split at ","; every piece parsed as an integer, 0 where it does not parse.
QList<qint64> textIntList(const Json &map, const char *key);

// Text form of a value as the models read it (null and missing give the empty text).
QString textForm(const Json *v);

} // namespace bankjson
