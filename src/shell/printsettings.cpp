/*
 * Converts margins between the stored millimetres and the unit the user sees, and turns margin
 * numbers into text and back with a "." decimal point whatever the user's locale. It also builds
 * header and footer items from the lines of an edit, sets the default fonts, and replaces the page
 * macros in header and footer texts.
 */
#include "printsettings.h"

#include <QLocale>

double TPrintMargins::unitSize(TPrintUnit unit)
{
    // Worked example: the default left margin of 20 mm reads as 20 / 25.4 ≈ 0.787 in Inches and as
    // 20 / 0.0254 ≈ 787.4 in ThousandthsOfInches.
    switch (unit) {
    case TPrintUnit::Millimetres: return 1.0;
    case TPrintUnit::Centimetres: return 10.0;
    case TPrintUnit::Inches: return 25.4;
    case TPrintUnit::ThousandthsOfInches: return 0.0254;
    }
    // Reached only for a value outside the four enumerators, which is then read as millimetres.
    return 1.0;
}

double TPrintMargins::value(int index) const
{
    // std::array::at throws std::out_of_range for an index outside Left to HFInternalMargin.
    return m_mm.at(index) / unitSize(unit);
}

void TPrintMargins::setValue(int index, double value)
{
    m_mm.at(index) = value * unitSize(unit);
}

QString TPrintMargins::format(double value)
{
    // 'g' drops trailing zeros, so 787.401574803150 shows as "787.40157480315".
    return QString::number(value, 'g', 15);
}

std::optional<double> TPrintMargins::parse(const QString &text)
{
    bool ok = false;
    // The C locale reads "." as the decimal point. Empty or whitespace-only text fails and gives
    // nullopt.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QList<THeaderFooterItem> THeaderFooter::itemsFromLines(const QStringList &lines,
                                                       const QList<QFont> &fonts, int alignment)
{
    QList<THeaderFooterItem> items;
    // When there are fewer fonts than lines, the extra lines get a default QFont.
    for (int i = 0; i < lines.size(); ++i)
        items.append({lines.at(i), i < fonts.size() ? fonts.at(i) : QFont(), alignment, i + 1});
    return items;
}

namespace {
QFont pixelFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}
} // namespace

TPrintSettings::TPrintSettings()
{
    header.defaultFont = pixelFont(QStringLiteral("Arial"), 13);
    footer.defaultFont = header.defaultFont;
    bodyFont = pixelFont(QStringLiteral("MS Shell Dlg 2"), 11);
}

QString ExpandPrintMacros(const QString &text, int page, int pageCount, const QString &title,
                          const QDateTime &now)
{
    // Text without "$" can hold no macro and is returned untouched.
    if (!text.contains(QLatin1Char('$')))
        return text;
    const QLocale locale;
    QString result = text;
    result.replace(QLatin1String("$PAGENUM$"), QString::number(page));
    result.replace(QLatin1String("$PAGECOUNT$"), QString::number(pageCount));
    result.replace(QLatin1String("$TIME$"), locale.toString(now.time(), QLocale::ShortFormat));
    result.replace(QLatin1String("$DATE$"), locale.toString(now.date(), QLocale::ShortFormat));
    // The title is put in last, so a macro written inside the title text stays as it is.
    result.replace(QLatin1String("$TITLE$"), title);
    return result;
}
