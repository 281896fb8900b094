/*
 * Reads a cache's ratings, size, owner, place, logs and favourites from the parsed XML into
 * CacheFacts. The document-wide ReadCacheFacts gathers the records not read yet, works out for
 * each source file whose find logs count, then visits the waypoint nodes and hands each cache
 * element to the other overload, which walks its children once. The small readers work on the
 * node's own bytes while the text is ASCII and turn to QString otherwise, so a change to what one
 * path accepts belongs in the other too.
 */
#include "document/cachefacts.h"

#include "common/textformat.h"
#include "document/cacheelement.h"
#include "document/wayfolddoc.h"
#include "document/xmldom.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Indexed by CacheSize: the position at which a name is found is returned as the size, so the
// order must follow the enum.
const char16_t* const kSizeNames[kSizeCount] = {
    u"Micro", u"Small", u"Regular", u"Large", u"Other", u"Virtual", u"Not chosen",
};

constexpr char kPrefix[] = "groundspeak:";
// sizeof counts the closing null as well, hence the minus one: 12 characters.
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

// The element's text as UTF-8: the usual single text node without a copy,
// otherwise all its character data in `storage`.
const char* TextUtf8(const pugi::xml_node& node, QByteArray& storage)
{
    const pugi::xml_node first = node.first_child();
    // A missing element ends up here too, since the first child of a null node is null; callers
    // need no check of their own.
    if (!first)
        return "";
    if (!first.next_sibling() &&
        (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return first.value();
    // The returned pointer then points into `storage`, which is why the caller owns it and must
    // keep it as long as the text is used.
    storage = CXmlNode(node).TextUtf8();
    return storage.constData();
}

bool IsAsciiSpace(char c)
{
    // The range covers tab, line feed, vertical tab, form feed and carriage return, codes 9 to 13.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without the white space around it, when all of it is ASCII (the
// texts of numbers, sizes and log types); false for any other text, which
// then goes the way of QString::trimmed.
bool AsciiTrimmed(const char* text, std::string_view& out)
{
    const char* begin = text;
    const char* end = text;
    // One pass both looks for a byte outside ASCII and finds the end of the text. The result is a
    // view into `text`, not a copy, and has no null after it: " 3.5 " gives the three characters
    // "3.5", and a blank text an empty view.
    for (const char* p = text; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
        end = p + 1;
    }
    while (begin < end && IsAsciiSpace(*begin))
        ++begin;
    while (end > begin && IsAsciiSpace(end[-1]))
        --end;
    out = std::string_view(begin, size_t(end - begin));
    return true;
}

// Folds A to Z only, which is enough because `a` comes from AsciiTrimmed, where one byte is one
// character and the two sizes can be compared directly.
bool EqualsIgnoringCase(std::string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = char16_t(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
        const char16_t y = char16_t(b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i]);
        if (x != y)
            return false;
    }
    return true;
}

QString TrimmedText(const pugi::xml_node& node)
{
    QByteArray storage;
    return QString::fromUtf8(TextUtf8(node, storage)).trimmed();
}

// Follows the same rule as ReadRating, which takes over for text that is not ASCII.
float Rating(const pugi::xml_node& node)
{
    QByteArray storage;
    std::string_view text;
    if (!AsciiTrimmed(TextUtf8(node, storage), text))
        return ReadRating(TrimmedText(node));
    // ScanDouble's sign: from_chars takes no plus.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "3.5" gives 3.5, while "3.5x" stops before the x and
    // gives NaN. The range test is written as a negation so that a parsed "nan", which fails every
    // comparison, is refused as well.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(value >= 1 && value <= 5))
        return std::numeric_limits<float>::quiet_NaN();
    return float(value);
}

// The counterpart of SizeFromText for a node; both must know the same words, "Unknown" included.
int Size(const pugi::xml_node& node)
{
    QByteArray storage;
    std::string_view text;
    if (!AsciiTrimmed(TextUtf8(node, storage), text))
        return SizeFromText(TrimmedText(node));
    for (int size = 0; size < kSizeCount; ++size)
        if (EqualsIgnoringCase(text, kSizeNames[size]))
            return size;
    return EqualsIgnoringCase(text, u"Unknown") ? kSizeNotChosen : kSizeNone;
}

// Unlike the sizes, log types are compared with their letter case, so "found it" is no find.
bool IsFindLog(const pugi::xml_node& type)
{
    QByteArray storage;
    std::string_view text;
    if (!AsciiTrimmed(TextUtf8(type, storage), text)) {
        const QString trimmed = TrimmedText(type);
        return trimmed == u"Found it" || trimmed == u"Attended" || trimmed == u"Webcam Photo Taken";
    }
    return text == "Found it" || text == "Attended" || text == "Webcam Photo Taken";
}

// A log's date as the statistics read it: the text without the white space
// around it where it is one text node, all of its text otherwise.
TimeValue FindLogDate(const pugi::xml_node& date, const char* untrimmed, TimeValue parsed)
{
    const pugi::xml_node first = date.first_child();
    // With several child nodes the date already parsed from the joined text stands; without any,
    // the empty text is parsed.
    if (!first || first.next_sibling() ||
        (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
        return first ? parsed : ParseGpxTime("");
    std::string_view text(untrimmed);
    const size_t length = text.size();
    while (!text.empty() && IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back()))
        text.remove_suffix(1);
    // `parsed` came from the untrimmed text, so it is reused only if nothing was cut off.
    // Otherwise the view is copied into a string first, because ParseGpxTime takes a pointer and
    // the view does not end in a null.
    return text.size() == length ? parsed : ParseGpxTime(std::string(text).c_str());
}

// Whether `owner` keeps `log`, with its finder in `finder`: with an account
// only the account's logs, otherwise every one.
bool KeptFinder(const pugi::xml_node& log, const CFindLogOwner& owner,
                const QByteArray& accountUtf8, QString& finder)
{
    QByteArray storage;
    const char* raw = TextUtf8(log.child("groundspeak:finder"), storage);
    if (owner.strAccount.isEmpty()) {
        finder = QString::fromUtf8(raw).trimmed();
        return true;
    }
    // The match is exact, letter case included. `accountUtf8` is the same name as
    // owner.strAccount, converted once by the caller so that ASCII finders are compared without
    // building a QString.
    std::string_view text;
    const bool same =
        AsciiTrimmed(raw, text)
            ? text == std::string_view(accountUtf8.constData(), size_t(accountUtf8.size()))
            : QString::fromUtf8(raw).trimmed() == owner.strAccount;
    // Taking the owner's string shares its data among the logs kept, where converting `raw` would
    // allocate a new one each time.
    if (same)
        finder = owner.strAccount;
    return same;
}

void ReadLogs(const pugi::xml_node& logs, CacheFacts& facts, const CFindLogOwner* owner)
{
    const QByteArray accountUtf8 = owner ? owner->strAccount.toUtf8() : QByteArray();
    for (pugi::xml_node log = logs.child("groundspeak:log"); log;
         log = log.next_sibling("groundspeak:log")) {
        // Counts logs of every type, before the find test. It only adds, so the caller must have
        // moved nLogCount from -1 to 0 first.
        ++facts.nLogCount;
        const pugi::xml_node type = log.child("groundspeak:type");
        if (!type || !IsFindLog(type))
            continue;
        QByteArray storage;
        const pugi::xml_node dateNode = log.child("groundspeak:date");
        const char* dateText = TextUtf8(dateNode, storage);
        const TimeValue date = ParseGpxTime(dateText);
        // The newest by date, whatever order the file keeps its logs in.
        if (date != 0 && (facts.timeLastFound == 0 || date > facts.timeLastFound))
            facts.timeLastFound = date;
        QString finder;
        // timeLastFound above takes finds by anyone; this list is limited to the owner's rule. A
        // find whose date could not be read is still kept.
        if (owner && owner->KeepsLogs() && KeptFinder(log, *owner, accountUtf8, finder))
            facts.findLogs.push_back({finder, FindLogDate(dateNode, dateText, date)});
    }
}

QString ChildText(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(CXmlNode(node.child(name)).TextUtf8()).trimmed();
}

} // namespace

QString SizeName(int size)
{
    // kSizeNone is -1 and so fails the first test, giving an empty string.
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
    // `pos` has to reach the end of the text, so a number followed by anything else counts as no
    // rating.
    if (trimmed.isEmpty() || !ScanDouble(trimmed, pos, value) || pos != trimmed.size() ||
        !(value >= 1 && value <= 5))
        return std::numeric_limits<float>::quiet_NaN();
    return float(value);
}

QString AccountFromAuthor(const QString& author)
{
    static const QLatin1StringView kStart("Account \"");
    if (!author.startsWith(kStart))
        return QString();
    // The last quote is taken, so a name with quotes in it stays whole. In `Account "Ann" From X`
    // the start takes 9 characters and the last quote is at 12, leaving 3 for Ann. With no closing
    // quote the opening one is found at 8, and with an empty name the closing one at 9; both give
    // an empty result.
    const qsizetype end = author.lastIndexOf(u'"');
    if (end <= kStart.size())
        return QString();
    return author.mid(kStart.size(), end - kStart.size()).trimmed();
}

CFindLogOwner FindLogOwnerOf(const CDocSource& source)
{
    CFindLogOwner owner;
    // Without a parsed document the owner stays at its defaults, which keep no find logs.
    if (!source.pXml)
        return owner;
    const pugi::xml_node gpx = source.pXml->DocumentElement().RawNode();
    QString author = ChildText(gpx, "author");
    QString name = ChildText(gpx, "name");
    if (author.isEmpty()) { // GPX 1.1
        author = ChildText(gpx.child("metadata").child("author"), "name");
        name = ChildText(gpx.child("metadata"), "name");
    }
    owner.bMyFinds = name.startsWith(u"My Finds", Qt::CaseInsensitive);
    owner.strAccount = AccountFromAuthor(author);
    return owner;
}

void ReadCacheFacts(const CWayfoldDoc& doc)
{
    std::vector<int> unread;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        if (!doc.GetWaypoint(i)->Facts().bRead)
            unread.push_back(i);
    // Leaves before any file header is read or any node visited, which keeps repeated calls cheap.
    if (unread.empty())
        return;
    // One entry per source, in source order, since records look theirs up by source number. The
    // list must be complete before the visit, which hands out pointers into it.
    std::vector<CFindLogOwner> owners;
    for (int s = 0; s < doc.SourceCount(); ++s)
        owners.push_back(FindLogOwnerOf(doc.Source(s)));
    doc.VisitWaypointNodes(unread, [&](int i, const CXmlNode& wpt) {
        const pugi::xml_node raw = wpt.RawNode();
        // GPX 1.1 files keep the extension inside the wpt's extensions.
        pugi::xml_node gsak = raw.child("gsak:wptExtension");
        if (!gsak)
            gsak = raw.child("extensions").child("gsak:wptExtension");
        // A negative source has no header to go by, so a null owner is passed and no find logs are
        // kept.
        const int source = doc.SourceOfRecord(i);
        doc.GetWaypoint(i)->SetFacts(ReadCacheFacts(
            CacheElement(wpt).RawNode(), gsak, source >= 0 ? &owners[size_t(source)] : nullptr));
    });
}

CacheFacts ReadCacheFacts(const pugi::xml_node& cache, const pugi::xml_node& gsak,
                          const CFindLogOwner* logOwner)
{
    CacheFacts facts;
    // Set even for a null `cache`, so that a record without one is not taken as unread again at
    // the next call.
    facts.bRead = true;
    // Tells a cache without logs (0) from a record without a cache element (-1).
    if (cache)
        facts.nLogCount = 0;
    // Held back until the loop ends, because placed_by may stand before or after the owner
    // element.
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
        // The flag is set whatever the text holds: a first difficulty that cannot be read leaves
        // NaN, and a second one is not tried. Repeated elements fall through all the branches.
        if (!difficulty && std::strcmp(local, "difficulty") == 0) {
            difficulty = true;
            facts.fDifficulty = Rating(child);
        } else if (!terrain && std::strcmp(local, "terrain") == 0) {
            terrain = true;
            facts.fTerrain = Rating(child);
        } else if (!container && std::strcmp(local, "container") == 0) {
            container = true;
            facts.nSize = qint8(Size(child));
        } else if (!owner && std::strcmp(local, "owner") == 0) {
            owner = true;
            facts.strOwner = TrimmedText(child);
        } else if (!placed && std::strcmp(local, "placed_by") == 0) {
            placed = true;
            placedBy = TrimmedText(child);
        } else if (!country && std::strcmp(local, "country") == 0) {
            country = true;
            facts.strCountry = TrimmedText(child);
        } else if (!state && std::strcmp(local, "state") == 0) {
            state = true;
            facts.strState = TrimmedText(child);
        } else if (!logs && std::strcmp(local, "logs") == 0) {
            logs = true;
            ReadLogs(child, facts, logOwner);
        }
    }
    if (facts.strOwner.isEmpty())
        facts.strOwner = placedBy;
    if (const pugi::xml_node favourites = gsak.child("gsak:FavPoints")) {
        const QString text = TrimmedText(favourites);
        qsizetype pos = 0;
        int value = 0;
        // "12" gives 12; "12a" and "-3" leave the default of -1, which stands for no value.
        if (ScanInt(text, pos, value) && pos == text.size() && value >= 0)
            facts.nFavourites = value;
    }
    return facts;
}
