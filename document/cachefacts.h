#pragma once
// What the list's extra columns and filters read of a cache beyond the
// designed record: difficulty, terrain, size, owner, logs, favourites and
// where it lies. Not read at the open, which they would slow down by a
// fifth, but for all records at once when a column, a sort or a filter first
// needs them (ReadCacheFacts of the document).

#include "common/timevalue.h"

#include <QString>
#include <QtGlobal>

#include <limits>
#include <vector>

class CWayfoldDoc;
struct CDocSource;

namespace pugi {
class xml_node;
}

// Container sizes, in the order the size filter offers them.
enum CacheSize : qint8
{
    kSizeNone = -1, // no container element, or a text of no size
    kSizeMicro = 0,
    kSizeSmall,
    kSizeRegular,
    kSizeLarge,
    kSizeOther,
    kSizeVirtual,
    kSizeNotChosen,
    kSizeCount,
};

// "Micro", "Small", "Regular", "Large", "Other", "Virtual", "Not chosen";
// empty for kSizeNone and anything outside.
QString SizeName(int size);
// The size of a container text as files write it ("Micro", "regular",
// "Not chosen", "Unknown" is not chosen either), in any letter case; kSizeNone
// for any other text.
int SizeFromText(QStringView text);

// A find log ("Found it", "Attended", "Webcam Photo Taken") that may be the
// user's own: who wrote it and when (0 without a readable date).
struct CFindLog
{
    QString strFinder;
    TimeValue date = 0;
    bool operator==(const CFindLog&) const = default;
};

struct CacheFacts
{
    // 1 to 5; NaN when absent, not a number or out of range.
    float fDifficulty = std::numeric_limits<float>::quiet_NaN();
    float fTerrain = std::numeric_limits<float>::quiet_NaN();
    qint8 nSize = kSizeNone;
    qint32 nLogCount = -1; // -1 without a cache element
    // gsak:FavPoints; -1 where the file has none.
    qint32 nFavourites = -1;
    // The date of the newest log of a find ("Found it", "Attended",
    // "Webcam Photo Taken"); 0 for none.
    TimeValue timeLastFound = 0;
    QString strOwner; // the owner, else who placed it
    QString strCountry;
    QString strState;
    // The find logs that may be the user's, in file order: in a file whose
    // header names its account, that account's own; in a "my finds" query
    // that names none, every one (the finder most of them name is the
    // user); none in any other file.
    std::vector<CFindLog> findLogs;
    bool bRead = false; // read from the file (ReadCacheFacts); the defaults until then
};

// Whose find logs the caches of one file keep (CacheFacts::findLogs), as its
// header tells.
struct CFindLogOwner
{
    QString strAccount;    // the account its author names; empty for none
    bool bMyFinds = false; // the file is the user's "my finds" query
    bool KeepsLogs() const { return bMyFinds || !strAccount.isEmpty(); }
};
CFindLogOwner FindLogOwnerOf(const CDocSource& source);

// The account name a file's author gives ("Account \"NAME\" From ..."),
// whose logs are the user's own; empty when the text names none.
QString AccountFromAuthor(const QString& author);

// The facts of `cache` (a groundspeak:cache element; null gives the
// defaults) and of `gsak` (the wpt's gsak:wptExtension, or null); the find
// logs kept are those `owner` keeps (none without one).
CacheFacts ReadCacheFacts(const pugi::xml_node& cache, const pugi::xml_node& gsak,
                          const CFindLogOwner* owner = nullptr);

// Reads the facts of every record of `doc` whose facts are not read yet;
// cheap when all are. Records without an element of their own keep the
// defaults.
void ReadCacheFacts(const CWayfoldDoc& doc);

// A difficulty or terrain text: its number when the whole text is one
// within 1..5, NaN otherwise.
float ReadRating(QStringView text);
