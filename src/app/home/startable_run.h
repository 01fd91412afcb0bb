#pragma once
// A practice run that a builder has made and that is ready to be entered: the bank row ids of
// its questions in run order (to find a resume position) and the call that opens it.
#include <QList>
#include <functional>
#include <optional>

struct StartableRun
{
    QList<std::optional<qint64>> dataIds;
    // Opens the question page at that index of the run.
    std::function<void(int initIndex)> enter;

    // The index of the question whose row id is the stored resume position; 0 without a
    // position or when no question of the run has it.
    int resumeIndex(std::optional<qint64> position) const
    {
        if (!position)
            return 0;
        for (int i = 0; i < dataIds.size(); ++i)
            if (dataIds.at(i) == position)
                return i;
        return 0;
    }
};
