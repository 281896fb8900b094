#pragma once
// The "Units" page: coordinate notation and unit system. Leaving it puts the
// chosen notation into effect at once, so the other pages show it.

#include "settings/propertypage.h"

#include <QList>

class QRadioButton;

class CPropMetrics : public CPropertyPage
{
    Q_OBJECT
public:
    CPropMetrics();

    bool OnKillActive() override;

    int m_nCoord = -1;   // 0 "DD.DDDD", 1 "DD MM.MMM", -1 none chosen
    int m_nMetrics = -1; // 0 metric, 1 statute, 2 nautical, -1 none chosen

    QList<QRadioButton*> m_rbCoord;
    QList<QRadioButton*> m_rbMetrics;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
