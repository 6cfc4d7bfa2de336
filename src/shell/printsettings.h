#pragma once
// The print engine's page settings: margins in one of four units, the printing options and
// the header and footer, with the macros their texts may hold. No window needed.
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The unit the margins are shown and read in; the index of the page-setup unit list.
enum class TPrintUnit { Millimetres = 0, Centimetres = 1, Inches = 2, ThousandthsOfInches = 3 };

// The ten margins. They are kept in millimetres, so a change of unit keeps their physical
// size; value() and setValue() speak the current unit.
class TPrintMargins {
public:
    // In the order the page-setup dialog reads its edits.
    enum Index {
        Left, Right, Top, Bottom, Gutter, Header, Footer,
        LeftHFTextIndent, RightHFTextIndent, HFInternalMargin, Count
    };

    TPrintUnit unit = TPrintUnit::Millimetres;
    bool mirrorMargins = false;

    double value(int index) const;
    void setValue(int index, double value);
    double millimetres(int index) const { return m_mm.at(index); }
    void setMillimetres(int index, double mm) { m_mm.at(index) = mm; }

    // Millimetres in one unit.
    static double unitSize(TPrintUnit unit);
    // The plain number text a margin edit shows: up to 15 significant digits, a decimal
    // point whatever the locale.
    static QString format(double value);
    // The number a margin edit holds, or nothing.
    static std::optional<double> parse(const QString &text);

private:
    std::array<double, Count> m_mm{20, 15, 25, 25, 0, 15, 15, 2, 2, 0.5};
};

// One text of a header or footer line. Alignment: 0 left, 1 right, 2 centre.
struct THeaderFooterItem {
    QString text;
    QFont font;
    int alignment = 0;
    int lineNumber = 1; // 1-based

    bool operator==(const THeaderFooterItem &) const = default;
};

struct THeaderFooter {
    // The frame: a line under the header (above the footer), a box, a shadow.
    bool frameLine = false;
    bool frameBox = false;
    bool frameShadow = false;
    QColor lineColor = Qt::black;
    QColor shadowColor = Qt::gray;
    // Left and right items change places on even pages.
    bool mirrorPosition = false;
    QFont defaultFont;
    QList<THeaderFooterItem> items;

    // The item of each line of an edit: alignment given, line i + 1; empty lines count.
    static QList<THeaderFooterItem> itemsFromLines(const QStringList &lines,
                                                   const QList<QFont> &fonts, int alignment);
};

struct TPrintSettings {
    TPrintSettings();

    TPrintMargins margins;
    bool lineNumbers = false;
    bool lineNumbersInMargin = false;
    bool syntaxPrint = true;
    bool useColors = true;
    bool wrapLines = false;
    THeaderFooter header;
    THeaderFooter footer;
    // The text font of a print without syntax colouring, and its tab width.
    QFont bodyFont;
    int tabWidth = 8;
};

// The header/footer text with "$PAGENUM$", "$PAGECOUNT$", "$TIME$", "$DATE$" and "$TITLE$"
// replaced; the date and time in the locale's short formats.
QString ExpandPrintMacros(const QString &text, int page, int pageCount, const QString &title,
                          const QDateTime &now);
