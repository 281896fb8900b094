/*
 * Shows two independent sets of radio buttons and exchanges each as the index of its chosen
 * button. Leaving the page saves both indexes to the members. Only the notation then goes on to a
 * global, g_nCoord; the unit system waits in m_nMetrics for the sheet to collect it.
 */
#include "settings/propmetrics.h"

#include "common/settingsstore.h"
#include "settings/dataexchange.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A labelled group of radio buttons, indented under its label; each button
// is named by its entry of `names`.
QList<QRadioButton*> AddGroup(QWidget* page, QVBoxLayout* layout, const QString& label,
                              const QStringList& texts, const QStringList& names)
{
    layout->addWidget(new QLabel(label, page));
    // Radio buttons under one parent exclude each other by default. Without a group for each set,
    // choosing "Nautical" would clear the chosen coordinate notation.
    auto* group = new QButtonGroup(page);
    QList<QRadioButton*> buttons;
    for (const QString& text : texts) {
        auto* button = new QRadioButton(text, page);
        // The size before appending is this button's index, so three texts get the ids 0, 1 and 2.
        // The append must stay last in the loop.
        button->setObjectName(names.value(buttons.size()));
        group->addButton(button, int(buttons.size()));
        auto* row = new QHBoxLayout;
        row->addSpacing(page->fontMetrics().horizontalAdvance(u'0') * 2);
        row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
        buttons << button;
    }
    return buttons;
}

} // namespace

CPropMetrics::CPropMetrics() : CPropertyPage(QStringLiteral("Units"))
{
    auto* layout = new QVBoxLayout(this);
    m_rbCoord = AddGroup(this, layout, QStringLiteral("Coordinates"),
                         {QStringLiteral("DD.DDDD"), QStringLiteral("DD MM.MMM")},
                         {QStringLiteral("coordDegrees"), QStringLiteral("coordMinutes")});
    layout->addSpacing(fontMetrics().height());
    m_rbMetrics =
        AddGroup(this, layout, QStringLiteral("Metrics"),
                 {QStringLiteral("Metric"), QStringLiteral("Statute"), QStringLiteral("Nautical")},
                 {QStringLiteral("unitsMetric"), QStringLiteral("unitsStatute"),
                  QStringLiteral("unitsNautical")});
    layout->addStretch(1);
}

void CPropMetrics::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, m_rbCoord, m_nCoord);
    DDX_Radio(pDX, m_rbMetrics, m_nMetrics);
}

bool CPropMetrics::OnKillActive()
{
    // Brings m_nCoord up to date with the buttons before it is copied to the global.
    UpdateData(true);
    // No button chosen (a stored notation the page does not know): the
    // notation in use stays.
    if (m_nCoord >= 0)
        g_nCoord = m_nCoord;
    return CPropertyPage::OnKillActive();
}
