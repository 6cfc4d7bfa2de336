// The base URL put into a transformation's output before the browser shows it.
#include "debugger/basehref.h"

#include <gtest/gtest.h>

namespace {

TEST(InjectBaseHref, ItsThreeCasesAndTheFallThrough)
{
    // The base is the sheet's folder as a file URL: the file name is dropped, the space becomes
    // %20 and the quote %22.
    const QString sheet = "/home/u/my sheets/a\"b/t.xsl";
    const QString base = "<base href=\"file:///home/u/my%20sheets/a%22b/\">";
    const QString htmlSheet =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='HTML'/></xsl:stylesheet>";
    const QString textSheet =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='text'/></xsl:stylesheet>";
    struct Case { const char *name; QString output, sheetText, expected; };
    // An existing head gets the base right after its opening tag; without a head, a head holding
    // the base goes after the output's first > or, for an HTML-method sheet, in front; a head with
    // no end, a text-method sheet or a sheet that does not parse leave the output as it was.
    const Case cases[] = {
        {"head", "<HTML><HEAD lang='x'><title/></HEAD>", "",
         "<HTML><HEAD lang='x'>" + base + "<title/></HEAD>"},
        {"head without its end", "<html><head", "", "<html><head"},
        {"html: after the first tag end", "<!-- c --><html><p/></html>", "",
         "<!-- c -->" "<head>" + base + "</head><html><p/></html>"},
        {"html method", "<p>x</p>", htmlSheet, "<head>" + base + "</head><p>x</p>"},
        {"text method", "a < b", textSheet, "a < b"},
        {"sheet that does not parse", "<p>x</p>", "<xsl:stylesheet", "<p>x</p>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InjectBaseHref(c.output, sheet, c.sheetText), c.expected) << c.name;
}

} // namespace
