/*
 * Shows a dialog with a prefix label and a fixed combo box, both filled in the constructor from
 * ObjectList::Load. The combo holds the loaded names and the label the list's label. OK copies the
 * combo's current text into SelectedTable and accepts. Cancel only rejects.
 */
#include "settabledialog.h"

#include "database/objectlist.h"
#include "database/ui/buttonrow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TformOptionsXDB::TformOptionsXDB(const QString &resourceText, const QString &defaultResource,
                                 const TDataseProvider &provider, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("formOptionsXDB"));
    setWindowTitle(QStringLiteral("Set table"));
    cxLaPrefix = new QLabel(this);
    cxLaPrefix->setObjectName(QStringLiteral("cxLaPrefix"));
    coboTables = new QComboBox(this);
    coboTables->setObjectName(QStringLiteral("coboTables"));
    coboTables->setEditable(false);
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("BuOk"));
    ok->setToolTip(QStringLiteral("Ok"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("BuCancel"));
    cancel->setToolTip(QStringLiteral("Cancel"));
    // With OK as the default button and Cancel not auto-default, pressing Enter always triggers
    // OK.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { BuOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(cxLaPrefix);
    // Stretch factor 1 gives the combo box the width the label leaves.
    row->addWidget(coboTables, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(ButtonRow(ok, cancel));
    resize(316, 79);

    // The main window stays live while the list loads: its user input waits.
    const TObjectList list = ObjectList::Load(resourceText, defaultResource, provider, [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    cxLaPrefix->setText(list.label);
    coboTables->addItems(list.names);
    // An empty list leaves no current item, so OK then stores an empty SelectedTable; otherwise
    // the first name is preselected.
    coboTables->setCurrentIndex(list.names.isEmpty() ? -1 : 0);
}

void TformOptionsXDB::BuOkClick()
{
    // The text is read when OK is clicked, not when the dialog was built.
    SelectedTable = coboTables->currentText();
    accept();
}
