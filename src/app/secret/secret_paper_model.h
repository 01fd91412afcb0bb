#pragma once
// The cards of one section of the mock papers view (current or earlier papers).
#include "core/models/paper_list_data.h"

#include <QAbstractListModel>
#include <QMap>
#include <QtQml/qqmlregistration.h>

class SecretPaperModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SecretWidgetState")
public:
    enum Role {
        PaperIdRole = Qt::UserRole + 1,
        NameRole,         // "--" without a name
        LevelRole,        // stars, 3 without a level
        ParticipantsRole, // 0 when missing
        ScoreTextRole,    // "最高成绩 N分", empty without a run
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_papers.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PaperListData> &papers() const { return m_papers; }
    void reset(QList<PaperListData> papers);
    // Sets each paper's score from the map; a larger score a paper already holds stays.
    void applyScores(const QMap<qint64, double> &best);

private:
    QList<PaperListData> m_papers;
};
