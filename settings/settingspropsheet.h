#pragma once
// The "Settings" sheet: "Home pos", "Units", "Browser", "Map" and "Reference points",
// filled from the current settings variables when it is set up. The caller
// reads the pages' members after OK and applies them. The pages talk to each
// other only through the sheet's signals.

#include "common/settingsstore.h"
#include "map/mapsettings.h"
#include "settings/propbrowse.h"
#include "settings/propertysheet.h"
#include "settings/proplatlon.h"
#include "settings/propmap.h"
#include "settings/propmetrics.h"
#include "settings/propref.h"

#include <QStringList>

class CSettingsPropSheet : public CPropertySheet
{
    Q_OBJECT
public:
    // The pages in tab order; `nSelectPage` is one of them.
    enum Page
    {
        kPageHomePos,
        kPageUnits,
        kPageBrowser,
        kPageMap,
        kPageRefPoints,
    };

    CSettingsPropSheet(const QString& strCaption, QWidget* pParent = nullptr,
                       int nSelectPage = kPageHomePos);

    // What the pages hold now, and what they showed when the sheet opened:
    // OK writes only what differs between the two (WriteSettingsAfterOk,
    // WriteChangedMapSettings), so a page added here gets the same rule by
    // having its values in both.
    SheetSettings ChosenSettings() const;
    MapSettings ChosenMap() const;
    SheetSettings ShownSettings() const;
    const MapSettings& ShownMap() const { return m_shownMap; }
    // After OK: a position typed on "Home pos" is written as the reference
    // point "Home" (created, or updated), which ChosenSettings names as
    // home. True when nothing was typed or the write succeeded.
    bool StoreTypedHome() const;

    CPropBrowse m_pageBrowse;
    CPropMap m_pageMap;
    CPropLatLon m_pageLatLon;
    CPropMetrics m_pageMetrics;
    CPropRef m_pageRef;

signals:
    // The stored reference points changed (one was added, edited, renamed or
    // deleted); pages that show them reload.
    void refPointsChanged();

protected:
    bool OnInitDialog() override;
    // Opens the help topic of the page in front.
    void OnHelp() override;

private:
    // Appends a page with the help topic that Help opens while it is in front.
    void AddSettingsPage(CPropertyPage* pPage, const char* szHelpTopic);

    QStringList m_helpTopics; // by page index
    SheetSettings m_shownSettings;
    MapSettings m_shownMap;
};
