#pragma once
// The Page Setup dialog: margins in a chosen unit, the printing options, and the header and
// footer with their lines, fonts, frames and colours. LoadFrom fills it from the print
// settings; ApplyTo writes it back. OK is refused while a margin edit holds no number.
#include "shell/printsettings.h"

#include <QDialog>
#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolBar;

// A colour field with a dotted frame.
class TColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit TColorSwatch(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::black;
};

class TformPageSetupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TformPageSetupDlg(QWidget *parent = nullptr);
    ~TformPageSetupDlg() override;

    void LoadFrom(const TPrintSettings &settings);
    void ApplyTo(TPrintSettings &settings);

    // Reads the ten edits into the margins in the list's unit. The first edit holding no
    // number stops the reading with "Invalid number!" and takes the focus; the margins
    // before it are read. Mirror margins is read in any case. False on an invalid edit.
    bool ReadMargins(TPrintMargins &margins);
    void ShowMargins(const TPrintMargins &margins);

    QTabWidget *PageControl;
    QWidget *Margins;
    QWidget *HeaderFooter;
    // In the order ReadMargins reads them (TPrintMargins::Index).
    std::array<QLineEdit *, TPrintMargins::Count> marginEdits{};
    QComboBox *CBUnits;
    QCheckBox *CBMirrorMargins, *CBLineNumbers, *CBLineNumbersInMargin, *CBHighlight, *CBColors,
        *CBWrap;
    QTextEdit *REHeaderLeft, *REHeaderCenter, *REHeaderRight;
    QTextEdit *REFooterLeft, *REFooterCenter, *REFooterRight;
    QCheckBox *CBHeaderMirror, *CBFooterMirror;
    QCheckBox *CBHeaderLine, *CBHeaderBox, *CBHeaderShadow;
    QCheckBox *CBFooterLine, *CBFooterBox, *CBFooterShadow;
    TColorSwatch *PBHeaderLine, *PBHeaderShadow, *PBFooterLine, *PBFooterShadow;
    QToolBar *toolBar;
    QAction *PageNumCmd, *PagesCmd, *TimeCmd, *DateCmd, *TitleCmd, *FontCmd, *BoldCmd,
        *ItalicCmd, *UnderlineCmd;
    QPushButton *OKBtn, *CancelBtn;

    // The lines of a header/footer edit as items of one alignment.
    static QList<THeaderFooterItem> ReadHeaderFooterLines(QTextEdit *edit, int alignment);

private:
    void CBUnitsChange(int index);
    void updateCommands();
    void insertMacro(const QString &macro);
    void toggleStyle(int style);
    void chooseLineFont();
    void chooseColor(TColorSwatch *swatch);
    void okClicked();
    void loadPart(const THeaderFooter &part, QTextEdit *left, QTextEdit *center, QTextEdit *right,
                  QCheckBox *line, QCheckBox *box, QCheckBox *shadow, QCheckBox *mirror,
                  TColorSwatch *lineColor, TColorSwatch *shadowColor);
    void applyPart(THeaderFooter &part, QTextEdit *left, QTextEdit *center, QTextEdit *right,
                   QCheckBox *line, QCheckBox *box, QCheckBox *shadow, QCheckBox *mirror,
                   TColorSwatch *lineColor, TColorSwatch *shadowColor);
    QList<QTextEdit *> headerFooterEdits() const;

    // The header/footer edit the commands act on.
    QTextEdit *m_current = nullptr;
    QMetaObject::Connection m_focusWatch;
    // The unit the margin edits show.
    TPrintUnit m_shownUnit = TPrintUnit::Millimetres;
};
