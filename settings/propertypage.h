#pragma once
// A page of a CPropertySheet: a widget with a data exchange routine that the
// sheet runs towards the controls whenever the page comes to the front and
// towards the members whenever it is left or the sheet is closed with OK.

#include <QString>
#include <QWidget>

class CDataExchange;
class CPropertySheet;

class CPropertyPage : public QWidget
{
    Q_OBJECT
public:
    explicit CPropertyPage(const QString& strCaption, QWidget* pParent = nullptr);
    ~CPropertyPage() override;

    // The tab's text.
    QString Caption() const { return m_strCaption; }

    // Runs DoDataExchange in the given direction; false when saving failed
    // (the failing routine has shown its message and focused its control).
    bool UpdateData(bool bSaveAndValidate);

    // The first time the page comes to the front: loads the controls.
    virtual bool OnInitDialog();
    // Every later time it comes to the front: loads the controls again.
    virtual bool OnSetActive();
    // The page is about to be left, or OK was pressed while it is in front:
    // saves and validates; false keeps the page in front.
    virtual bool OnKillActive();
    // True once OnInitDialog has run.
    bool IsInitialised() const { return m_bInitialised; }

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

private:
    friend class CPropertySheet;
    QString m_strCaption;
    CPropertySheet* m_pSheet = nullptr;
    bool m_bInitialised = false;
};
