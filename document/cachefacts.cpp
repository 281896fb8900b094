#include "document/cachefacts.h"

#include "common/textformat.h"
#include "document/xmldom.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstring>

namespace {

const char16_t* const kSizeNames[kSizeCount] = {
    u"Micro", u"Small", u"Regular", u"Large", u"Other", u"Virtual", u"Not chosen",
};

constexpr char kPrefix[] = "groundspeak:";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

// The element's own text, as the list reads names: all its character data.
QString TextOf(const pugi::xml_node& node)
{
    return CXmlNode(node).Text().trimmed();
}

bool IsFindLog(const pugi::xml_node& type)
{
    const QString text = TextOf(type);
    return text == u"Found it" || text == u"Attended" || text == u"Webcam Photo Taken";
}

void ReadLogs(const pugi::xml_node& logs, CacheFacts& facts)
{
    for (pugi::xml_node log = logs.child("groundspeak:log"); log;
         log = log.next_sibling("groundspeak:log")) {
        ++facts.nLogCount;
        const pugi::xml_node type = log.child("groundspeak:type");
        if (!type || !IsFindLog(type))
            continue;
        const TimeValue date =
            ParseGpxTime(CXmlNode(log.child("groundspeak:date")).TextUtf8().constData());
        // The newest by date, whatever order the file keeps its logs in.
        if (date != 0 && (facts.timeLastFound == 0 || date > facts.timeLastFound))
            facts.timeLastFound = date;
    }
}

} // namespace

QString SizeName(int size)
{
    return size >= 0 && size < kSizeCount ? QString::fromUtf16(kSizeNames[size]) : QString();
}

int SizeFromText(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    for (int size = 0; size < kSizeCount; ++size)
        if (trimmed.compare(QStringView(kSizeNames[size]), Qt::CaseInsensitive) == 0)
            return size;
    if (trimmed.compare(u"Unknown", Qt::CaseInsensitive) == 0)
        return kSizeNotChosen;
    return kSizeNone;
}

float ReadRating(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    double value = 0;
    qsizetype pos = 0;
    if (trimmed.isEmpty() || !ScanDouble(trimmed, pos, value) || pos != trimmed.size() ||
        !(value >= 1 && value <= 5))
        return std::numeric_limits<float>::quiet_NaN();
    return float(value);
}

CacheFacts ReadCacheFacts(const pugi::xml_node& cache, const pugi::xml_node& gsak)
{
    CacheFacts facts;
    if (cache)
        facts.nLogCount = 0;
    QString placedBy;
    // One pass over the children; the first of each name counts.
    bool difficulty = false, terrain = false, container = false, owner = false, placed = false,
         country = false, state = false, logs = false;
    for (pugi::xml_node child = cache.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        if (std::strncmp(name, kPrefix, kPrefixLength) != 0)
            continue;
        const char* local = name + kPrefixLength;
        if (!difficulty && std::strcmp(local, "difficulty") == 0) {
            difficulty = true;
            facts.fDifficulty = ReadRating(TextOf(child));
        } else if (!terrain && std::strcmp(local, "terrain") == 0) {
            terrain = true;
            facts.fTerrain = ReadRating(TextOf(child));
        } else if (!container && std::strcmp(local, "container") == 0) {
            container = true;
            facts.nSize = qint8(SizeFromText(TextOf(child)));
        } else if (!owner && std::strcmp(local, "owner") == 0) {
            owner = true;
            facts.strOwner = TextOf(child);
        } else if (!placed && std::strcmp(local, "placed_by") == 0) {
            placed = true;
            placedBy = TextOf(child);
        } else if (!country && std::strcmp(local, "country") == 0) {
            country = true;
            facts.strCountry = TextOf(child);
        } else if (!state && std::strcmp(local, "state") == 0) {
            state = true;
            facts.strState = TextOf(child);
        } else if (!logs && std::strcmp(local, "logs") == 0) {
            logs = true;
            ReadLogs(child, facts);
        }
    }
    if (facts.strOwner.isEmpty())
        facts.strOwner = placedBy;
    if (const pugi::xml_node favourites = gsak.child("gsak:FavPoints")) {
        const QString text = TextOf(favourites);
        qsizetype pos = 0;
        int value = 0;
        if (ScanInt(text, pos, value) && pos == text.size() && value >= 0)
            facts.nFavourites = value;
    }
    return facts;
}
