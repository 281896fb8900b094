/*
 * Lists the stored points by name and turns Add, Edit and Delete into calls on the store. Each
 * handler changes the store first, then the list, and emits refPointsChanged last; a cancelled
 * dialog or a failed store call returns before the list is touched. The rows are the page's only
 * copy of the names, and a row's text is the key passed to the store. AddName and AddNames fit new
 * names in among the rows already there, so the list must stay sorted.
 */
#include "settings/propref.h"

#include "common/refpointstore.h"
#include "common/uiservices.h"
#include "settings/dataexchange.h"
#include "settings/refpointdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

CPropRef::CPropRef() : CPropertyPage(QStringLiteral("Reference points"))
{
    m_listPoints = new QListWidget(this);
    m_listPoints->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row is one line of text: the list need not measure each of
    // what may be a hundred thousand.
    m_listPoints->setUniformItemSizes(true);
    m_btnAdd = new QPushButton(QStringLiteral("Add"), this);
    m_btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    m_btnEdit = new QPushButton(QStringLiteral("Edit"), this);
    m_listPoints->setObjectName(QStringLiteral("refPointList"));
    m_btnAdd->setObjectName(QStringLiteral("addRefPoint"));
    m_btnDelete->setObjectName(QStringLiteral("deleteRefPoint"));
    m_btnEdit->setObjectName(QStringLiteral("editRefPoint"));
    m_btnDelete->setEnabled(false);
    m_btnEdit->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnAdd);
    buttons->addWidget(m_btnDelete);
    buttons->addWidget(m_btnEdit);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Available reference points"), this));
    layout->addWidget(m_listPoints, 1);
    layout->addLayout(buttons);

    connect(m_btnAdd, &QPushButton::clicked, this, &CPropRef::OnAddPoint);
    connect(m_btnDelete, &QPushButton::clicked, this, &CPropRef::OnDeletePoint);
    connect(m_btnEdit, &QPushButton::clicked, this, &CPropRef::OnEditPoint);
    connect(m_listPoints, &QListWidget::itemSelectionChanged, this, &CPropRef::OnSelectionChanged);
}

bool CPropRef::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    AddNames(EnumRefPoints());
    return true;
}

int CPropRef::CurSel() const
{
    // Asks for the selection rather than the current row, since a list can have a current row that
    // is not selected. Single selection mode means the first entry is the only one.
    const QList<QListWidgetItem*> selected = m_listPoints->selectedItems();
    return selected.isEmpty() ? -1 : m_listPoints->row(selected.front());
}

void CPropRef::AddName(const QString& name)
{
    QStringList items;
    for (int i = 0; i < m_listPoints->count(); ++i)
        items << m_listPoints->item(i)->text();
    // Adding a point under a name already listed updates that point, so it must not get a second
    // row. Case counts: "Home" and "home" are two names.
    if (items.contains(name, Qt::CaseSensitive))
        return;
    const QSignalBlocker blocker(m_listPoints);
    m_listPoints->insertItem(SortedPosition(items, name), name);
}

void CPropRef::AddNames(const QStringList& names)
{
    QStringList items;
    // The set keeps each lookup cheap when the list is long, and as accepted names go into it,
    // repeats within `names` are dropped too. With rows A and C, the names B, C, B add a single B.
    QSet<QString> present;
    for (int i = 0; i < m_listPoints->count(); ++i) {
        items << m_listPoints->item(i)->text();
        present.insert(items.back());
    }
    QStringList added;
    for (const QString& name : names) {
        if (!present.contains(name)) {
            present.insert(name);
            added << name;
        }
    }
    // Read before clear(), which would lose it; it is handed to the merge and used afterwards to
    // restore the current row.
    int current = m_listPoints->currentRow();
    const QStringList merged = MergeSorted(items, added, current);
    const QSignalBlocker blocker(m_listPoints);
    m_listPoints->clear();
    m_listPoints->addItems(merged);
    if (current >= 0)
        m_listPoints->setCurrentRow(current);
}

void CPropRef::RemoveRow(int nRow)
{
    const QSignalBlocker blocker(m_listPoints);
    // takeItem gives up the list's ownership of the item, so it has to be deleted here.
    delete m_listPoints->takeItem(nRow);
    // Taking a row out can make a neighbour current. Clearing both selection and current item
    // ensures that a second click on Delete cannot hit a point the user did not pick.
    m_listPoints->clearSelection();
    m_listPoints->setCurrentItem(nullptr, QItemSelectionModel::Clear);
}

// The buttons follow the user's selection only; rows added or removed by the
// page itself leave them as they are.
void CPropRef::OnSelectionChanged()
{
    const bool selected = CurSel() >= 0;
    m_btnEdit->setEnabled(selected);
    m_btnDelete->setEnabled(selected);
}

void CPropRef::OnAddPoint()
{
    CRefPointDlg dlg(this);
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    if (!WriteRefPoint(dlg.m_strPointName, dlg.m_dPointLat, dlg.m_dPointLon))
        return;
    AddName(dlg.m_strPointName);
    emit refPointsChanged();
}

void CPropRef::OnDeletePoint()
{
    const int sel = CurSel();
    // Reachable by a click: RemoveRow blocks the list's signals, so Edit and Delete stay enabled
    // after a deletion although nothing is selected.
    if (sel < 0)
        return;
    // Copied now, because the store call needs the name and RemoveRow frees the item.
    const QString name = m_listPoints->item(sel)->text();
    if (!UiServices().AskYesNo(QStringLiteral("Delete this item?")))
        return;
    if (!DeleteRefPoint(name))
        return;
    RemoveRow(sel);
    emit refPointsChanged();
}

void CPropRef::OnEditPoint()
{
    CRefPointDlg dlg(this);
    const int sel = CurSel();
    if (sel < 0)
        return;
    const QString oldName = m_listPoints->item(sel)->text();
    dlg.m_strPointName = oldName;
    ReadRefPoint(oldName, dlg.m_dPointLat, dlg.m_dPointLon);
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    const QString& newName = dlg.m_strPointName;
    if (newName != oldName) {
        switch (RenameRefPoint(oldName, newName, dlg.m_dPointLat, dlg.m_dPointLon)) {
        case RefPointRename::Failed:
            return;
        case RefPointRename::Renamed:
            // The old row goes and AddName below inserts the new name at its own sorted place:
            // "Alpha" renamed to "Zulu" moves down instead of keeping its row.
            RemoveRow(sel);
            break;
        case RefPointRename::OldMissing:
            break;
        }
        AddName(newName);
    } else if (!WriteRefPoint(oldName, dlg.m_dPointLat, dlg.m_dPointLon)) {
        return;
    }
    // Sent even when only the coordinates changed, because the home page shows them.
    emit refPointsChanged();
}
