// The start-up read and the settings sheet with a profile of many reference
// points.
//
//   wayfold-bench-refpoints [COUNT...]    default 8000 16000 100000
//
// The profile is written anew for each count under a temporary
// XDG_CONFIG_HOME; it runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "settings/settingspropsheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

bool WriteProfile(const QString& folder, int count)
{
    if (!QDir().mkpath(folder + QStringLiteral("/Quilmar")))
        return false;
    QFile file(folder + QStringLiteral("/Quilmar/Wayfold.conf"));
    // WriteOnly alone truncates, so each count replaces the profile of the one before.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "[RefPoints]\n.=Point 7\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // In the QSettings INI format %20 stands for a space in a key and the backslash parts
        // group from key: 12 gives "Point 12/Lat" as 52.12 and "Point 12/Lon" as 5.12. Names are
        // unique, but positions can coincide, as 1 and 10 both mean 52.1.
        text += "Point%20" + n + "\\Lat=52." + n + "\nPoint%20" + n + "\\Lon=5." + n + "\n";
    }
    // Catches a short write as well as the -1 of a failed one.
    return file.write(text) == text.size();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    // Set before anything reads the settings, so that they come from the temporary folder and not
    // from the user's own profile.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QApplication app(argc, argv);
    CMessageRecorder ui;
    SetUiServices(&ui);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << std::atoi(argv[i]);
    if (counts.isEmpty())
        counts = {8000, 16000, 100000};
    for (int count : counts) {
        if (!WriteProfile(dir.path(), count))
            return 1;
        // Started only after the profile is written, so the file's creation is not part of the
        // start-up time.
        QElapsedTimer timer;
        timer.start();
        ReadSettingsAtStartup();
        const qint64 startupMs = timer.elapsed();
        timer.restart();
        CSettingsPropSheet sheet(QStringLiteral("Settings"));
        sheet.Create();
        // Handles the events that creating the sheet has queued, so their cost falls into the
        // opening time and not into the page switch timed next.
        QCoreApplication::processEvents();
        const qint64 openMs = timer.elapsed();
        timer.restart();
        sheet.SetActivePage(CSettingsPropSheet::kPageRefPoints);
        QCoreApplication::processEvents();
        const qint64 refMs = timer.elapsed();
        std::printf("%6d points  start-up %6lld ms  sheet open %6lld ms  reference page %6lld ms "
                    "(%d in the list, %d in the box)\n",
                    count, static_cast<long long>(startupMs), static_cast<long long>(openMs),
                    static_cast<long long>(refMs), sheet.m_pageRef.m_listPoints->count(),
                    sheet.m_pageLatLon.m_cbRefPoints->count());
    }
    // The recorder is a local of main, so it is unregistered before it goes out of scope.
    SetUiServices(nullptr);
    return 0;
}
