#pragma once
// The "Map" page: where the map's picture comes from. "No background" fetches
// nothing; "Online tiles" fetches from the tile address shown; "MBTiles file"
// reads the chosen file and fetches nothing.

#include "settings/propertypage.h"

#include <QList>

class QLineEdit;
class QPushButton;
class QRadioButton;

class CPropMap : public CPropertyPage
{
    Q_OBJECT
public:
    CPropMap();

    int m_nBackground = 0; // a MapBackground
    QString m_strTileUrl;
    QString m_strAttribution;
    QString m_strMbTilesPath;

    QList<QRadioButton*> m_radBackground;
    QLineEdit* m_editTileUrl = nullptr;
    QLineEdit* m_editAttribution = nullptr;
    QLineEdit* m_editMbTiles = nullptr;
    QPushButton* m_btnBrowse = nullptr;

protected:
    // Saving refuses online tiles without an http or https address, and an
    // MBTiles choice without a file, with a message naming what is missing.
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void UpdateEnabled();
    void OnBrowse();
};
