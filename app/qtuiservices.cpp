#include "app/qtuiservices.h"

#include "app/helpwindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {
const QString kCaption = QStringLiteral("Wayfold");
}

// A modal dialog goes before the active window, so that a box raised meanwhile sits on it and not
// on the window it blocks. Null when neither exists.
QWidget* DialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void FitMessageWidth(QMessageBox& box)
{
    // The box wraps its text at blanks and keeps itself narrow; a message
    // naming a long path has nowhere to wrap and would be cut. The text gets
    // the width of its longest line, as far as the screen allows.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    int widest = 0;
    for (const QString& line : label->text().split(u'\n'))
        widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() - 120 : widest;
    label->setMinimumWidth(qMax(0, qMin(widest + 2, room)));
}

void CQtUiServices::ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kCaption, text, QMessageBox::Ok, DialogParent());
    box.setTextFormat(Qt::PlainText);
    FitMessageWidth(box);
    box.exec();
}

bool CQtUiServices::AskYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                    DialogParent());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void CQtUiServices::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtUiServices::EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void CQtUiServices::StartHelp(const QString& commandLine)
{
    StartHelpViewer(commandLine);
}

void CQtUiServices::OpenExternalUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
}

QString CQtUiServices::GetSaveFileName(const QString& title, const QString& folder,
                                       const QStringList& filters, const QString& defaultSuffix,
                                       int* selectedFilter)
{
    // A folder that does not exist would be offered as the file's name
    // ("Documents", so that Enter writes ~/Documents.psp): start at home,
    // with no name, instead.
    const QString start = QFileInfo(folder).isDir() ? folder : QDir::homePath();
    QFileDialog dialog(DialogParent(), title, start);
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(defaultSuffix);
    // Asking before an existing file is replaced is the dialog's default;
    // say so, since the export relies on it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    FitFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = int(filters.indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles().constFirst();
}

void FitFileDialog(QFileDialog& dialog)
{
    QSize size(kFileDialogWidth, kFileDialogHeight);
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree || !tree->model())
        return;
    // The files come from a thread of their own, a few at a time: the
    // columns are fitted once each batch has been shown.
    auto* fit = new QTimer(tree);
    fit->setSingleShot(true);
    fit->setInterval(0);
    QObject::connect(fit, &QTimer::timeout, tree, [tree] {
        QHeaderView* header = tree->header();
        for (int c = 1; c < header->count(); ++c)
            tree->resizeColumnToContents(c);
        int others = 0;
        for (int c = 1; c < header->count(); ++c)
            others += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
        header->resizeSection(0,
                              std::max(header->sectionSize(0), tree->viewport()->width() - others));
    });
    const auto start = [fit] { fit->start(); };
    QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, fit, start);
    QObject::connect(tree->model(), &QAbstractItemModel::layoutChanged, fit, start);
    QObject::connect(tree->model(), &QAbstractItemModel::modelReset, fit, start);
    fit->start();
}
