#pragma once
// The mapping between a settings form and its control file. Each stored control carries
// the name of its element in the dynamic property "keyword"; a control without one is
// neither saved nor restored. Group boxes are QGroupBox, page controls QTabWidget, grids
// QTableView over a QStandardItemModel whose columns are named by the horizontal header's
// Qt::UserRole data (the view may show the model through a sorting proxy; rows are stored
// in the model's order). A control counts as enabled in its own right, whatever its page
// or group box. Controls are walked from the last child to the first.
#include "generator/controlfile.h"

#include <QListWidget>
#include <QRadioButton>
#include <QString>

class QTabWidget;
class QTableView;
class QWidget;

inline constexpr char kKeywordProperty[] = "keyword";

QString ControlKeyword(const QObject *control);
void SetControlKeyword(QObject *control, const QString &keyword);

// A list of the files of one folder that match a mask (e.g. "*.xdb").
class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget *parent = nullptr);

    QString directory() const { return m_directory; }
    void setDirectory(const QString &folder);
    QString mask() const { return m_mask; }
    void setMask(const QString &mask);
    // The selected file's name, empty when none is selected.
    QString selectedName() const;
    int itemIndex() const { return currentRow(); }
    void setItemIndex(int index);
    // Moves to the file's folder and selects the file.
    void setFileName(const QString &path);

private:
    void reload();
    QString m_directory;
    QString m_mask = QStringLiteral("*");
};

// A radio button whose group is its parent's radio buttons of this kind: checking it
// unchecks them, a click never unchecks it, and code may uncheck it, leaving none checked.
class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TRadioButton(const QString &text, QWidget *parent = nullptr);

protected:
    void nextCheckState() override;
};

QString BoolText(bool value);
bool IsTrueText(const QString &text);

void SaveGroupBoxToXML(const QWidget *groupBox, TControlNode &parent);
void SaveGridToXML(const QTableView *grid, TControlNode &parent);

void RestoreFormFromXML(QWidget *container, const TControlNode &document);
void RestorePageControl(QTabWidget *pages, const TControlNode &document);
void RestoreTabSheet(QWidget *sheet, const TControlNode &document);
void RestoreGroupBox(QWidget *groupBox, const TControlNode &document);
void RestoreGrid(QTableView *grid, const QList<const TControlNode *> &rows);

// The parts of a settings form that go into a control file, each list in storing order.
struct TControlFormParts {
    QList<const QWidget *> testGroups;     // into TEST_OPTIONS, after SCENARIO
    QList<const QWidget *> metadataGroups; // into METADATA, after TEST_OPTIONS
    QList<const QTableView *> grids;       // into METADATA, last
};

// The control document of a form: DATAPACKET/TEMPLATE/METADATA with TEST_OPTIONS/SCENARIO,
// then the groups and the grids.
TControlNode BuildControlDocument(int scenario, const TControlFormParts &parts);
