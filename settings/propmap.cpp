/*
 * Builds the page that chooses what the map is drawn on and moves its four values between controls
 * and members. The constructor connects the radio buttons to UpdateEnabled, which leaves usable
 * only the fields of the chosen source, and the browse button to OnBrowse, which does no more than
 * fill the file field. Members change when DoDataExchange runs in the saving direction, where a
 * refused value shows a message and fails the exchange. In the loading direction the same function
 * fills the controls, then sets cursors and enabled states.
 */
#include "settings/propmap.h"

#include "common/uiservices.h"
#include "geo/mercator.h"
#include "map/mapsettings.h"
#include "settings/dataexchange.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

CPropMap::CPropMap() : CPropertyPage(QStringLiteral("Map"))
{
    // The position in this list carries meaning: UpdateEnabled takes index 1 as online and 2 as
    // file, and DDX_Radio exchanges m_nBackground against the same list. A button added or moved
    // here must be matched in both places and in MapBackground.
    m_radBackground = {new QRadioButton(QStringLiteral("No background"), this),
                       new QRadioButton(QStringLiteral("Online tiles"), this),
                       new QRadioButton(QStringLiteral("MBTiles file"), this)};
    m_editTileUrl = new QLineEdit(this);
    m_editAttribution = new QLineEdit(this);
    m_editMbTiles = new QLineEdit(this);
    m_btnBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    m_radBackground[0]->setObjectName(QStringLiteral("backgroundNone"));
    m_radBackground[1]->setObjectName(QStringLiteral("backgroundOnline"));
    m_radBackground[2]->setObjectName(QStringLiteral("backgroundFile"));
    m_editTileUrl->setObjectName(QStringLiteral("tileUrl"));
    m_editAttribution->setObjectName(QStringLiteral("attribution"));
    m_editMbTiles->setObjectName(QStringLiteral("mbTilesFile"));
    m_btnBrowse->setObjectName(QStringLiteral("browseMbTiles"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_radBackground[0]);
    layout->addWidget(m_radBackground[1]);
    auto* online = new QFormLayout;
    online->setContentsMargins(24, 0, 0, 0);
    online->addRow(QStringLiteral("Tile address:"), m_editTileUrl);
    online->addRow(QStringLiteral("Attribution:"), m_editAttribution);
    layout->addLayout(online);
    auto* note = new QLabel(QStringLiteral("Tiles are fetched from this address only while "
                                           "\"Online tiles\" is chosen."),
                            this);
    note->setWordWrap(true);
    note->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(note);
    layout->addWidget(m_radBackground[2]);
    auto* file = new QHBoxLayout;
    file->setContentsMargins(24, 0, 0, 0);
    file->addWidget(m_editMbTiles, 1);
    file->addWidget(m_btnBrowse);
    layout->addLayout(file);
    layout->addStretch(1);

    // The default tile address shows whole; a longer one scrolls, and its
    // tip (as the file's) shows all of it.
    const int chrome = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12;
    m_editTileUrl->setMinimumWidth(fontMetrics().horizontalAdvance(DefaultTileUrl()) + chrome);
    for (QLineEdit* edit : {m_editTileUrl, m_editMbTiles})
        connect(edit, &QLineEdit::textChanged, edit, &QWidget::setToolTip);
    // A change of choice toggles two buttons, the one switched off and the one switched on, so
    // UpdateEnabled may run twice. That does no harm, because it works out every state afresh from
    // the buttons.
    for (QRadioButton* radio : m_radBackground)
        connect(radio, &QRadioButton::toggled, this, &CPropMap::UpdateEnabled);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CPropMap::OnBrowse);
    // No button is checked yet, so this disables all the fields until a choice is loaded.
    UpdateEnabled();
}

void CPropMap::UpdateEnabled()
{
    const bool bOnline = m_radBackground[1]->isChecked();
    const bool bFile = m_radBackground[2]->isChecked();
    m_editTileUrl->setEnabled(bOnline);
    m_editAttribution->setEnabled(bOnline);
    m_editMbTiles->setEnabled(bFile);
    m_btnBrowse->setEnabled(bFile);
}

void CPropMap::OnBrowse()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("MBTiles file"), m_editMbTiles->text(),
                                     QStringLiteral("MBTiles files (*.mbtiles);;All files (*)"));
    // A cancelled file dialog returns an empty path; the path already in the field is then kept.
    if (!path.isEmpty())
        m_editMbTiles->setText(path);
}

void CPropMap::DoDataExchange(CDataExchange* pDX)
{
    // The choice is exchanged first because both checks below depend on the value just saved in
    // m_nBackground.
    DDX_Radio(pDX, m_radBackground, m_nBackground);
    DDX_Text(pDX, m_editTileUrl, m_strTileUrl);
    // The address is tested only when online tiles are chosen, so an unfinished one does not block
    // OK for the other two choices. Testing Failed() first avoids a second message after an
    // earlier refusal.
    if (pDX->m_bSaveAndValidate && !pDX->Failed() && m_nBackground == kMapOnlineTiles &&
        !IsFetchableTileUrl(m_strTileUrl)) {
        UiServices().ShowMessage(QStringLiteral(
            "The tile address must be an http or https address with {z}, {x} and {y}, "
            "such as https://tile.openstreetmap.org/{z}/{x}/{y}.png."));
        pDX->Fail();
    }
    DDX_Text(pDX, m_editAttribution, m_strAttribution);
    DDX_Text(pDX, m_editMbTiles, m_strMbTilesPath);
    // A path of blanks counts as no file. The trimming serves this test only; the member keeps the
    // text as typed.
    if (pDX->m_bSaveAndValidate && !pDX->Failed() && m_nBackground == kMapMbTilesFile &&
        m_strMbTilesPath.trimmed().isEmpty()) {
        UiServices().ShowMessage(QStringLiteral("Choose the MBTiles file to draw the map on."));
        pDX->Fail();
    }
    if (!pDX->m_bSaveAndValidate) {
        // setText leaves the cursor at the end, which scrolls a long address
        // so that its scheme is hidden; its start is what tells it apart.
        m_editTileUrl->setCursorPosition(0);
        m_editAttribution->setCursorPosition(0);
        // Called directly because loading the choice that is already checked emits no toggled
        // signal.
        UpdateEnabled();
    }
}
