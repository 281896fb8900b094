/*
 * Runs DoDataExchange in either direction: DoModal loads the controls through OnInitDialog before
 * exec, and accept closes the dialog only when saving succeeds.
 */
#include "settings/exchangedialog.h"

#include "settings/dataexchange.h"

bool CExchangeDialog::UpdateData(bool bSaveAndValidate)
{
    CDataExchange dx(bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

int CExchangeDialog::DoModal()
{
    OnInitDialog();
    return exec();
}

void CExchangeDialog::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

bool CExchangeDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CExchangeDialog::DoDataExchange(CDataExchange*) {}
