#pragma once
// Compares two byte strings exactly; on a difference says where it starts instead of
// printing both in full.
#include <QByteArray>
#include <gtest/gtest.h>

inline ::testing::AssertionResult SameBytes(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size() << " were expected; first "
           << "difference at offset " << at << ": " << actual.mid(at, 16).toHex(' ').toStdString()
           << " instead of " << expected.mid(at, 16).toHex(' ').toStdString();
}
