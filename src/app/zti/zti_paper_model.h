#pragma once
// The cards of the past papers page, one per paper of the last load.
#include "app/catalogue/paper_card_model.h"

class ZtiPaperModel : public PaperCardModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ZtiWidgetState")
public:
    enum CardRole {
        PractiseLabelRole = FirstCardRole, // "开始练习" / "继续练习" / "重新练习"
        FinishedRole,
        LastScoreRole, // last exam score as text, empty without an exam run
    };
    using PaperCardModel::PaperCardModel;

    // Updates the answered count of the card of that paper (if it is still shown).
    void setDoneCount(qint64 paperId, qint64 done);

    static bool finished(const PaperListData &p) { return p.doneCount == p.total; }
    static QString practiseLabel(const PaperListData &p);

protected:
    QVariant cardData(const PaperListData &paper, int role) const override;
    QHash<int, QByteArray> cardRoleNames() const override;
};
