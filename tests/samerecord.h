#pragma once
// Whether two records are the same in every field, bit for bit where a field
// is a number: the lean scan's record against the DOM loader's. A field added
// to CWaypoint belongs here too (the differential fuzz target and the tests
// share this one comparison).

#include "document/waypoint.h"

#include <cstring>

inline bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool SameFacts(const CacheFacts& a, const CacheFacts& b)
{
    return SameBits(a.fDifficulty, b.fDifficulty) && SameBits(a.fTerrain, b.fTerrain) &&
           a.nSize == b.nSize && a.nLogCount == b.nLogCount && a.nFavourites == b.nFavourites &&
           a.timeLastFound == b.timeLastFound && a.strOwner == b.strOwner &&
           a.strCountry == b.strCountry && a.strState == b.strState && a.findLogs == b.findLogs &&
           a.bRead == b.bRead;
}

inline bool SameUserValues(const CUserValues* a, const CUserValues* b)
{
    return (!a && !b) || (a && b && *a == *b);
}

inline bool SameRecord(const CWaypoint& a, const CWaypoint& b)
{
    return a.m_nKind == b.m_nKind && SameBits(a.m_dBearing, b.m_dBearing) &&
           a.m_strUrlName == b.m_strUrlName && SameBits(a.m_dLon, b.m_dLon) &&
           SameBits(a.m_dLat, b.m_dLat) && SameBits(a.m_dDistance, b.m_dDistance) &&
           a.m_strName == b.m_strName && a.m_timePlaced == b.m_timePlaced &&
           a.m_timeLastLog == b.m_timeLastLog && a.m_bUnavailable == b.m_bUnavailable &&
           SameBits(a.ListingLat(), b.ListingLat()) && SameBits(a.ListingLon(), b.ListingLon()) &&
           SameUserValues(a.m_pFileValues.get(), b.m_pFileValues.get()) &&
           SameUserValues(a.m_pUser, b.m_pUser) && SameFacts(a.Facts(), b.Facts()) &&
           a.File() == b.File() && a.m_nType == b.m_nType && a.m_bFound == b.m_bFound;
}
