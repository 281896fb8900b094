// Which files make one pocket query, on any names: the input's lines are the
// names of a folder or of an archive's members, the first line also the main
// file. The companion found is a waypoints name of the main file's, the
// archive's choice a .gpx member and its companion, both within the list.

#include "fuzzsupport.h"

#include "document/companion.h"

#include <QStringList>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList names = text.split(u'\n');
    const QString& main = names.first();

    const int found = FindCompanionName(main, names);
    FUZZ_CHECK(found >= -1 && found < names.size());
    if (found >= 0) {
        FUZZ_CHECK(HasGpxExtension(main) && !IsWaypointsFileName(main));
        FUZZ_CHECK(IsWaypointsFileName(names[found]));
        // The main name with "-wpts" or "_wpts" before its extension.
        const QString base = main.chopped(4);
        const QString& companion = names[found];
        FUZZ_CHECK(companion.size() == main.size() + 5);
        FUZZ_CHECK(companion.left(base.size()).compare(base, Qt::CaseInsensitive) == 0);
        FUZZ_CHECK(FindCompanionName(companion, names) == -1);
    }

    const CArchiveChoice choice = ChooseArchiveMembers(names);
    FUZZ_CHECK(choice.nMain >= -1 && choice.nMain < names.size());
    FUZZ_CHECK(choice.nCompanion >= -1 && choice.nCompanion < names.size());
    FUZZ_CHECK(choice.nCompanion < 0 || choice.nMain >= 0);
    if (choice.nMain >= 0) {
        FUZZ_CHECK(HasGpxExtension(names[choice.nMain]));
        // A waypoints file is the main member only when nothing else is.
        if (IsWaypointsFileName(names[choice.nMain])) {
            FUZZ_CHECK(choice.nCompanion < 0);
            for (const QString& name : names)
                FUZZ_CHECK(!HasGpxExtension(name) || IsWaypointsFileName(name));
        } else {
            FUZZ_CHECK(choice.nCompanion == FindCompanionName(names[choice.nMain], names));
        }
    } else {
        for (const QString& name : names)
            FUZZ_CHECK(!HasGpxExtension(name));
    }
    return 0;
}
