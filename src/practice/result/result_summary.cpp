/*
 * Computes the summary card in one pass over the answers followed by the gauge and the time. An
 * exam measures its last score against the full score, while other runs measure right against
 * answered, so the counts must be complete before the gauge is set.
 */
#include "practice/result/result_summary.h"

#include "core/util/ratio.h"

#include <QLocale>
#include <cmath>

namespace {

// Scores carry halves and thirds of points (partial credit); thousandths keep them exact
// enough for a gauge without handing doubles to the percentage.
qint64 milli(double v) { return std::llround(v * 1000.0); }

} // namespace

QString ResultSummary::scoreText(double score)
{
    if (!std::isfinite(score))
        score = 0;
    QString text = QString::number(score, 'g', QLocale::FloatingPointShortest);
    // Text in exponent form already shows a floating-point number, and a suffix after the exponent
    // would spoil it.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

ResultSummary ResultSummary::of(const FinishedRun &run)
{
    ResultSummary s;
    for (const QuestionResultData &r : run.resultList) {
        // Right and wrong add up to answered. A restored answer with a result enters none of the
        // four counts.
        if (AnswerClass::answeredInRun(r))
            ++s.answered;
        if (AnswerClass::rightInRun(r))
            ++s.right;
        if (AnswerClass::wrongInRun(r))
            ++s.wrong;
        if (AnswerClass::unanswered(r))
            ++s.unanswered;
    }

    if (run.isExam) {
        const double score = run.detail.lastScore.value_or(0.0);
        double full = run.detail.score.value_or(0.0);
        // Written as a negation so that NaN is caught along with zero and negative values.
        if (!(full > 0))
            full = fallbackFullScore;
        s.showsScore = true;
        s.gaugeHundredths = int(Ratio::share(std::max<qint64>(0, milli(score)), milli(full), 10000));
        s.centreText = scoreText(score);
        s.caption = QStringLiteral("得分");
    } else {
        s.gaugeHundredths = int(Ratio::share(s.right, s.answered, 10000));
        s.centreText = QString::number(Ratio::percent(s.right, s.answered, Ratio::Rounding::Up))
            + QLatin1Char('%');
        s.caption = QStringLiteral("正确率");
    }
    s.gaugeHundredths = std::clamp(s.gaugeHundredths, 0, 10000);

    // A negative time counts as 0; 125 seconds become 2 minutes and 5 seconds.
    const int sec = std::max(0, run.usedSec);
    s.usedMinutes = sec / 60;
    s.usedSeconds = sec % 60;
    s.usedText = QStringLiteral("总用时:%1分%2秒").arg(s.usedMinutes).arg(s.usedSeconds);
    return s;
}
