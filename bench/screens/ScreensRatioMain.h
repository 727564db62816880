#pragma once

// The main of a screens benchmark judged on one ratio: Qt offscreen with the
// design system installed, the benchmarks run once, the ratio printed beside
// its target. The exit status fails the run when the ratio is beyond it.
// `release` lets go of what the benchmarks kept alive while the application
// still stands: widgets outliving it crash the exit before the figures show.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

#include "../RatioReporter.h"
#include "design/views/DesignContext.h"

namespace dravik::bench {

inline int runScreensRatioBenchmarks(int argc, char** argv, const char* measured, const char* baseline,
                                     const char* label, double bound,
                                     const std::function<void()>& release = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesignContext::install();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio(measured, baseline, label, bound);
    const double ratio = reporter.ratio(measured, baseline);
    benchmark::Shutdown();
    if (release) release();
    return ratio > bound ? 1 : 0;
}

}  // namespace dravik::bench
