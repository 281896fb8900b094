/*
 * Shows pages behind a tab bar and lets go of the one in front only when it agrees. Tab clicks and
 * shortcuts move the bar, whose signal leads through OnTabChanged to SetActivePage; that asks the
 * current page's OnKillActive and then calls Activate for the new one. m_nActive, not the bar,
 * records which page is in front. Activate and OnTabChanged block the bar's signals while they
 * move it, so that their own moves do not start another change.
 */
#include "settings/propertysheet.h"

#include "settings/propertypage.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertySheet::CPropertySheet(const QString& strCaption, QWidget* pParent, int nSelectPage)
    : QDialog(pParent), m_nSelectPage(nSelectPage)
{
    setWindowTitle(strCaption);
    m_pTabs = new QTabWidget(this);
    m_pButtons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs, 1);
    layout->addWidget(m_pButtons);

    connect(m_pButtons, &QDialogButtonBox::accepted, this, &CPropertySheet::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &CPropertySheet::reject);
    connect(m_pButtons, &QDialogButtonBox::helpRequested, this, &CPropertySheet::OnHelp);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &CPropertySheet::OnHelp);
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CPropertySheet::OnTabChanged);

    // Ctrl+Tab and Ctrl+Shift+Tab change the page wherever the focus is, as
    // in the desktop's other tabbed dialogs; the page in front may refuse.
    const auto step = [this](int delta) {
        const int count = m_pTabs->count();
        // Adding count keeps the left side of % from going negative: from page 0 of 3, a step back
        // gives (0 - 1 + 3) % 3 = 2.
        if (count > 1)
            m_pTabs->setCurrentIndex((m_pTabs->currentIndex() + delta + count) % count);
    };
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}) {
        auto* next = new QShortcut(keys, this);
        connect(next, &QShortcut::activated, this, [step] { step(1); });
    }
    // Shift+Tab can arrive as Key_Backtab, so both forms are bound.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageUp)}) {
        auto* previous = new QShortcut(keys, this);
        connect(previous, &QShortcut::activated, this, [step] { step(-1); });
    }
}

void CPropertySheet::PutButtonsLastInTabOrder()
{
    // The pages' controls are made after the buttons, so Tab would reach OK,
    // Cancel and Help before them; the buttons go to the end of the chain.
    const QList<QAbstractButton*> buttons = m_pButtons->buttons();
    QWidget* last = nullptr;
    // The focus chain is a ring, so the walk ends on coming back to the sheet.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (!m_pButtons->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            last = w;
    if (!last)
        return;
    for (QDialogButtonBox::StandardButton which :
         {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Help}) {
        QPushButton* button = m_pButtons->button(which);
        if (!button)
            continue;
        setTabOrder(last, button);
        last = button;
    }
}

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    pPage->m_pSheet = this;
    // The first tab added becomes current and would signal a change; blocking that keeps a page
    // from being set up before SetUp runs.
    const QSignalBlocker blocker(m_pTabs);
    m_pTabs->addTab(pPage, pPage->Caption());
    m_pages.append(pPage);
}

CPropertyPage* CPropertySheet::GetPage(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_pages.size() ? m_pages[nIndex] : nullptr;
}

void CPropertySheet::PageDestroyed()
{
    // Signals stay blocked from here on, so tabs vanishing with their pages cannot reach
    // OnTabChanged. With m_nActive at -1, GetActivePage returns null.
    m_pTabs->blockSignals(true);
    for (CPropertyPage* page : m_pages)
        page->m_pSheet = nullptr;
    m_pages.clear();
    m_nActive = -1;
}

bool CPropertySheet::OnInitDialog()
{
    return true;
}

void CPropertySheet::OnHelp() {}

void CPropertySheet::SetUp()
{
    if (m_bSetUp)
        return;
    // Set first, so a nested call returns at once. A second DoModal or Create also skips the setup
    // and does not load the page in front again.
    m_bSetUp = true;
    OnInitDialog();
    PutButtonsLastInTabOrder();
    const int start = (m_nSelectPage >= 0 && m_nSelectPage < m_pages.size()) ? m_nSelectPage : 0;
    if (!m_pages.isEmpty())
        Activate(start);
}

int CPropertySheet::DoModal()
{
    SetUp();
    return exec();
}

void CPropertySheet::Create()
{
    SetUp();
    show();
}

void CPropertySheet::Activate(int nIndex)
{
    {
        const QSignalBlocker blocker(m_pTabs);
        m_pTabs->setCurrentIndex(nIndex);
    }
    // Recorded before the page is called, so GetActivePage already returns the new page inside its
    // OnInitDialog or OnSetActive.
    m_nActive = nIndex;
    CPropertyPage* page = m_pages[nIndex];
    if (!page->m_bInitialised) {
        page->m_bInitialised = true;
        page->OnInitDialog();
    } else {
        page->OnSetActive();
    }
}

bool CPropertySheet::SetActivePage(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_pages.size())
        return false;
    // Asking for the page already in front succeeds without saving or validating it.
    if (nIndex == m_nActive)
        return true;
    if (CPropertyPage* current = GetActivePage(); current && !current->OnKillActive())
        return false;
    Activate(nIndex);
    return true;
}

void CPropertySheet::OnTabChanged(int nIndex)
{
    // The tab bar has already moved; put it back while the page in front is
    // asked to let go, so a refusal shows on the page that refused.
    {
        const QSignalBlocker blocker(m_pTabs);
        m_pTabs->setCurrentIndex(m_nActive);
    }
    // The result can be ignored: after a refusal the bar already stands on the old page, and on
    // success Activate moves it.
    SetActivePage(nIndex);
}

void CPropertySheet::accept()
{
    // Only the page in front needs asking, since SetActivePage had the others save when they were
    // left; a sheet without pages simply closes.
    if (CPropertyPage* current = GetActivePage(); current && !current->OnKillActive())
        return;
    QDialog::accept();
}
