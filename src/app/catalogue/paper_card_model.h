#pragma once
// The cards of a list of papers: the roles every paper card shows (id, name, stars,
// participants) and the list itself. A page's model adds the roles of its own cards.
#include "app/catalogue/list_in_place.h"
#include "core/models/paper_list_data.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class PaperCardModel : public InPlaceListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        PaperIdRole = Qt::UserRole + 1,
        NameRole,         // "--" without a name
        LevelRole,        // stars, 3 without a level
        ParticipantsRole, // "paper_com_" count, 0 when missing or below 0
        FirstCardRole,    // the first role of a page's own cards
    };
    using InPlaceListModel::InPlaceListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_papers.size()); }
    QVariant data(const QModelIndex &index, int role) const final;
    QHash<int, QByteArray> roleNames() const final;

    const QList<PaperListData> &papers() const { return m_papers; }
    void reset(QList<PaperListData> papers);
    // The same page's list read again: the cards change in place (a view keeps its place).
    void update(QList<PaperListData> papers) { replaceRows(m_papers, std::move(papers)); }

protected:
    // The value of one of the page's own roles; an invalid value for a role it does not know.
    virtual QVariant cardData(const PaperListData &paper, int role) const = 0;
    virtual QHash<int, QByteArray> cardRoleNames() const = 0;

    QList<PaperListData> m_papers;
};
