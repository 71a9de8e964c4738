#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// Milliseconds of timed runs: their mean, 95th percentile and maximum.
struct Figure
{
    double mean = 0;
    double p95 = 0;
    double max = 0;
};

// The figure of a set of timings in milliseconds.
inline Figure figure(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Figure f;
    for (double v : ms)
        f.mean += v;
    f.mean /= static_cast<double>(ms.size());
    f.p95 = ms[std::min(ms.size() - 1, static_cast<size_t>(static_cast<double>(ms.size()) * 0.95))];
    f.max = ms.back();
    return f;
}

// Runs the work once untimed (warm-up), then runs times, each timed; the work gets the run's index
// (-1 for the warm-up).
inline Figure measure(int runs, const std::function<void(int)>& work)
{
    work(-1);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work(i);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return figure(std::move(ms));
}
