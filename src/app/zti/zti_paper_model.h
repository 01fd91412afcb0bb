#pragma once
// The cards of the past papers page, one per paper of the last load.
#include "core/models/paper_list_data.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class ZtiPaperModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ZtiWidgetState")
public:
    enum Role {
        PaperIdRole = Qt::UserRole + 1,
        NameRole,         // "--" without a name
        LevelRole,        // stars, 3 without a level
        ParticipantsRole, // "paper_com_" count, 0 when missing
        PractiseLabelRole, // "开始练习" / "继续练习" / "重新练习"
        FinishedRole,
        LastScoreRole,    // last exam score as text, empty without an exam run
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_papers.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PaperListData> &papers() const { return m_papers; }
    void reset(QList<PaperListData> papers);
    // Updates the answered count of the card of that paper (if it is still shown).
    void setDoneCount(qint64 paperId, qint64 done);

    static bool finished(const PaperListData &p) { return p.doneCount == p.total; }
    static QString practiseLabel(const PaperListData &p);

private:
    QList<PaperListData> m_papers;
};
