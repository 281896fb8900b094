#pragma once
// The "Home pos" page: which reference point is the home position, with its
// coordinates in the current notation. A position typed into the fields
// instead, in either notation, becomes the reference point "Home" on OK.

#include "settings/propertypage.h"

#include <QString>

class QComboBox;
class QLineEdit;

class CPropLatLon : public CPropertyPage
{
    Q_OBJECT
public:
    CPropLatLon();

    bool OnInitDialog() override;
    // The stored points changed: reloads the list once the page has been
    // set up (before that, setting it up reads them).
    void OnRefPointsChanged();

    // Adds every stored point's name and selects the stored home point.
    void FillRefPointList();
    // The user picked a name: shows that point's stored coordinates.
    void OnRefPointChange();

    QComboBox* m_cbRefPoints = nullptr;
    double m_dHomeLat = 0.0;
    double m_dHomeLon = 0.0;
    QString m_strRefPoint;
    // The point the list showed chosen when the page first came up; empty
    // before, and when none was.
    QString m_strShownRefPoint;

    QLineEdit* m_editLat = nullptr;
    QLineEdit* m_editLon = nullptr;
    // The user typed into a field since the sheet opened or a point was
    // last picked: the fields, not the chosen point, say where home is.
    bool m_bTyped = false;
    // The name a typed position is stored under.
    static constexpr char kTypedHomeName[] = "Home";
    // The reference point OK makes home: "Home" for a typed position, else
    // the chosen point.
    QString HomePointName() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void ReadChosenPoint();
};
