#pragma once
// The offset of the service's clock from the local clock, in milliseconds (0: service time is local time).
#include <QtGlobal>

class GlobalTime
{
public:
    static GlobalTime &instance()
    {
        static GlobalTime t;
        return t;
    }
    qint64 offset = 0;

private:
    GlobalTime() = default;
};
