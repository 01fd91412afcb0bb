#pragma once
// Replacing the rows of a list model without a reset, for the pages that read their lists again
// each time the user comes back to them: the rows both lists have are changed in place, the
// rest are inserted or removed at the end. A view of the model keeps its delegates and its
// scroll position, where a reset would rebuild it from the top.
#include <QAbstractListModel>
#include <QList>
#include <algorithm>

class InPlaceListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    template <typename T>
    void replaceRows(QList<T> &rows, QList<T> fresh)
    {
        const qsizetype shared = std::min(rows.size(), fresh.size());
        for (qsizetype i = 0; i < shared; ++i)
            rows[i] = std::move(fresh[i]);
        if (shared > 0)
            emit dataChanged(index(0), index(int(shared) - 1));
        if (fresh.size() > rows.size()) {
            beginInsertRows({}, int(rows.size()), int(fresh.size()) - 1);
            for (qsizetype i = shared; i < fresh.size(); ++i)
                rows.append(std::move(fresh[i]));
            endInsertRows();
        } else if (fresh.size() < rows.size()) {
            beginRemoveRows({}, int(fresh.size()), int(rows.size()) - 1);
            rows.resize(fresh.size());
            endRemoveRows();
        }
    }
};
