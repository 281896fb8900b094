// An MBTiles source on any file: the bytes are written to a file of their
// own and opened as the map does, then asked for the tiles of the first
// zooms. Nothing beside the file is made, every tile is within a tile's
// size, and a file that is refused gives no tiles.

#include "fuzzsupport.h"

#include "map/mbtilessource.h"
#include "map/tiletransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
// Made once and kept to the end: the application keeps a reference to its
// argument count, and the run ends with exit(), not by returning.
int g_argc = 1;
char g_name[] = "fuzz_mbtiles";
char* g_argv[] = {g_name, nullptr};
QTemporaryDir* g_dir = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The SQL driver is a plugin, found through the application.
    new QCoreApplication(g_argc, g_argv);
    g_dir = new QTemporaryDir;
    std::atexit([] { delete g_dir; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = g_dir->filePath(QStringLiteral("map.mbtiles"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        CMbTilesSource source(path);
        const bool refused = !source.ErrorText().isEmpty();
        for (int zoom = 0; zoom <= 2; ++zoom)
            for (int x = 0; x < (1 << zoom); ++x)
                for (int y = 0; y < (1 << zoom); ++y) {
                    const QImage tile = source.Tile(zoom, x, y);
                    FUZZ_CHECK(!refused || tile.isNull());
                    FUZZ_CHECK(tile.width() <= kMaxTileSide && tile.height() <= kMaxTileSide);
                }
        FUZZ_CHECK(source.FailedTiles() <= 21);
    }
    FUZZ_CHECK(QDir(g_dir->path())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                              QDir::System) == QStringList{"map.mbtiles"});
    return 0;
}
