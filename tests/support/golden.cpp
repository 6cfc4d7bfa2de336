/*
 * Compares a result with its golden file byte for byte; a file that cannot be opened never
 * matches, even for an empty result.
 */
#include "support/golden.h"

#include <QFile>
#include <QSaveFile>

#include <gtest/gtest.h>

void ExpectGolden(const QByteArray &got, const QString &path)
{
    QFile file(path);
    const bool exists = file.open(QIODevice::ReadOnly);
    const QByteArray expected = exists ? file.readAll() : QByteArray();
    file.close();
    if (exists && got == expected)
        return;
    if (qEnvironmentVariableIsSet("ORLENTA_UPDATE_GOLDEN")) {
        QSaveFile out(path);
        // QSaveFile replaces the file only on commit, after the whole result was written, so a
        // failed write leaves the old golden file in place.
        if (out.open(QIODevice::WriteOnly) && out.write(got) == got.size() && out.commit())
            ADD_FAILURE() << "golden file updated, check it and run again without "
                             "ORLENTA_UPDATE_GOLDEN: " << path.toStdString();
        else
            ADD_FAILURE() << "golden file not written: " << path.toStdString() << ": "
                          << out.errorString().toStdString();
        return;
    }
    // ASSERT_TRUE in a void function only returns from it, so the comparison is skipped when there
    // is no file.
    ASSERT_TRUE(exists) << "no golden file " << path.toStdString();
    EXPECT_EQ(got.toStdString(), expected.toStdString()) << path.toStdString();
}
