#pragma once
// The closing buttons of the database area's dialogs, to the right.
#include <QHBoxLayout>
#include <QPushButton>

inline QHBoxLayout *ButtonRow(QPushButton *ok, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
