// Opens one file the way the program does and reads everything the list
// shows of it, in a process of its own, so that a test can measure the peak
// memory of exactly that and survive it going wrong.
//
//   wayfold-hostileload FILE
//
// Prints "count N", "message TEXT" for each message shown, and "name0 L" with
// the length of the first waypoint's name.

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "list/waypointrows.h"
#include "recordinguiservices.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: wayfold-hostileload FILE\n", stderr);
        return 2;
    }
    RecordingUiServices ui;
    SetUiServices(&ui);
    CWayfoldDoc doc;
    doc.OnOpenDocument(QString::fromLocal8Bit(argv[1]));
    qsizetype shown = 0;
    for (int i = 0; i < doc.GetWaypointCount(); ++i) {
        for (int c = 0; c < kColumnCount; ++c)
            shown += RowText(*doc.GetWaypoint(i), c).size();
    }
    std::printf("count %d\n", doc.GetWaypointCount());
    for (const QString& m : ui.messages)
        std::printf("message %s\n", m.toUtf8().constData());
    if (doc.GetWaypointCount() > 0)
        std::printf("name0 %lld\n", static_cast<long long>(doc.GetWaypoint(0)->m_strName.size()));
    std::printf("shown %lld\n", static_cast<long long>(shown));
    SetUiServices(nullptr);
    return 0;
}
