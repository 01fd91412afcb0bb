#pragma once
// The fixed, ordered table of practice types and feature areas: the ids that practice runs and
// their paper records carry, and the feedback category under which each is offered.
#include "core/json.h"

#include <QList>
#include <QString>
#include <optional>

struct PaperTypeRow
{
    int id = 0;
    QString label;
    QString catName;                // feedback category
    std::optional<bool> isZti;      // exam-style practice
    std::optional<bool> display;    // false: not offered as an entry of its own
    std::optional<bool> guestShow;

    // {"id", "label", "catName"} and the flags this row has.
    Json toJson() const;
};

// The rows in display order, built once.
const QList<PaperTypeRow> &paperTypeMap();
// The row with this id, or nullptr.
const PaperTypeRow *findPaperType(int id);
// The feedback categories in the order of their first row.
QStringList paperTypeCategories();
