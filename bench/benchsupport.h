#pragma once
// What the benchmarks share: medians of repeated timings, and large files
// made by the one generator of test files, wayfold-gengpx.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The median of `repeats` runs of `work`, in milliseconds.
inline double MedianMs(int repeats, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return Median(times);
}

// The yardstick every figure is divided by: a bare pugixml parse of the
// file, DOM only. False when pugixml could not read it.
inline bool BareParse(const QString& path)
{
    pugi::xml_document doc;
    return bool(doc.load_file(QFile::encodeName(path).constData()));
}

// Writes a pocket-query-style file of `count` caches to `path` with the
// project's generator (fixed seed); false when it could not.
inline bool GenerateCaches(const QString& path, int count)
{
    return QProcess::execute(QStringLiteral(WAYFOLD_GENGPX),
                             {QString::number(count), path, QStringLiteral("7")}) == 0;
}

// The file a benchmark measures: the one named by `argument` or, when that is
// empty, `count` generated caches in "caches.gpx" of `folder`. Empty, after
// saying so on standard error, when that file could not be written.
inline QString InputFile(const QString& argument, const QString& folder, int count)
{
    if (!argument.isEmpty())
        return argument;
    const QString path = folder + QStringLiteral("/caches.gpx");
    if (!GenerateCaches(path, count)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return QString();
    }
    return path;
}
