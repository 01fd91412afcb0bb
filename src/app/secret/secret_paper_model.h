#pragma once
// The cards of one section of the mock papers view (current or earlier papers).
#include "app/catalogue/paper_card_model.h"

#include <QMap>

class SecretPaperModel : public PaperCardModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SecretWidgetState")
public:
    enum CardRole {
        ScoreTextRole = FirstCardRole, // "最高成绩 N分", empty without a run
    };
    using PaperCardModel::PaperCardModel;

    // Sets each paper's score from the map; a larger score a paper already holds stays.
    void applyScores(const QMap<qint64, double> &best);

protected:
    QVariant cardData(const PaperListData &paper, int role) const override;
    QHash<int, QByteArray> cardRoleNames() const override;
};
