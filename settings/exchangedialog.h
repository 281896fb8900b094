#pragma once
// A modal dialog with a data exchange routine: loaded when it is set up,
// saved and validated by OK, which a failed validation refuses (the dialog
// stays open with the focus on the failing field).

#include <QDialog>

class CDataExchange;

class CExchangeDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

    // See CPropertyPage::UpdateData.
    bool UpdateData(bool bSaveAndValidate);
    // Sets the dialog up and runs it: QDialog::Accepted after OK,
    // QDialog::Rejected after Cancel.
    int DoModal();
    // OK: saves and validates first.
    void accept() override;

protected:
    // Runs before the dialog is shown: loads the controls.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
};
