#pragma once
// The base URL given to a transformation's output before the browser shows it, so that its
// relative links and images resolve against the style sheet's folder.
#include <QString>

// The output with a <base href="..."> naming the file URL of the style sheet's folder:
// - text holding "<head" (any case): the base goes right after the first ">" that follows;
// - else text holding "<html": "<head>" + base + "</head>" goes right after the text's first
//   ">", whatever tag it closes;
// - else, when the sheet's text parses and its first xsl:output's method holds "html", that
//   head block goes at the very start.
// Otherwise, or when no ">" is found, the output is returned unchanged.
QString InjectBaseHref(const QString &output, const QString &styleSheetPath,
                       const QString &styleSheetText);
