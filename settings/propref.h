#pragma once
// The "Reference points" page: the stored points by name, with Add, Edit and
// Delete. Every change goes to the store at once (Cancel on the sheet does not
// undo it) and asks the sibling pages to reload their view of the points.

#include "settings/propertypage.h"

class QListWidget;
class QPushButton;

class CPropRef : public CPropertyPage
{
    Q_OBJECT
public:
    CPropRef();

    bool OnInitDialog() override;

    void OnAddPoint();
    void OnEditPoint();
    void OnDeletePoint();

    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QListWidget* m_listPoints = nullptr;

private:
    // The selected row, -1 when none.
    int CurSel() const;
    // Adds the name at its sorted place unless the list already shows it.
    void AddName(const QString& name);
    // Removes the row and leaves the list without a selection.
    void RemoveRow(int nRow);
    void OnSelectionChanged();
};
