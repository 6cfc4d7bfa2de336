// File filters handed to Qt's file dialogs.
#include "common/constants.h"
#include "common/filefilter.h"

#include <gtest/gtest.h>

TEST(QtFileFilter, TurnsDescriptionPatternPairsIntoQtFilters)
{
    const std::pair<QString, QString> cases[] = {
        {kFilterOrlentaFiles, "Orlenta files (*.xml *.xsl);;All files (*)"},
        {kFilterProjectFiles, "Orlenta project files (*.oprj)"},
        {"XSL|*.xsl; *.xslt|", "XSL (*.xsl *.xslt)"},
        {"Text files (*.txt)", "Text files (*.txt)"}, // a description alone stays as written
        {"", ""},
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(QtFileFilter(given), expected) << given.toStdString();
}
