#pragma once
// The "Reference points" page: the stored points by name, with Add, Edit and
// Delete. Every change goes to the store at once (Cancel on the sheet does not
// undo it) and is announced by refPointsChanged, so that the other pages
// reload their view of the points.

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

signals:
    // A point was stored, renamed or deleted.
    void refPointsChanged();

private:
    // The selected row, -1 when none.
    int CurSel() const;
    // Adds the name at its sorted place unless the list already shows it.
    void AddName(const QString& name);
    // AddName for each of `names`, sorted once.
    void AddNames(const QStringList& names);
    // Removes the row and leaves the list without a selection.
    void RemoveRow(int nRow);
    void OnSelectionChanged();
};
