#pragma once
// A modal dialog of tabbed pages with OK, Cancel and Help. A page is set up
// the first time it comes to the front; leaving a page, by another tab or by
// OK, first saves and validates it, and a failed validation keeps it in
// front. Cancel validates nothing.

#include <QDialog>
#include <QList>

class CPropertyPage;
class QDialogButtonBox;
class QTabWidget;

class CPropertySheet : public QDialog
{
    Q_OBJECT
public:
    // `nSelectPage` is the page in front when the sheet is shown.
    CPropertySheet(const QString& strCaption, QWidget* pParent = nullptr, int nSelectPage = 0);

    // Appends a page (not owned; it must outlive the sheet's run) as the next tab.
    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int nIndex) const;
    // The index of the page in front, -1 before the sheet is set up.
    int GetActiveIndex() const { return m_nActive; }
    CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
    // Brings the page to the front after the page in front has been left
    // successfully; false (and no change) when it refused.
    bool SetActivePage(int nIndex);

    // Sets the sheet up and runs it modally: QDialog::Accepted after OK,
    // QDialog::Rejected after Cancel.
    int DoModal();
    // Sets the sheet up and shows it without waiting; the result is then in
    // result() once it is closed.
    void Create();

    // OK: the page in front is left first; when it refuses the sheet stays.
    void accept() override;

protected:
    // Runs once, before the first page is set up.
    virtual bool OnInitDialog();
    // Help was asked for (the Help button or F1).
    virtual void OnHelp();

    QTabWidget* m_pTabs = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;

private:
    void PutButtonsLastInTabOrder();
    friend class CPropertyPage;
    // Pages are often members of the sheet and go before it: from the first
    // one gone the sheet no longer runs any page.
    void PageDestroyed();
    void SetUp();
    void OnTabChanged(int nIndex);
    void Activate(int nIndex);

    QList<CPropertyPage*> m_pages;
    int m_nSelectPage = 0;
    int m_nActive = -1;
    bool m_bSetUp = false;
};
