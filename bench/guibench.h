#pragma once
// What every desktop benchmark sets up before it measures: the offscreen
// platform unless another one is asked for, a scratch profile (the list
// stores its sort key and the window its state when they go), home at
// 52 N 5 E, and the file to measure: the first argument, or one generated
// with `generatedCaches` caches. The second argument is the number of
// repeats.

#include "bench/benchsupport.h"
#include "common/settingsstore.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

class CGuiBench
{
public:
    CGuiBench(int& argc, char** argv, int generatedCaches, int defaultRepeats)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_temp.filePath("config")));
        m_pApp = std::make_unique<QApplication>(argc, argv);
        g_dHomeLat = 52.0;
        g_dHomeLon = 5.0;
        m_strPath = InputFile(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(), m_temp.path(),
                              generatedCaches);
        m_nRepeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : defaultRepeats;
    }

    // False when no file could be had; the reason has been printed.
    bool Ready() const { return !m_strPath.isEmpty(); }
    QString TempPath() const { return m_temp.path(); }

    QString m_strPath;
    int m_nRepeats = 1;

private:
    QTemporaryDir m_temp;
    std::unique_ptr<QApplication> m_pApp;
};
