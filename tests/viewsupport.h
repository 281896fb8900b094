#pragma once
// What the tests of the list view share: a view shown on a document, and
// reading its rows as a user sees them.

#include "document/wayfolddoc.h"
#include "list/wayfoldview.h"

#include <QStringList>
#include <QTest>

#include <memory>

// A list view on `doc`, shown and filled as after an open.
struct ShownView
{
    explicit ShownView(CWayfoldDoc& doc) : view(std::make_unique<CWayfoldView>(&doc))
    {
        view->resize(700, 300);
        view->show();
        view->OnInitialUpdate();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    std::unique_ptr<CWayfoldView> view;
};

// The texts of one column, top row first.
inline QStringList ColumnTexts(const CWayfoldView& view, int column)
{
    QStringList texts;
    for (int r = 0; r < view.GetItemCount(); ++r)
        texts << view.GetItemText(r, column);
    return texts;
}

// The shown row whose waypoint has that name, or -1.
inline int RowOf(const CWayfoldView& view, const QString& name)
{
    return int(ColumnTexts(view, 0).indexOf(name));
}

// The middle of a row's cell in `column`, in viewport coordinates.
inline QPoint RowPoint(const CWayfoldView& view, int row, int column = 1)
{
    return view.visualRect(view.model()->index(row, column)).center();
}
