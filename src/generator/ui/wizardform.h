#pragma once
// TformConfigGen: the bulk-generation wizard. Four steps (properties, library, includes,
// objects) show what the set-up gathered from the checked templates; Finish runs them all
// through the template generator while Cancel stays usable.
#include "generator/bulkrun.h"
#include "generator/wizardsetup.h"
#include "shell/windowservices.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class QCheckBox;
class TDataseProvider;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

class TformConfigGen : public QDialog, private IBulkRunView {
    Q_OBJECT
public:
    // No window after the error box "You aren't connected to any database" or, when no
    // template is checked, "Select an template to begin the generation".
    static std::unique_ptr<TformConfigGen> Create(const TWindowServices &services,
                                                  TLibraryNode libraryTree, bool connected,
                                                  const QString &resourceFolder,
                                                  QWidget *owner = nullptr);
    ~TformConfigGen() override;

    QString PathDBResource;
    // The error table of the run.
    const TBulkTable &virtualTable() const;
    const TWizardSetup &setup() const { return *m_setup; }
    bool loaded() const { return m_loaded; }
    bool loadFailed() const { return m_setup->loadFailed(); }
    int currentStep() const { return m_currentStep; }
    bool running() const { return m_running; }

    // What lists the objects and what generates; by default the generator service's query
    // factory and template generator. Neither is owned.
    void setQueryProvider(const TDataseProvider *provider) { m_provider = provider; }
    void setTemplateGenerator(ITemplateGenerator *generator) { m_generator = generator; }

    void FormActivate();
    void ShowStep(int step);
    void cxBuNextClick();
    void cxBuBackClick();
    void BuFinishClick();
    void BuCancelClick();
    void chkAllClick();
    void chkKeysClick();
    int CheckedObjectCount() const;
    QString statusText(int panel) const;

    static constexpr QRgb kStepColour = 0xE6E6E6;
    static constexpr QRgb kCurrentStepColour = 0x20FF20;

    QStackedWidget *pages = nullptr;
    QFrame *paStep[4] = {};
    QLabel *laStep[4] = {};
    QPushButton *cxBuBack = nullptr;
    QPushButton *cxBuNext = nullptr;
    QPushButton *BuFinish = nullptr;
    QPushButton *BuCancel = nullptr;
    QTreeView *tvFeature = nullptr;
    QTreeView *tvLibrary = nullptr;
    QTreeView *tvInclude = nullptr;
    QTreeView *tvObject = nullptr;
    QStandardItemModel *featureModel = nullptr;
    QStandardItemModel *libraryModel = nullptr;
    QStandardItemModel *includeModel = nullptr;
    QStandardItemModel *objectModel = nullptr;
    QCheckBox *chkGenXML = nullptr;
    QCheckBox *chkKeys = nullptr;
    QCheckBox *chkAll = nullptr;
    QCheckBox *ChBoIncFiles = nullptr;
    QWidget *paneProBar = nullptr;
    QLabel *laLoading = nullptr;
    QProgressBar *cxProBar = nullptr;
    QWidget *panebartop = nullptr;
    QLabel *cxLaProgreBar = nullptr;
    QProgressBar *prgbGenStatus = nullptr;
    QLabel *statusPanels[3] = {};
    QLabel *headerObject = nullptr;
    QLabel *ImageArrow = nullptr;
    QPlainTextEdit *cxMemoObject = nullptr;
    QPlainTextEdit *memoGenSimple = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    TformConfigGen(const TWindowServices &services, TLibraryNode libraryTree,
                   const QString &resourceFolder, QWidget *owner);
    void buildPages();
    void LoadWizard();
    void fillViews();
    void fillObjects();
    void toggleMemo();
    void objectCheckChanged(QStandardItem *item);
    QList<TBulkObject> objectsFromView() const;
    void pump() override;

    // IBulkRunView.
    void progressLabel(const QString &text) override;
    void progressRange(int maximum) override;
    void progressStep() override;
    void filterObjects(const QString &resource) override;
    void finished(const TBulkSummary &summary) override;

    TWindowServices m_services;
    std::unique_ptr<TWizardSetup> m_setup;
    std::unique_ptr<TBulkRun> m_run;
    const TDataseProvider *m_provider = nullptr;
    ITemplateGenerator *m_generator = nullptr;
    std::unique_ptr<ITemplateGenerator> m_catalogueGenerator;
    TBulkTable m_noErrors = NewErrorTable();
    int m_currentStep = 0;
    // The run's progress; the bar shows it at most every few frames (see progressStep).
    int m_progress = 0;
    QElapsedTimer m_progressShown;
    bool m_loaded = false;
    bool m_failureShown = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    bool m_stopRequested = false;
};
