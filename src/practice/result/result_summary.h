#pragma once
// The figures of the result page's summary card: the gauge, its centre text and caption, the
// time used and the four counts.
#include "practice/result/finished_run.h"

#include <QString>

struct ResultSummary
{
    // The gauge on its 0 to 100 scale, in hundredths (8500 = 85), never above 10000.
    int gaugeHundredths = 0;
    QString centreText;   // "85.0" (score) or "67%" (accuracy)
    QString caption;      // "得分" or "正确率"
    bool showsScore = false;

    int usedMinutes = 0;
    int usedSeconds = 0;
    QString usedText;     // "总用时:2分5秒"

    int answered = 0;     // answered in this run
    int right = 0;        // right in this run
    int unanswered = 0;   // no result at all (restored answers always have one)
    int wrong = 0;        // wrong in this run

    static ResultSummary of(const FinishedRun &run);

    // The full score a score is measured against when the run has none.
    static constexpr double fallbackFullScore = 120.0;
    // A score in its shortest exact form, a whole number with one zero decimal: 85 -> "85.0".
    static QString scoreText(double score);
};
