#pragma once
// TformXSLSetting: the modal "Scenario Properties" dialog of one XSL template. It edits what
// the template's control file holds (the test scenario, the generation options and the
// preparation scripts), writes the file on OK and hands its text to the caller, who takes
// it whichever button closed the dialog.
//
// A check box or radio button checked from code runs its click handler, as a user's click
// does, and only when its state changes: every such change goes through SetChecked, which
// runs the handler directly, so a handler's error reaches the code that made the change.
#include "shell/windowservices.h"

#include <QDialog>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class TDataseProvider;
class TFileListBox;
class TRadioButton;
class TfraTree;

class TformXSLSetting : public QDialog {
    Q_OBJECT
public:
    // The dialog at its design state, nothing restored.
    TformXSLSetting(const TWindowServices &services, QWidget *owner);
    // The dialog for the template: the scenario text restored when it is given and parses,
    // else the template's control file when it exists and parses.
    TformXSLSetting(const TWindowServices &services, QWidget *owner, const QString &templatePath,
                    const QString &scenarioText);
    ~TformXSLSetting() override;

    QString FScenarioXML; // the result for the caller
    int scenario() const { return FScenario; }
    QString controlFileName() const { return FControlFileName; }
    QString historyFileName() const;
    // The query factory the object lists are read with (the generator's by default).
    void setQueryProvider(const TDataseProvider *provider) { m_provider = provider; }

    // Handlers. Those that fail raise; the dialog's own slots show the error box.
    void BuOkClick();
    void BuCancelClick();
    void FormShow();
    void cxPageControlChange();
    void RaBuLocalDbResClick();
    void RaBuDefaultDbResClick();
    void RaBuXMLFileClick();
    void RaBuInternetFileClick();
    void RaBuOtherDbResClick();
    void raBuMultipleFileClick();
    void raBuSingleFileClick();
    void cxChBoDefaultDbResClick();
    void cxChBoUseXMLLogClick();
    void spbuaddClick();
    void spbuDeleteClick();
    void spbuXslAddClick();
    void spbuXslDeleteClick();
    void spbuPsAddClick();
    void spbuPsDeleteClick();
    void BitBtnXMLFileClick();
    void BitBtnBrowseClick();
    void btnGoClick();
    void FiLiBoxMetadataClick();

    void SaveScenario();
    void LoadResourceObjects(bool useDefault);
    void LoadFileObjects(const QString &resourceFile);
    // Sets the state; when it changes, runs the control's click handler (radio buttons
    // only when they become checked).
    void SetChecked(QAbstractButton *control, bool checked);

    QTabWidget *cxPageControl;
    QWidget *tsTestOptions, *tsGeneration, *tsTemplateImport;
    // "Test Options  "
    QGroupBox *cxGrBoSchema, *cxgroBoResource;
    QComboBox *coboTables;
    QLabel *laTableJoin;
    TRadioButton *RaBuLocalDbRes, *RaBuDefaultDbRes;
    QLineEdit *edFirstDbRes, *edObjectName;
    TFileListBox *FiLiBoxMetadata;
    QLineEdit *edDbRes;
    QComboBox *cbURL;
    QLineEdit *edXMLFile;
    TRadioButton *RaBuXMLFile, *RaBuInternetFile, *RaBuOtherDbRes;
    QPushButton *BitBtnXMLFile, *BitBtnBrowse, *btnGo;
    TfraTree *fraTree;
    // "Generation options "
    QGroupBox *RaGrtypeGeneration, *RaGrObjectOptions, *cxGrBoDbRes;
    TRadioButton *raBuMultipleFile, *raBuSingleFile;
    QLineEdit *cxTextEdPrefix, *cxTextEdSuffix, *cxTextEdExt, *edOnlyFile;
    QTableView *cxGridDbRes;
    QCheckBox *cxChBoDefaultDbRes, *cxChBoUseXMLLog;
    QPushButton *spbuadd, *spbuDelete;
    // "Template import  "
    QGroupBox *cxGrBoPsXsl, *cxGrBoPs;
    QTableView *cxGridPsXsl, *cxGridPs;
    QPushButton *spbuXslAdd, *spbuXslDelete, *spbuPsAdd, *spbuPsDelete;
    QPushButton *BuOk, *BuCancel;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildControls();
    void restoreScenario(const QString &scenarioText);
    void clickHandler(QAbstractButton *control);
    void onToggled(QAbstractButton *control, bool checked);
    void DisableSourceControls();
    void chooseGeneralResource(int scenario, std::initializer_list<QWidget *> controls);
    void ValidateSource();
    void showPage(QWidget *page);
    bool connected() const;
    QString protocol() const;
    QString dbResourceFolder() const;
    QString dbResourcesName() const; // the settings' names of the library folders
    QString scriptsName() const; // the application's "dbresource" folder of the protocol
    bool multipleFiles() const;
    QStandardItemModel *resources() const;
    void deleteAllResourceRows();
    void setPathReadOnly(bool readOnly);
    void selectResourceFile();
    void deleteFocusedRow(QTableView *grid);
    void addScriptRow(QTableView *grid);
    void setComboAfterLabel(const QString &typeCaption);
    template <typename Fn> void guardedCall(Fn &&fn);

    TWindowServices m_services;
    const TDataseProvider *m_provider = nullptr;
    QString FExeFolder;
    QString FControlFileName;
    bool FLoading = true;
    int FScenario = 2;
    int m_codeChanges = 0;                  // SetChecked is changing a state
    QList<QAbstractButton *> m_pendingClicks;
    bool m_changingPage = false;
};
