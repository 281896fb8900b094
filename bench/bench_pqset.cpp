// Opening a pocket query set: a generated file of caches with a companion
// waypoints file, against bare pugixml parses of the two files in the same
// run; the same set from a .zip archive; and the linking of children to their
// caches alone, at growing sizes, to show that it is linear.
//
//   wayfold-bench-pqset [CACHES [CHILDREN [REPEATS]]]   (10000 5000 7)

#include "bench/benchsupport.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// WriteCompanion picks from this table with `written % 6`, so the divisor there has to follow the
// number of entries.
const char* const kChildKinds[] = {"Parking Area",   "Virtual Stage",   "Physical Stage",
                                   "Final Location", "Reference Point", "Trailhead"};

// The waypoints file of a pocket query for the first `children` caches of
// `mainPath` (one each): named with the cache code's first two characters
// changed, as the real files name them, with the children a real one has.
bool WriteCompanion(const QString& mainPath, const QString& path, int children)
{
    pugi::xml_document main;
    if (!main.load_file(QFile::encodeName(mainPath).constData()))
        return false;
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" version=\"1.0\">\n"
                      "  <name>Waypoints for Cache Listings</name>\n"
                      "  <desc>A list of supporting waypoints for the caches</desc>\n";
    // Counts the children written so far and also drives the kind and the digit in each name. If
    // the main file runs out of wpt elements first, it stays below `children` and the function
    // returns false.
    int written = 0;
    for (pugi::xml_node wpt = main.child("gpx").child("wpt"); wpt && written < children;
         wpt = wpt.next_sibling("wpt"), ++written) {
        const std::string code = wpt.child_value("name");
        const char* kind = kChildKinds[written % 6];
        // Moves the child 0.001 degrees north of its cache, roughly 110 metres; the longitude is
        // copied as text. std::to_string prints six decimals, so 52.5 becomes 52.501000.
        const std::string lat = std::to_string(std::atof(wpt.attribute("lat").value()) + 0.001);
        out += "  <wpt lat=\"" + lat + "\" lon=\"" + wpt.attribute("lon").value() + "\">\n";
        out += "    <time>2011-08-05T11:35:49.217</time>\n";
        // Replaces the first two characters of the code by P and a digit: for the third cache
        // (written is 2), GCABC gives P2ABC. The digit repeats after ten children, but the rest of
        // the code still tells them apart. substr(2) throws if a name has fewer than two
        // characters.
        out += "    <name>P" + std::to_string(written % 10) + code.substr(2) + "</name>\n";
        out += "    <cmt>Kostenfreies Parken, je nach Parkreihe mit Parkscheibe</cmt>\n";
        out += std::string("    <desc>") + kind + "</desc>\n";
        out += "    <url>http://www.example.org/seek/wpt.aspx?WID=f10270dc-0a0d-413d-97e7-"
               "8620e86f6cae</url>\n";
        out += std::string("    <urlname>") + kind + "</urlname>\n";
        out += std::string("    <sym>") + kind + "</sym>\n";
        out += std::string("    <type>Waypoint|") + kind + "</type>\n  </wpt>\n";
    }
    out += "</gpx>\n";
    // The file is closed, and its buffer flushed, when this object goes out of scope, so a caller
    // can read the companion as soon as the function has returned.
    QFile file(path);
    return written == children && file.open(QIODevice::WriteOnly) &&
           file.write(out.data(), qint64(out.size())) == qint64(out.size());
}

// Packs each file of `members` under the entry name at the same index in `names`, so both lists
// need the same length and the archive holds no temporary folder paths.
bool WriteZip(const QString& path, const QStringList& members, const QStringList& names)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (qsizetype i = 0; i < members.size(); ++i) {
        QFile in(members[i]);
        QuaZipFile out(&zip);
        // The 8 is zlib's deflate method and the 6 its compression level. Each member is read
        // whole into memory, and a short write counts as failure.
        if (!in.open(QIODevice::ReadOnly) ||
            !out.open(QIODevice::WriteOnly, QuaZipNewInfo(names[i]), nullptr, 0, 8, 6) ||
            out.write(in.readAll()) != in.size())
            return false;
        // An archive being written takes one entry at a time, so this one has to be finished
        // before the next turn of the loop opens another.
        out.close();
    }
    // Closing writes the archive's central directory, without which it cannot be read. The error
    // is therefore asked for afterwards, to catch a failure in that last step too.
    zip.close();
    return zip.getZipError() == 0;
}

// A file of `caches` small caches, each followed by a child that the prefix
// rule gives to it, in memory: the parse is cheap, so the linking shows.
QByteArray LinkFile(int caches)
{
    QByteArray out = "<gpx xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">\n";
    for (int i = 0; i < caches; ++i) {
        // Base 36 gives codes in digits and capital letters: 100000 becomes 255S, so the first
        // pair is GC255S and PK255S. Starting there keeps every code at four characters for the
        // sizes used in main, and each pair shares all but its prefix.
        const QByteArray code = QByteArray::number(100000 + i, 36).toUpper();
        out += "<wpt lat=\"50\" lon=\"8\"><name>GC" + code +
               "</name><sym>Geocache</sym><groundspeak:cache/></wpt>\n"
               "<wpt lat=\"50\" lon=\"8\"><name>PK" +
               code + "</name><sym>Parking Area</sym></wpt>\n";
    }
    return out + "</gpx>\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    // atoi turns text that is no number into 0, which the check below refuses for CACHES and
    // REPEATS but accepts as no children. WriteCompanion makes at most one child per cache, hence
    // the upper limit; a CACHES below 5000 needs CHILDREN given as well.
    const int caches = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int children = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 7;
    if (caches <= 0 || children < 0 || children > caches || repeats <= 0) {
        std::fprintf(stderr, "usage: wayfold-bench-pqset [CACHES [CHILDREN [REPEATS]]]\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString main = dir.filePath(QStringLiteral("1234567.gpx"));
    const QString wpts = dir.filePath(QStringLiteral("1234567-wpts.gpx"));
    const QString zip = dir.filePath(QStringLiteral("1234567.zip"));
    if (!GenerateCaches(main, caches) || !WriteCompanion(main, wpts, children) ||
        !WriteZip(zip, {main, wpts},
                  {QStringLiteral("1234567.gpx"), QStringLiteral("1234567-wpts.gpx")})) {
        std::fprintf(stderr, "wayfold-bench-pqset: could not write the files\n");
        return 1;
    }

    std::vector<double> bareMain, bareWpts, openMain, openSet, openZip;
    int records = 0, linked = 0;
    // Every round takes one sample of all five timings, so a slow spell of the machine touches
    // them all alike instead of spoiling one. MedianMs(1, ...) yields that single sample; the
    // medians are taken after the loop.
    for (int i = 0; i < repeats; ++i) {
        bareMain.push_back(MedianMs(1, [&] { BareParse(main); }));
        bareWpts.push_back(MedianMs(1, [&] { BareParse(wpts); }));
        openMain.push_back(MedianMs(1, [&] {
            CWayfoldDoc doc;
            doc.OnOpenDocument(main, false);
        }));
        // Only the main file's path is passed here, unlike the run above with its false argument.
        // The sample also includes the loop over ParentOf and the document's destruction. `linked`
        // restarts at 0 each round, so the report shows the last round's count.
        openSet.push_back(MedianMs(1, [&] {
            CWayfoldDoc doc;
            doc.OnOpenDocument(main);
            records = doc.GetWaypointCount();
            linked = 0;
            for (int r = 0; r < records; ++r)
                linked += doc.ParentOf(r) >= 0;
        }));
        openZip.push_back(MedianMs(1, [&] {
            CWayfoldDoc doc;
            doc.OnOpenDocument(zip);
        }));
    }
    const double bare = Median(bareMain) + Median(bareWpts);
    std::printf("%d caches (%.1f MB) + %d waypoints (%.1f MB): %d records, %d linked, "
                "%d repeats\n",
                caches, double(QFileInfo(main).size()) / 1e6, children,
                double(QFileInfo(wpts).size()) / 1e6, records, linked, repeats);
    std::printf("bare parse, main file        median %7.1f ms\n", Median(bareMain));
    std::printf("bare parse, waypoints file   median %7.1f ms\n", Median(bareWpts));
    std::printf("bare parses together                %7.1f ms\n", bare);
    std::printf("open main file alone         median %7.1f ms  (%.2fx its bare parse)\n",
                Median(openMain), Median(openMain) / Median(bareMain));
    std::printf("open with waypoints file     median %7.1f ms  (%.2fx both bare parses)\n",
                Median(openSet), Median(openSet) / bare);
    // A difference of two medians, not a median of differences: 130 ms for the set and 100 ms for
    // the main file give 30 ms. With few children, noise can push it below zero.
    std::printf("  of which the waypoints file       %7.1f ms  (%.2fx its bare parse)\n",
                Median(openSet) - Median(openMain),
                (Median(openSet) - Median(openMain)) / Median(bareWpts));
    std::printf("open the set from a .zip     median %7.1f ms  (%.2fx both bare parses)\n",
                Median(openZip), Median(openZip) / bare);

    // The linking alone: time per record stays flat as the file grows.
    std::printf("linking children to caches alone:\n");
    // These are numbers of caches. LinkFile writes two waypoints for each, so 10000 puts 20000
    // into the file, and the division below is by records.
    for (const int n : {10000, 40000, 160000}) {
        CWayfoldDoc doc;
        doc.OnOpenDocumentBytes(QStringLiteral("link.gpx"), LinkFile(n));
        // The load stays outside the timing, and each repeat links the same loaded document again.
        const double ms = MedianMs(repeats, [&] { doc.LinkChildren(); });
        std::printf("  %7d records  median %7.2f ms  %6.1f ns per record\n", doc.GetWaypointCount(),
                    ms, ms * 1e6 / doc.GetWaypointCount());
    }
    return 0;
}
