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

void ReadLogs(const pugi::xml_node& logs, CacheFactTexts& texts)
{
    for (pugi::xml_node log = logs.child("groundspeak:log"); log;
         log = log.next_sibling("groundspeak:log")) {
        const pugi::xml_node type = log.child("groundspeak:type");
        texts.AddLog(type ? TextOf(type) : QString(),
                     ParseGpxTime(CXmlNode(log.child("groundspeak:date")).TextUtf8().constData()));
    }
}

} // namespace

const char* const kFactNames[CacheFactTexts::kFieldCount] = {
    "difficulty", "terrain", "container", "owner", "placed_by", "country", "state",
};

void CacheFactTexts::AddLog(const QString& strType, TimeValue date)
{
    ++nLogCount;
    if (strType != u"Found it" && strType != u"Attended" && strType != u"Webcam Photo Taken")
        return;
    // The newest by date, whatever order the file keeps its logs in.
    if (date != 0 && (timeLastFound == 0 || date > timeLastFound))
        timeLastFound = date;
}

CacheFacts FactsFromTexts(const CacheFactTexts& texts)
{
    CacheFacts facts;
    facts.nLogCount = texts.nLogCount;
    facts.timeLastFound = texts.timeLastFound;
    if (texts.bSeen[CacheFactTexts::kDifficulty])
        facts.fDifficulty = ReadRating(texts.strTexts[CacheFactTexts::kDifficulty]);
    if (texts.bSeen[CacheFactTexts::kTerrain])
        facts.fTerrain = ReadRating(texts.strTexts[CacheFactTexts::kTerrain]);
    if (texts.bSeen[CacheFactTexts::kContainer])
        facts.nSize = qint8(SizeFromText(texts.strTexts[CacheFactTexts::kContainer]));
    facts.strOwner = texts.strTexts[CacheFactTexts::kOwner];
    facts.strCountry = texts.strTexts[CacheFactTexts::kCountry];
    facts.strState = texts.strTexts[CacheFactTexts::kState];
    if (facts.strOwner.isEmpty())
        facts.strOwner = texts.strTexts[CacheFactTexts::kPlacedBy];
    return facts;
}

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
    if (cache) {
        // One pass over the children; the first of each name counts.
        CacheFactTexts texts;
        bool logs = false;
        for (pugi::xml_node child = cache.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            const char* name = child.name();
            if (std::strncmp(name, kPrefix, kPrefixLength) != 0)
                continue;
            const char* local = name + kPrefixLength;
            if (!logs && std::strcmp(local, "logs") == 0) {
                logs = true;
                ReadLogs(child, texts);
                continue;
            }
            for (int field = 0; field < CacheFactTexts::kFieldCount; ++field) {
                if (!texts.bSeen[field] && std::strcmp(local, kFactNames[field]) == 0) {
                    texts.bSeen[field] = true;
                    texts.strTexts[field] = TextOf(child);
                    break;
                }
            }
        }
        facts = FactsFromTexts(texts);
    }
    if (const pugi::xml_node favourites = gsak.child("gsak:FavPoints")) {
        const QString text = TextOf(favourites);
        qsizetype pos = 0;
        int value = 0;
        if (ScanInt(text, pos, value) && pos == text.size() && value >= 0)
            facts.nFavourites = value;
    }
    return facts;
}
