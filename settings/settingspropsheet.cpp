/*
 * Holds the settings pages as members, fills them from the globals and the stored map settings,
 * and gathers their values again for the caller. OnInitDialog also keeps a snapshot of what it
 * loaded, against which the caller can compare ChosenSettings and ChosenMap. Apart from
 * StoreTypedHome, nothing here writes to the store.
 */
#include "settings/settingspropsheet.h"

#include "common/refpointstore.h"
#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "map/mapsettings.h"

#include <QTabBar>
#include <QTabWidget>

CSettingsPropSheet::CSettingsPropSheet(const QString& strCaption, QWidget* pParent, int nSelectPage)
    : CPropertySheet(strCaption, pParent, nSelectPage)
{
    // In the order of Page.
    AddSettingsPage(&m_pageLatLon, "sethome");
    AddSettingsPage(&m_pageMetrics, "setunits");
    AddSettingsPage(&m_pageBrowse, "setbrowser");
    AddSettingsPage(&m_pageMap, "setmap");
    AddSettingsPage(&m_pageRef, "refpoints");
    // Forwarding through the sheet's own signal lets the home page reload, and listeners outside
    // the sheet hear of the change as well.
    connect(&m_pageRef, &CPropRef::refPointsChanged, this, &CSettingsPropSheet::refPointsChanged);
    connect(this, &CSettingsPropSheet::refPointsChanged, &m_pageLatLon,
            &CPropLatLon::OnRefPointsChanged);
    // Every tab in sight, and room for the point list at desktop sizes.
    m_pTabs->tabBar()->setUsesScrollButtons(false);
    const int line = fontMetrics().height();
    // With a line height of 16 pixels the sheet is at least 416 by 320; a larger size hint wins.
    resize(qMax(sizeHint().width(), line * 26), qMax(sizeHint().height(), line * 20));
}

bool CSettingsPropSheet::OnInitDialog()
{
    const bool result = CPropertySheet::OnInitDialog();
    m_pageLatLon.m_dHomeLat = g_dHomeLat;
    m_pageLatLon.m_dHomeLon = g_dHomeLon;
    m_pageMetrics.m_nCoord = g_nCoord;
    m_pageMetrics.m_nMetrics = g_nMetrics;
    m_pageBrowse.m_bExternalLinks = g_bExternalLinks;
    m_pageBrowse.m_bExternalImages = g_bExternalImages;
    m_pageBrowse.m_bShowHints = g_bShowHints;
    m_pageBrowse.m_bFitToScreen = g_bFitToScreen;
    m_pageBrowse.m_nPictureStoreMB = g_nPictureStoreMB;
    const MapSettings map = ReadMapSettings();
    m_pageMap.m_nBackground = map.nBackground;
    m_pageMap.m_strTileUrl = map.strTileUrl;
    m_pageMap.m_strAttribution = map.strAttribution;
    m_pageMap.m_strMbTilesPath = map.strMbTilesPath;
    // Must follow the assignments above, because it reads the values back from the pages' members.
    m_shownSettings = ChosenSettings();
    m_shownMap = map;
    return result;
}

SheetSettings CSettingsPropSheet::ShownSettings() const
{
    // The home point is what its page showed chosen, known once the page has
    // come up; a page that never came up still holds what it was given.
    SheetSettings shown = m_shownSettings;
    // If the page never came up, this is the same m_strRefPoint that ChosenSettings returns, so
    // the home point compares as unchanged.
    shown.strHomeName =
        m_pageLatLon.IsInitialised() ? m_pageLatLon.m_strShownRefPoint : m_pageLatLon.m_strRefPoint;
    return shown;
}

SheetSettings CSettingsPropSheet::ChosenSettings() const
{
    SheetSettings settings;
    settings.bExternalLinks = m_pageBrowse.m_bExternalLinks;
    settings.bExternalImages = m_pageBrowse.m_bExternalImages;
    settings.bShowHints = m_pageBrowse.m_bShowHints;
    settings.bFitToScreen = m_pageBrowse.m_bFitToScreen;
    settings.nPictureStoreMB = m_pageBrowse.m_nPictureStoreMB;
    settings.nMetrics = m_pageMetrics.m_nMetrics;
    settings.nCoord = m_pageMetrics.m_nCoord;
    // For a typed position this is only the name "Home"; the coordinates reach that point through
    // StoreTypedHome.
    settings.strHomeName = m_pageLatLon.HomePointName();
    return settings;
}

bool CSettingsPropSheet::StoreTypedHome() const
{
    if (!m_pageLatLon.m_bTyped)
        return true;
    return WriteRefPoint(QString::fromLatin1(CPropLatLon::kTypedHomeName), m_pageLatLon.m_dHomeLat,
                         m_pageLatLon.m_dHomeLon);
}

MapSettings CSettingsPropSheet::ChosenMap() const
{
    MapSettings map;
    map.nBackground = m_pageMap.m_nBackground;
    map.strTileUrl = m_pageMap.m_strTileUrl;
    map.strAttribution = m_pageMap.m_strAttribution;
    map.strMbTilesPath = m_pageMap.m_strMbTilesPath;
    return map;
}

void CSettingsPropSheet::AddSettingsPage(CPropertyPage* pPage, const char* szHelpTopic)
{
    // Page and topic are appended together so that their indexes match. A page added by calling
    // AddPage alone would shift the help topics of those after it.
    AddPage(pPage);
    m_helpTopics << QString::fromLatin1(szHelpTopic);
}

void CSettingsPropSheet::OnHelp()
{
    // With the page at index 3 in front, the anchor is "setmap". An index outside the list yields
    // an empty anchor.
    UiServices().StartHelp(QStringLiteral("file:wayfold.htm#") +
                           m_helpTopics.value(GetActiveIndex()));
}
