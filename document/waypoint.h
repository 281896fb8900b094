#pragma once
// One waypoint of the open file, as the list, the home commands and the export
// read it.

#include "common/timevalue.h"
#include "document/cachefacts.h"
#include "document/changestate.h"
#include "document/recordtext.h"
#include "document/uservalues.h"

#include <QString>

#include <memory>

// Waypoint kinds, the index of the row's icon and the pushpin symbol.
enum WaypointKind
{
    kKindGeocache = 0,
    kKindFound = 1,
    kKindMulti = 2,
    kKindWebcam = 3,
    kKindUnknown = 4,
    kKindEvent = 5,
    kKindUnused6 = 6, // never made by the loader
    kKindCito = 7,
    kKindLetterbox = 8,
    kKindVirtual = 9,
    kKindLocationless = 10,
    kKindEarthcache = 11,
    kKindWherigo = 12,
    kKindMegaEvent = 13,
    kKindGigaEvent = 14,
    kKindLab = 15,
    kKindCommunityEvent = 16, // celebration and block party events
    kKindHeadquarters = 17,   // headquarters and its exhibits
    kKindProjectApe = 18,
    kKindUnused19 = 19, // never made by the loader; a blank cell of the strip
    // Child waypoints of a cache, from their sym or their "Waypoint|" type.
    kKindParking = 20,
    kKindVirtualStage = 21,
    kKindPhysicalStage = 22,
    kKindFinal = 23,
    kKindReference = 24,
    kKindTrailhead = 25,
    // A waypoint that is neither a cache nor a known child waypoint.
    kKindPlain = 26,
};

// Number of kinds, and of cells in the list's icon strip.
constexpr int kKindCount = 27;

// A document holds a great many of these (a million plain waypoints is a
// file of about 100 MB), so a record keeps only what every record needs:
// what only caches have (their facts) lies in a block of its own, and the
// name and title are short texts.
class CWaypoint
{
public:
    // A kind of 1 (found) gives type 0 and the found flag; the loader sets
    // the type and the flag it read itself.
    CWaypoint(const QString& strName, const QString& strUrlName, int nKind, double dLat,
              double dLon, TimeValue timePlaced, TimeValue timeLastLog);
    // A plain waypoint at 0, 0 without a name, for a record filled in later.
    CWaypoint() : CWaypoint(QString(), QString(), kKindPlain, 0, 0, 0, 0) {}
    CWaypoint(CWaypoint&&) noexcept = default;
    CWaypoint& operator=(CWaypoint&&) noexcept = default;
    ~CWaypoint();

    // Writes m_dDistance from the reference position and, when the latitudes
    // differ, m_dBearing. Always succeeds.
    bool ComputeDistanceBearing(double dHomeLat, double dHomeLon);

    // Puts the user's data in force: the parts of `stored` named in `parts`
    // (UserPart bits) over the file's own values; null `stored` leaves the
    // file's alone. Moves m_dLat/m_dLon to the corrected position or back to
    // the listing's; true when they moved (distances need measuring again).
    bool ApplyUserValues(const CUserValues* stored, unsigned parts);
    // The same for a record the file gives no values of, with `values` put
    // in force as they stand and without a copy: they must outlive the
    // record's use of them (a block the document keeps). Null, or values
    // with nothing in them, leave no user data in force.
    bool UseUserValues(const CUserValues* values);
    // The mark in force, kMarkNone without one.
    int UserMarkInForce() const { return m_pUser ? m_pUser->nMark : int(kMarkNone); }
    // Found by the file's sym or by the user's mark.
    bool IsFound() const { return m_bFound || UserMarkInForce() == kMarkFound; }
    // The kind whose icon the record shows: a cache the user marked found
    // shows the found icon, as a found sym does.
    int ShownKind() const;

    // Difficulty, terrain, size, owner, logs and so on; the defaults (no
    // values) for plain waypoints, and until they are read (bRead).
    const CacheFacts& Facts() const;
    // Keeps `facts` as the record's, read from the file: a block of its own
    // only when they differ from the defaults.
    void SetFacts(CacheFacts facts);

    // The listing's own position. m_dLat/m_dLon are where the waypoint is
    // used (distance, map, exports): corrected coordinates move them there.
    // A GSAK file that says its position is already corrected gives the one
    // before the correction here. Kept apart only while a correction is in
    // force; else it is m_dLat/m_dLon.
    double ListingLat() const
    {
        return m_pExtra && m_pExtra->bListing ? m_pExtra->dListingLat : m_dLat;
    }
    double ListingLon() const
    {
        return m_pExtra && m_pExtra->bListing ? m_pExtra->dListingLon : m_dLon;
    }
    // The listing's position as the file gives it beside a corrected one;
    // the values in force then move m_dLat/m_dLon (ApplyUserValues).
    void SetListing(double dLat, double dLon);

    // The name of the file the record came from (without its folder); empty
    // for a record of no file.
    const QString& File() const;
    // `file` outlives the record (its source's text).
    void SetFile(const QString* file) { m_pFile = file; }

    double m_dBearing = 0;
    double m_dLon;
    double m_dLat;
    double m_dDistance = 0;
    // The designed kind: 1 for any found cache, which shows the found icon.
    qint32 m_nKind;
    // The kind without that rule: a found multi is still a multi (0, 2-26,
    // never 1). The list's kind filter goes by it.
    qint32 m_nType;
    TimeValue m_timePlaced;
    TimeValue m_timeLastLog;
    CRecordText m_strUrlName;
    CRecordText m_strName;
    // What the file itself says of the user's data; null when it says nothing.
    std::unique_ptr<CUserValues> m_pFileValues;
    // The user's data in force (the store's over the file's); null when none.
    // It is the file's own values, the record's merged copy (m_pOwnUser) or
    // a row of a block of values the document keeps (UseUserValues).
    const CUserValues* m_pUser = nullptr;
    std::unique_ptr<CUserValues> m_pOwnUser;
    // What changed since the previous open that held its code; null until
    // the store's memory was compared (and for waypoints that are no cache).
    std::unique_ptr<CChangeState> m_pChange;

private:
    // m_dLat/m_dLon to the corrected position in force or to the listing's;
    // true when they moved.
    bool MoveToValuesInForce();

    // What few records need: the facts read that are not the defaults, and
    // the listing's position while a correction is in force.
    struct CExtra
    {
        CacheFacts facts;
        bool bFacts = false;
        bool bListing = false;
        double dListingLat = 0;
        double dListingLon = 0;
    };
    CExtra& Extra();
    // Frees the block when it holds nothing any more.
    void TrimExtra();

    std::unique_ptr<CExtra> m_pExtra;
    const QString* m_pFile = nullptr;

public:
    // The cache element says the cache is not available ("available" is
    // False) or archived ("archived" is True). False for plain waypoints.
    bool m_bUnavailable = false;
    // The waypoint's sym says the user found it ("Geocache Found").
    bool m_bFound;

private:
    bool m_bFactsRead = false;
};
