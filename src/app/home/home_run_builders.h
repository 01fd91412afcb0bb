#pragma once
// The runs the home page starts, made by the practice-set builders and handed over ready to be
// entered.
#include "app/home/startable_run.h"

#include <QCoro/QCoroTask>
#include <optional>

// What the smart paper assembly dialog chose.
struct SmartPaperChoice
{
    qint64 categoryId = 0;
    int level = 0;            // a value of the difficulty list: 0 random, 1 easy, 2 medium, 3 hard
    double ztiShare = 50;     // share of past-paper questions in percent
    bool errorFirst = false;
    bool unDoneFirst = false;
    bool randOption = false;  // shuffle the options
    bool showAnalysis = false; // show the answer after answering
};

class HomeRunBuilders
{
public:
    // Today's daily set of the category (today's run again when one was started today).
    static QCoro::Task<std::optional<StartableRun>> dailySet(qint64 categoryId);
    // A new smart paper.
    static QCoro::Task<std::optional<StartableRun>> smartPaper(SmartPaperChoice choice);
};
