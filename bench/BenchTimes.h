#pragma once

#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>
#include <vector>

// The median and the fastest of several runs of the same work, in milliseconds: on a machine that
// does other work meanwhile, the fastest is the one to compare between builds.
struct BenchTimes
{
    double median;
    double fastest;
};

inline BenchTimes benchTimesMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

// The middle one of several measurements.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
