/*
 * Builds a dialog listing thirteen highlighter names in a group box. OK copies the list's current
 * row into HighlighterIndex and accepts; Cancel rejects and leaves the field as it was, so the
 * field is meaningful only after an accepted exec.
 */
#include "highlighterdialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TformHighlighter::TformHighlighter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formHighlighter"));
    setWindowTitle(QStringLiteral("Highlighter"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *group = new QGroupBox(QStringLiteral("Highlighter"), this);
    ListBoxHighlighter = new QListWidget(group);
    ListBoxHighlighter->setObjectName(QStringLiteral("ListBoxHighlighter"));
    ListBoxHighlighter->addItems({"C++", "HTML", "Pascal", "Java", "Java Script", "PHP", "Vbs",
                                  "XML", "AWK", "Perl", "Python", "SQL", "ML"});
    // Row -1 clears the starting selection, so pressing OK without picking anything stores -1
    // rather than 0.
    ListBoxHighlighter->setCurrentRow(-1);
    (new QVBoxLayout(group))->addWidget(ListBoxHighlighter);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // The stored value is a position in the addItems list above, so reordering those names
        // changes which highlighter each index means.
        HighlighterIndex = ListBoxHighlighter->currentRow();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}
