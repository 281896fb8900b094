/*
 * Keeps a waypoint's position, facts and user data in step while storing rarely needed data in a
 * separate block. User values come in either merged over the file's or through a borrowed pointer,
 * and both ways end in MoveToValuesInForce, which moves the position and sets the listing's aside.
 * SetFacts and SetListing share the one optional block, which is freed once neither needs it.
 * CUserValueBlocks owns blocks of user values and leaves the freeing of large amounts to another
 * thread.
 */
#include "document/waypoint.h"

#include "geo/distance.h"

#include <cstring>
#include <thread>

CWaypoint::CWaypoint(const QString& strName, const QString& strUrlName, int nKind, double dLat,
                     double dLon, TimeValue timePlaced, TimeValue timeLastLog)
    : m_dLon(dLon), m_dLat(dLat), m_nKind(nKind),
      m_nType(nKind == kKindFound ? kKindGeocache : nKind), m_timePlaced(timePlaced),
      m_timeLastLog(timeLastLog), m_strUrlName(strUrlName), m_strName(strName),
      m_bFound(nKind == kKindFound)
{
}

CWaypoint::~CWaypoint() = default;

namespace {

// The two objects differ only in bRead, so a record without a block can still tell read facts from
// unread ones. Being static, they can be returned by reference.
const CacheFacts& DefaultFacts(bool read)
{
    static const CacheFacts unread;
    static const CacheFacts defaults = [] {
        CacheFacts facts;
        facts.bRead = true;
        return facts;
    }();
    return read ? defaults : unread;
}

bool IsDefault(const CacheFacts& facts)
{
    const CacheFacts& d = DefaultFacts(true);
    // NaN is the default of the ratings: compared bit for bit.
    return std::memcmp(&facts.fDifficulty, &d.fDifficulty, sizeof(float)) == 0 &&
           std::memcmp(&facts.fTerrain, &d.fTerrain, sizeof(float)) == 0 &&
           facts.nSize == d.nSize && facts.nLogCount == d.nLogCount &&
           facts.nFavourites == d.nFavourites && facts.timeLastFound == d.timeLastFound &&
           facts.strOwner.isEmpty() && facts.strCountry.isEmpty() && facts.strState.isEmpty() &&
           facts.findLogs.empty() && facts.bRead;
}

} // namespace

// The reference may point into m_pExtra, so a later SetFacts can change or free what it refers to.
const CacheFacts& CWaypoint::Facts() const
{
    return m_pExtra && m_pExtra->bFacts ? m_pExtra->facts : DefaultFacts(m_bFactsRead);
}

CWaypoint::CExtra& CWaypoint::Extra()
{
    if (!m_pExtra)
        m_pExtra = std::make_unique<CExtra>();
    return *m_pExtra;
}

void CWaypoint::TrimExtra()
{
    if (m_pExtra && !m_pExtra->bFacts && !m_pExtra->bListing)
        m_pExtra.reset();
}

void CWaypoint::SetFacts(CacheFacts facts)
{
    // Kept outside the block because Facts() needs it when there is none, and taken before `facts`
    // is moved from.
    m_bFactsRead = facts.bRead;
    if (IsDefault(facts)) {
        if (m_pExtra) {
            // The block may have to stay for the listing's position, so the old facts are emptied
            // here to give back their strings and logs.
            m_pExtra->facts = CacheFacts();
            m_pExtra->bFacts = false;
            TrimExtra();
        }
        return;
    }
    CExtra& extra = Extra();
    extra.facts = std::move(facts);
    extra.bFacts = true;
}

void CWaypoint::SetListing(double dLat, double dLon)
{
    CExtra& extra = Extra();
    extra.dListingLat = dLat;
    extra.dListingLon = dLon;
    extra.bListing = true;
}

const QString& CWaypoint::File() const
{
    static const QString none;
    return m_pFile ? *m_pFile : none;
}

// The leading :: is needed because this member hides the free function of the same name.
bool CWaypoint::ComputeDistanceBearing(double dHomeLat, double dHomeLon)
{
    ::ComputeDistanceBearing(dHomeLat, dHomeLon, m_dLat, m_dLon, m_dDistance, m_dBearing);
    return true;
}

bool CWaypoint::ApplyUserValues(const CUserValues* stored, unsigned parts)
{
    if (!stored || (parts == 0 && m_pFileValues)) {
        // The file's own values as they stand: nothing to copy.
        m_pOwnUser.reset();
        // Empty values count as none: a non-null m_pUser points to values that hold something.
        m_pUser = m_pFileValues && !m_pFileValues->IsEmpty() ? m_pFileValues.get() : nullptr;
        return MoveToValuesInForce();
    }
    CUserValues merged = MergeUserValues(m_pFileValues.get(), *stored, parts);
    if (merged.IsEmpty())
        m_pOwnUser.reset();
    else if (m_pOwnUser)
        *m_pOwnUser = std::move(merged);
    else
        m_pOwnUser = std::make_unique<CUserValues>(std::move(merged));
    // The copy lies on the heap, so this pointer stays right when the record itself is moved, as
    // CWaypointStore does in erase.
    m_pUser = m_pOwnUser.get();
    return MoveToValuesInForce();
}

bool CWaypoint::UseUserValues(const CUserValues* values)
{
    m_pOwnUser.reset();
    m_pUser = values && !values->IsEmpty() ? values : nullptr;
    return MoveToValuesInForce();
}

bool CWaypoint::MoveToValuesInForce()
{
    const bool corrected = m_pUser && m_pUser->bCorrected;
    // Read before anything changes, since ListingLat falls back to m_dLat when no listing is kept.
    // With a listing at 50.0 and a correction to 50.1, the first call keeps 50.0 aside, moves to
    // 50.1 and returns true; a repeat returns false. Without the correction, the next call goes
    // back to 50.0, drops the kept listing and returns true.
    const double listingLat = ListingLat();
    const double listingLon = ListingLon();
    const double lat = corrected ? m_pUser->dCorrectedLat : listingLat;
    const double lon = corrected ? m_pUser->dCorrectedLon : listingLon;
    const bool moved = lat != m_dLat || lon != m_dLon;
    // The listing's position is kept apart only while the record stands
    // elsewhere.
    if (corrected && !(m_pExtra && m_pExtra->bListing)) {
        SetListing(listingLat, listingLon);
    } else if (!corrected && m_pExtra && m_pExtra->bListing) {
        m_pExtra->bListing = false;
        TrimExtra();
    }
    m_dLat = lat;
    m_dLon = lon;
    return moved;
}

int CWaypoint::ShownKind() const
{
    // Kinds from 20 on keep their own icon whatever the mark: a multi (2) marked found shows 1, a
    // parking area stays 20.
    if (m_nKind < kKindParking && UserMarkInForce() == kMarkFound)
        return kKindFound;
    return m_nKind;
}

// A part named in `parts` replaces the file's even when the stored one is empty, so an empty
// stored note clears the file's note. Fields that belong together, such as the corrected flag and
// its coordinates, are taken as a group.
CUserValues MergeUserValues(const CUserValues* file, const CUserValues& stored, unsigned parts)
{
    CUserValues merged = file ? *file : CUserValues();
    if (parts & kPartMark) {
        merged.nMark = stored.nMark;
        merged.nMarkTime = stored.nMarkTime;
        merged.strDraft = stored.strDraft;
    }
    if (parts & kPartNote)
        merged.strNote = stored.strNote;
    if (parts & kPartCorrected) {
        merged.bCorrected = stored.bCorrected;
        merged.dCorrectedLat = stored.dCorrectedLat;
        merged.dCorrectedLon = stored.dCorrectedLon;
    }
    if (parts & kPartFlag)
        merged.bFlag = stored.bFlag;
    return merged;
}

CUserValueBlocks& CUserValueBlocks::operator=(CUserValueBlocks&& other) noexcept
{
    // Without this test, assigning an object to itself would release its own blocks.
    if (this != &other) {
        Release();
        m_blocks = std::move(other.m_blocks);
        other.m_blocks.clear();
    }
    return *this;
}

void CUserValueBlocks::Add(std::unique_ptr<const CUserValuesBlock> block)
{
    // Null is dropped here because Release dereferences each block it counts.
    if (block)
        m_blocks.push_back(std::move(block));
}

void CUserValueBlocks::Append(CUserValueBlocks&& other)
{
    for (auto& block : other.m_blocks)
        m_blocks.push_back(std::move(block));
    other.m_blocks.clear();
}

void CUserValueBlocks::Release()
{
    size_t rows = 0;
    for (const auto& block : m_blocks)
        rows += block->size();
    // Below this the strings are freed sooner than a thread is started.
    constexpr size_t kRowsFreedElsewhere = 4096;
    if (rows < kRowsFreedElsewhere) {
        m_blocks.clear();
        return;
    }
    // The thread owns the blocks through the capture, so it needs nothing of this object, which
    // may go first. 4095 rows are still freed by the caller, 4096 go to the thread.
    std::thread([blocks = std::move(m_blocks)]() mutable { blocks.clear(); }).detach();
    m_blocks.clear();
}

QString UserMarkText(int mark)
{
    switch (mark) {
    case kMarkFound:
        return QStringLiteral("Found it");
    case kMarkDidNotFind:
        return QStringLiteral("Didn't find it");
    case kMarkNote:
        return QStringLiteral("Write note");
    default:
        return QString();
    }
}
