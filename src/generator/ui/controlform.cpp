/*
 * Saves a settings form's controls into a TControlNode tree and restores them from one. Controls
 * are picked by their keyword property and read or written according to their widget class; text
 * values pass through FoldAppPath when saved and ExpandAppPath when restored. BuildControlDocument
 * assembles DATAPACKET/TEMPLATE/METADATA from a TControlFormParts. RestoreFormFromXML descends
 * from a container through tab widgets, tab pages and group boxes down to RestoreGroupBox, which
 * looks up each keyword anywhere in the document. TFileListBox lists a folder's files by mask, and
 * TRadioButton groups itself with its siblings without a button group.
 */
#include "generator/ui/controlform.h"

#include "common/apppath.h"
#include "common/constants.h"

#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

QString ControlKeyword(const QObject *control)
{
    return control->property(kKeywordProperty).toString();
}

void SetControlKeyword(QObject *control, const QString &keyword)
{
    control->setProperty(kKeywordProperty, keyword);
}

QString BoolText(bool value)
{
    return QLatin1String(value ? kTrue : kFalse);
}

// The text is trimmed before comparing, so surrounding blanks do not matter; any other text,
// including an empty one, reads as false.
bool IsTrueText(const QString &text)
{
    return TrimText(text) == QLatin1String(kTrue);
}

// ---------------------------------------------------------------------------------------

TFileListBox::TFileListBox(QWidget *parent) : QListWidget(parent) {}

// Reloading clears the list, so any selection is lost.
void TFileListBox::setDirectory(const QString &folder)
{
    m_directory = folder;
    reload();
}

void TFileListBox::setMask(const QString &mask)
{
    m_mask = mask;
    reload();
}

QString TFileListBox::selectedName() const
{
    const QListWidgetItem *item = currentItem();
    return item ? item->text() : QString();
}

// An out-of-range index, including -1, clears the current row instead of failing.
void TFileListBox::setItemIndex(int index)
{
    setCurrentRow(index >= 0 && index < count() ? index : -1);
}

// The folder is reloaded with the current mask. A file the mask does not list ends up with no
// selection.
void TFileListBox::setFileName(const QString &path)
{
    const QFileInfo info(path);
    setDirectory(info.absolutePath());
    const QList<QListWidgetItem *> found = findItems(info.fileName(), Qt::MatchExactly);
    setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

// Lists files only, sorted by name. An empty directory string lists nothing rather than the
// working directory.
void TFileListBox::reload()
{
    clear();
    if (m_directory.isEmpty())
        return;
    const QDir dir(m_directory);
    addItems(dir.entryList({m_mask}, QDir::Files, QDir::Name));
}

// ---------------------------------------------------------------------------------------

TRadioButton::TRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    // Qt's own exclusivity among buttons of the same parent is turned off; the handler below
    // groups only TRadioButton siblings.
    setAutoExclusive(false);
    // Made before any other connection, so the siblings are off when the others hear of it.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        // Only reacts to being checked, so unchecking from code leaves the siblings alone.
        if (!checked || !parentWidget())
            return;
        for (auto *sibling :
             parentWidget()->findChildren<TRadioButton *>(Qt::FindDirectChildrenOnly))
            if (sibling != this)
                sibling->setChecked(false);
    });
}

// A click on a checked button changes nothing, and a click on an unchecked one checks it;
// setChecked(false) from code still unchecks.
void TRadioButton::nextCheckState()
{
    if (!isChecked())
        setChecked(true);
}

// ---------------------------------------------------------------------------------------

namespace {

// The child widgets of a container in creation order, without nested layouts' owners.
QList<QWidget *> childWidgets(const QWidget *container)
{
    return container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

// Unwraps any chain of proxies down to the source. Returns null when the source is not a
// QStandardItemModel, in which case callers do nothing.
QStandardItemModel *gridModel(const QTableView *grid)
{
    QAbstractItemModel *model = grid->model();
    while (auto proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    return qobject_cast<QStandardItemModel *>(model);
}

QString columnName(const QStandardItemModel *model, int column)
{
    return model->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
}

} // namespace

// Line edits and combo boxes are always written, even when empty. Check boxes and radio buttons
// are written only when checked, so an unchecked one leaves no node behind.
void SaveGroupBoxToXML(const QWidget *groupBox, TControlNode &parent)
{
    const QList<QWidget *> controls = childWidgets(groupBox);
    for (auto it = controls.crbegin(); it != controls.crend(); ++it) {
        const QWidget *control = *it;
        const QString keyword = ControlKeyword(control);
        // Its own enabled state: a disabled page or group box does not make it disabled.
        if (keyword.isEmpty() || !control->isEnabledTo(groupBox))
            continue;
        if (auto edit = qobject_cast<const QLineEdit *>(control)) {
            parent.addChild(keyword, FoldAppPath(edit->text()));
        } else if (auto files = qobject_cast<const TFileListBox *>(control)) {
            // A file list writes DIRECTORY and ITEM_INDEX (-1 with no selection) every time. With
            // a selection it also writes TEXT and the full path under the keyword; for example,
            // folder "/d" with "a.xdb" gives "/d/a.xdb", folded.
            parent.addChild(keyword + QLatin1String(".DIRECTORY"), FoldAppPath(files->directory()));
            const QString selected = files->selectedName();
            if (!selected.isEmpty()) {
                parent.addChild(keyword + QLatin1String(".TEXT"), selected);
                parent.addChild(keyword,
                                FoldAppPath(files->directory() + QLatin1Char('/') + selected));
            }
            parent.addChild(keyword + QLatin1String(".ITEM_INDEX"),
                            QString::number(files->itemIndex()));
        } else if (auto combo = qobject_cast<const QComboBox *>(control)) {
            parent.addChild(keyword, FoldAppPath(combo->currentText()));
        } else if (auto check = qobject_cast<const QCheckBox *>(control)) {
            if (check->isChecked())
                parent.addChild(keyword, BoolText(true));
        } else if (auto radio = qobject_cast<const QRadioButton *>(control)) {
            if (radio->isChecked())
                parent.addChild(keyword, BoolText(true));
        }
    }
}

// An empty grid writes nothing, not even its element. Hidden columns are skipped, and each cell's
// node is named by its column's UserRole header.
void SaveGridToXML(const QTableView *grid, TControlNode &parent)
{
    const QStandardItemModel *model = gridModel(grid);
    if (!model || model->rowCount() == 0)
        return;
    TControlNode &element = parent.addChild(ControlKeyword(grid));
    for (int row = 0; row < model->rowCount(); ++row) {
        TControlNode &rowNode = element.addChild(QStringLiteral("ROW"));
        for (int column = 0; column < model->columnCount(); ++column) {
            if (grid->isColumnHidden(column))
                continue;
            rowNode.addChild(columnName(model, column),
                             FoldAppPath(model->index(row, column).data().toString()));
        }
    }
}

// Only direct children that are tab widgets or group boxes are visited, last to first; other
// widgets at this level are not restored.
void RestoreFormFromXML(QWidget *container, const TControlNode &document)
{
    const QList<QWidget *> controls = childWidgets(container);
    for (auto it = controls.crbegin(); it != controls.crend(); ++it) {
        if (auto pages = qobject_cast<QTabWidget *>(*it))
            RestorePageControl(pages, document);
        else if (qobject_cast<QGroupBox *>(*it))
            RestoreGroupBox(*it, document);
    }
}

void RestorePageControl(QTabWidget *pages, const TControlNode &document)
{
    // Pages are restored from the last to the first, matching the reverse walk used elsewhere.
    for (int i = pages->count() - 1; i >= 0; --i)
        RestoreTabSheet(pages->widget(i), document);
}

void RestoreTabSheet(QWidget *sheet, const TControlNode &document)
{
    const QList<QWidget *> controls = childWidgets(sheet);
    for (auto it = controls.crbegin(); it != controls.crend(); ++it)
        if (qobject_cast<QGroupBox *>(*it))
            RestoreGroupBox(*it, document);
}

void RestoreGroupBox(QWidget *groupBox, const TControlNode &document)
{
    const QList<QWidget *> controls = childWidgets(groupBox);
    for (auto it = controls.crbegin(); it != controls.crend(); ++it) {
        QWidget *control = *it;
        const QString keyword = ControlKeyword(control);
        if (keyword.isEmpty())
            continue;
        // The first node with this keyword anywhere in the document is used. With no match, a
        // control keeps its current state; grids and index nodes are looked up separately.
        const TControlNode *match = document.findFirst(keyword);
        if (auto edit = qobject_cast<QLineEdit *>(control)) {
            if (match)
                edit->setText(ExpandAppPath(match->text));
        } else if (auto combo = qobject_cast<QComboBox *>(control)) {
            if (match)
                combo->setCurrentText(ExpandAppPath(match->text));
        } else if (auto grid = qobject_cast<QTableView *>(control)) {
            const QList<const TControlNode *> rows = document.findRows(keyword);
            if (!rows.isEmpty())
                RestoreGrid(grid, rows);
        } else if (auto files = qobject_cast<TFileListBox *>(control)) {
            if (match) {
                // The list changes only when the stored file exists, so a missing file leaves the
                // folder as it was.
                const QString path = PortablePath(ExpandAppPath(match->text));
                if (QFileInfo::exists(path))
                    files->setFileName(path);
            }
            // A hand-edited index that is no number is ignored rather than failing the form.
            if (const TControlNode *index = document.findFirst(keyword + QLatin1String(".ITEM_INDEX"))) {
                bool ok = false;
                // The index is applied after setFileName, so a stored index overrides the
                // selection that setFileName made; an out-of-range index clears it.
                const int value = TrimText(index->text).toInt(&ok);
                if (ok)
                    files->setItemIndex(value);
            }
        } else if (auto check = qobject_cast<QCheckBox *>(control)) {
            // A node whose text is not true unchecks the box.
            if (match)
                check->setChecked(IsTrueText(match->text));
        } else if (auto radio = qobject_cast<QRadioButton *>(control)) {
            // Checking a radio button runs its click handler, as a user's click would, also
            // while the button is disabled (click() would do nothing then).
            if (match) {
                if (IsTrueText(match->text)) {
                    radio->setChecked(true);
                    // setChecked also emits toggled, which unchecks TRadioButton siblings before
                    // clicked reaches its handlers.
                    emit radio->clicked(true);
                } else {
                    // Unchecking emits no clicked signal.
                    radio->setChecked(false);
                }
            }
        }
    }
}

// The row count becomes the number of stored rows. Cells are placed by position, from column 0
// upward and not by name; children beyond columnCount are dropped, and a cell a row does not
// provide keeps whatever item it already held.
void RestoreGrid(QTableView *grid, const QList<const TControlNode *> &rows)
{
    QStandardItemModel *model = gridModel(grid);
    if (!model)
        return;
    model->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        int column = 0;
        for (const TControlNode &cell : rows[row]->children) {
            if (column >= model->columnCount())
                break;
            model->setItem(row, column++, new QStandardItem(ExpandAppPath(cell.text)));
        }
    }
}

// SCENARIO is the first child of TEST_OPTIONS, and each list in parts is stored in its own order.
TControlNode BuildControlDocument(int scenario, const TControlFormParts &parts)
{
    TControlNode root(QStringLiteral("DATAPACKET"));
    TControlNode &metadata = root.addChild(QStringLiteral("TEMPLATE"))
                                 .addChild(QStringLiteral("METADATA"));
    TControlNode &testOptions = metadata.addChild(QStringLiteral("TEST_OPTIONS"));
    testOptions.addChild(QStringLiteral("SCENARIO"), QString::number(scenario));
    for (const QWidget *group : parts.testGroups)
        SaveGroupBoxToXML(group, testOptions);
    for (const QWidget *group : parts.metadataGroups)
        SaveGroupBoxToXML(group, metadata);
    for (const QTableView *grid : parts.grids)
        SaveGridToXML(grid, metadata);
    return root;
}
