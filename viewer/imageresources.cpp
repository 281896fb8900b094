/*
 * Maps the names pages use for built-in pictures to resource numbers. The constant table is turned
 * into a hash on the first lookup, and CHtmlDialog::OnInlineImage loads the picture by the number
 * it gets back.
 */
#include "viewer/imageresources.h"

#include <QHash>

namespace {
struct ImageName
{
    const char* szName;
    // Must not be 0, which FindImageResource returns for an unknown name.
    int nResource;
};

// The numbers don't follow the order of the rows: citobig has 227, between 200 and 239.
const ImageName kImageNames[] = {
    {"normalbig", 193},
    {"multibig", 194},
    {"virtual", 195},
    {"letterbox", 196},
    {"eventbig", 197},
    {"unknownbig", 198},
    {"webcambig", 199},
    {"locationlessbig", 200},
    {"citobig", 227},
    {"earthbig", 239},
    {"icamera", 201},
    {"ihappy", 202},
    {"inote", 203},
    {"iremove", 204},
    {"itrcone", 234},
    {"ismile", 206},
    {"ismileeightball", 207},
    {"ismileangry", 208},
    {"ismileapprove", 210},
    {"ismilebig", 211},
    {"ismileblackeye", 212},
    {"ismileblush", 213},
    {"ismileclown", 214},
    {"ismilecool", 215},
    {"ismiledead", 216},
    {"ismiledisapprove", 217},
    {"ismileevil", 218},
    {"ismilekisses", 219},
    {"ismilequestion", 220},
    {"ismilesad", 221},
    {"ismileshocked", 222},
    {"ismilesleepy", 223},
    {"ismiletongue", 224},
    {"ismilewink", 225},
    {"ismileshy", 226},
    {"ismilefrown", 228},
    {"cache", 229},
    {"cacheopen", 230},
    // Today's cache types, log types and child waypoints.
    {"wherigobig", 240},
    {"megabig", 241},
    {"gigabig", 242},
    {"labbig", 243},
    {"specialeventbig", 244}, // drawn in maps/celebrationbig.txt
    {"hqbig", 245},
    {"apebig", 246},
    {"wptparking", 247},
    {"wptvirtual", 248},
    {"wptphysical", 249},
    {"wptfinal", 250},
    {"wptreference", 251},
    {"wpttrailhead", 252},
    {"wptplain", 253},
    {"ipublish", 254},
    {"ienable", 255},
    {"idisable", 256},
    {"ineedsmaint", 257},
    {"imaint", 258},
    {"icoords", 259},
    {"ireviewer", 260},
};
} // namespace

// The match is exact, including case: "ihappy" gives 202, but "IHappy" or "ihappy.gif" gives 0,
// and the dialog then passes the request on.
int FindImageResource(const QString& strName)
{
    // Filled once, on the first call, and only read after that.
    static const QHash<QString, int> table = [] {
        // If a name were listed twice, its later row would win, because insert replaces the value.
        QHash<QString, int> names;
        for (const ImageName& entry : kImageNames)
            names.insert(QString::fromLatin1(entry.szName), entry.nResource);
        return names;
    }();
    return table.value(strName, 0);
}
