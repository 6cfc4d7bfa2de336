#pragma once
// The XML editor's document model, without a widget: the document and its element list, the
// file it saves to, the modified and pending-edit flags, the node clipboard, loading (with a
// second attempt without validation), new documents, the save question and saving, the
// source and text panes' edits, Format XML, the tree and list commands and the style-sheet
// reference. Everything the user sees or answers goes through IXMLEditorView, which the
// window implements (and tests fake).
//
// The tree invariant: the tree's node 0 is the document; absolute index i >= 1 is element
// i - 1 of the element list, in document order. Every edit that adds, removes, renames or
// moves elements rebuilds the tree, and only then selects by absolute index.
#include "xmleditor/domcommands.h"
#include "xmleditor/loadxmltree.h"

#include "xml/document.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// Texts of the window.
inline constexpr char kXmlEditorCaption[] = "XML editor";
inline constexpr char kUntitled[] = "Untitled";
inline constexpr char kLoadSucceed[] = "Load Succeed.";
inline constexpr char kLoadSucceedNotValidated[] = "Load Succeed.(But NOT validated.)";
inline constexpr char kLoadError[] = "Load Error.";
inline constexpr char kFileDoesntExist[] = "File doesn't exist";
inline constexpr char kAskSaveDocument[] = "Do you want to save the document";
inline constexpr char kAskSaveAndExit[] = "Do you want to save the document and exit";
inline constexpr char kDiscardInvalidChanges[] = "Error discard invalid changes";
inline constexpr char kDocumentElementExists[] = "DocumentElement exists";
inline constexpr char kCantDeleteDocumentElement[] = "You can't delete the document element";
inline constexpr char kErrorCE[] = "Error CE";
inline constexpr char kSaveXmlFilter[] = "XML Files|*.xml|XSL Files|*.xsl|XSD Files|*.xsd|"
                                         "HTML Files|*.html|HTM Files|*.htm|All Files|*.*";
// Dialog captions the commands set ("PI" is followed by U+201A).
inline constexpr char16_t kInsertPICaption[] = u"PI\u201A Insert procession instruction";
inline constexpr char16_t kEditPICaption[] = u"PI\u201A Edit procession instruction";
inline constexpr char kInsertAttributeCaption[] = "Insert attribute";
inline constexpr char kEditAttributeCaption[] = "Edit attribute";
inline constexpr char kInsertEntityCaption[] = "Insert entity reference";
inline constexpr char kEditEntityCaption[] = "Edit entity reference";

// Files from this size on load in the background.
inline constexpr qint64 kBackgroundLoadSize = 4 << 20;

// Images of the window's small image list.
enum TXmlImage {
    imgElement = 0,
    imgElementOpen = 1,
    imgCharacterData = 2,
    imgInstruction = 4,
    imgAttributeName = 5,
    imgAttributeValue = 6,
};

// One row of the attribute list or the child list.
struct TNodeRow {
    QString caption;
    QString value;
    int image = -1;
    bool elementMark = false;  // drawn silver
    QString kind;              // the node-type string: "element", "text", "documenttype", ...
    bool operator==(const TNodeRow &) const = default;
};

// What ShowSelectedNode puts into the lists and which pane stands in front.
struct TNodeDisplay {
    std::vector<TNodeRow> attributes;
    std::vector<TNodeRow> children;
    bool textPane = false;  // the text pane in front (else the child list)
    QString text;           // the text pane's text
};

// The enable state of the tree's node menu.
struct TTreeMenuState {
    bool insert = false, del = false, duplicate = false, rename = false, changeType = false,
         commentOut = false, cut = false, copy = false, copyStructure = false, paste = false;
    // Items of Insert.
    bool insAttribute = false, insCDATA = false, insComment = false, insDTD = false,
         insElement = false, insEntityRef = false, insPI = false, insText = false;
    bool delElement = false, delText = false;
    bool chAttribute = false, chCDATA = false, chComment = false, chText = false;
    bool operator==(const TTreeMenuState &) const = default;
};

// The enable state of the child list's menu.
struct TElementMenuState {
    bool edit = false, changeType = false, move = false, del = false;
    bool operator==(const TElementMenuState &) const = default;
};

// What dropping tree node s on node d does.
struct TDragPlan {
    enum Action { Nothing, ErrorCE, AppendToLater, AppendToEarlier } action = Nothing;
    int appendTo = -1;  // item of the element list after S left it
    int select = -1;    // the target's absolute index afterwards
    bool operator==(const TDragPlan &) const = default;
};

// The node menu's state for the selected node (absolute index; -1 for none), the element
// (null at node 0), the document and whether the clipboard holds a node.
TTreeMenuState TreeMenuState(int selected, const xmlx::Node &element, bool hasDocumentElement,
                             bool clipboardSet);
// The child list menu's state for the selected row's kind (empty when no row is selected).
TElementMenuState ElementMenuState(const QString &rowKind, bool atDocumentNode);
// The drag plan: s dragged, d the drop target, n the element descendants of S, parent the
// absolute index of S's parent.
TDragPlan PlanDrag(int s, int d, int n, int parent);
// The href of an xml-stylesheet instruction's data; none when it has none or the data does
// not parse as attributes.
std::optional<QString> ParseStyleSheetHref(const QString &data);
// A style sheet's path as the document refers to it: a relative href against the folder of
// the document's file (the current folder for an untitled document).
QString ResolveStyleSheetHref(const QString &href, const QString &documentFile);
// Copy Structure's clearing: every text, CDATA and comment emptied, every attribute value
// emptied in place (namespace declarations kept).
void ClearStructureContents(const xmlx::Node &node);
void ClearAttributeValues(const xmlx::Node &element);
// The number of elements below the element, at all depths.
int CountElementDescendants(const xmlx::Node &element);
// The XML declaration rebuilt from its pseudo-attributes when it has several; null otherwise.
QString DeclarationLine(const xmlx::Document &document);

// One parse of a load, done away from the window: the document, and for a parsed one its
// tree outline and node 0's source text (UTF-8), made while nothing else uses it.
struct TLoadAttempt {
    xmlx::Document document;
    bool parsed = false;
    QString exception;  // what a parser object threw; empty when nothing was thrown
    TXMLTreeModel::Outline outline;
    QByteArray source;
    // The size and digest of the file's bytes as read; none for a text.
    qint64 fileSize = -1;
    QByteArray fileDigest;
};

// What the model reaches outside itself.
class IXMLEditorView {
public:
    enum SaveAnswer { Yes, No, Cancel };

    virtual ~IXMLEditorView() = default;

    // The output pane's text page, and whether the pane is collapsed.
    virtual void clearMessages() = 0;
    virtual void appendMessage(const QString &line) = 0;
    virtual bool outputCollapsed() const = 0;
    virtual void showError(const QString &text) = 0;
    virtual void showWarning(const QString &text) = 0;
    // The main window's status panel 0.
    virtual void setStatus(const QString &text) = 0;
    virtual void setCaption(const QString &caption) = 0;
    // The output browser.
    virtual void navigate(const QString &url) = 0;
    virtual void showOutputText() = 0;
    // Yes, No or Cancel to the save question.
    virtual SaveAnswer askSave(const QString &question) = 0;
    // OK (true) or Cancel.
    virtual bool confirm(const QString &question) = 0;
    // Yes (true) or No.
    virtual bool askYesNo(const QString &question) = 0;
    // The save dialog, proposing a name; none when cancelled.
    virtual std::optional<QString> askSaveFileName(const QString &proposal) = 0;
    // The name-and-value dialog and the name dialog: none when cancelled.
    virtual std::optional<std::pair<QString, QString>> askNameValue(const QString &caption,
                                                                    const QString *name,
                                                                    const QString *value) = 0;
    virtual std::optional<QString> askName(const QString &caption, const QString *name) = 0;

    // The tree was rebuilt from the tree model; select the node (absolute index), expand it
    // one level when asked, and show it.
    virtual void selectNode(int absolute, bool expand) = 0;
    // Fill the panes again for the selected node.
    virtual void showSelectedNode() = 0;
    // Open the label editor on the node.
    virtual void editLabel(int absolute) = 0;
    // Bring the text pane to the front with the text and give it the focus.
    virtual void openTextPane(const QString &text) = 0;
    virtual void focusTextPane() = 0;
    virtual void focusSource() = 0;
    virtual void setSourceEnabled(bool on) = 0;
    // The tab strip below the source pane.
    virtual void setStyleSheetTabs(bool visible) = 0;
    // What the panes hold.
    virtual QString sourceText() const = 0;
    virtual QString textPaneText() const = 0;
    // The source pane's text in UTF-8. It may be the pane's own memory, not copied: it is
    // read only while the pane's text stays as it is (a command waiting in runAndWait).
    virtual QByteArray sourceUtf8() const { return sourceText().toUtf8(); }
    // Runs work where it does not hold up the window (it touches nothing of the model),
    // then done in the model's own thread. Here both run at once.
    virtual void runInBackground(std::function<void()> work, std::function<void()> done)
    {
        work();
        done();
    }
    // Runs work where it does not hold up the window and returns once it is done; the
    // window serves its events meanwhile and refuses commands. Here it runs at once.
    virtual void runAndWait(const std::function<void()> &work) { work(); }
    // Shows that long work runs, naming it, with a Cancel that calls cancel (none: no
    // Cancel), until endProgress; setCancellable turns the Cancel off once the work has
    // gone too far to be taken back. Here nothing is shown.
    virtual void beginProgress(const QString &, std::function<void()>) {}
    virtual void setCancellable(bool) {}
    virtual void endProgress() {}
    // The file a background load reads: the source pane may show its bytes meanwhile, until
    // the load's own text for node 0 replaces them (or the panes are emptied).
    virtual void previewSource(const QString &) {}
};

class TXMLEditorModel {
public:
    explicit TXMLEditorModel(IXMLEditorView &view);

    // The path the window was opened with (empty when new) and the text of a new document.
    QString PathFileName;
    QString xmlText;

    bool hasDocument() const { return m_hasDocument; }
    xmlx::Document &document() { return m_document; }
    const QString &currentFile() const { return m_currentFile; }
    bool modified() const { return m_modified; }
    // Modified counts as edited: the document no longer saves the bytes it was read from.
    void setModified(bool on)
    {
        if (on)
            touch();
        else
            m_modified = false;
    }
    bool shown() const { return m_shown; }
    TXMLTreeModel *treeModel() { return m_treeLoader.model(); }
    // Element i - 1 for absolute index i; null out of range.
    xmlx::Node element(int absolute) const;
    int elementCount() const;
    // The absolute index of the node's tree parent (-1 for node 0).
    int parentIndex(int absolute) const;
    bool clipboardSet() const { return !m_clipboardNode.isNull(); }
    const xmlx::Node &clipboardNode() const { return m_clipboardNode; }
    const QString &styleSheetHref() const { return m_styleSheetHref; }
    bool styleSheetLoaded() const { return m_hasStyleSheet; }

    // The selected tree node; the window tells it on every selection change.
    int selected() const { return m_selected; }
    void setSelected(int absolute) { m_selected = absolute; }

    // Pane edit state.
    bool sourceChanged = false;
    bool textEditPending = false;
    bool textPaneActive = false;
    int textPaneNodeIndex = 0;
    int textPaneChildIndex = -1;

    // The window is shown for the first time: starts from an empty document.
    void FormShow();
    void OpenDocument();
    void LoadDocument(const QString &path, int mode);
    // A load runs in the background: the document is not in yet, and no command may act.
    bool loading() const { return m_loading; }
    // Parses the file (or the text when path is empty) as the load's attempt in that mode
    // does; safe on any thread.
    static TLoadAttempt ParseAttempt(const QString &path, const QString &xmlText, int mode);
    void ClearDocument();
    void FileNewExecute();
    bool QuerySave(const QString &question);
    bool SaveDocument();
    bool FileSaveExecute();
    bool FileSaveAsExecute();
    // The window may close: pending edits applied and the save question answered.
    bool CloseQuery();
    // Called on the worker of Format XML and of a save just before it looks whether it was
    // cancelled; tests hold the worker there.
    static inline std::function<void()> workerCheckpoint;

    // What the selected node shows; the source pane's text.
    TNodeDisplay ShowSelectedNode();
    QString ShowElementSource() const;
    // The same text in UTF-8.
    QByteArray ShowElementSourceUtf8() const;
    void ApplyTextEdit();
    bool ApplySourceEdit();
    bool CommitPendingEdits();
    // The selection is about to move: false refuses it.
    bool SelectionChanging();
    void FormatXMLExecute();
    void VlidateXMLExecute();
    // Renames the selected element to the label; false when refused.
    bool TreeViewXMLEdited(int absolute, const QString &label);

    // Tree commands.
    void actInsAttributeExecute(bool attributeListFocused);
    void actInsCDATASectionExecute();
    void actInsCommentExecute();
    void actInsNewElementExecute();
    void actInsEntityRefExecute();
    void actinsPIExecute();
    void actInsTextExecute();
    void DelElementExecute();
    void DelTextExecute();
    void actTreeXMLDuplicateExecute();
    void ChangeTypeExecute(bool (TXMLCommands::*operation)(xmlx::Document &, const xmlx::Node &));
    void TreeXMLCommentOutExecute();
    void TreeXMLCutExecute();
    void TreeXMLCopyExecute();
    void TreeXMLCopyStructureExecute();
    void TreeXMLPasteExecute();
    // Moves the dragged node s onto node d.
    void DragDrop(int s, int d);

    // List commands on row j.
    void EleEditExecute(int row);
    void EleDeleteExecute(int row);
    void AttrEditExecute(int row);
    void AttrDeleteExecute(int row);
    void AttrChangeToEleExecute(int row);
    // The selected node's child kinds, for the child list's menu.
    QString childKind(int row) const;

    void FindStyleSheetPI();

    TXMLCommands &commands() { return m_commands; }
    // The tree view the tree loader suspends and focuses; none by default.
    void setTreeView(TXMLTreeView *view);

private:
    // Loads in the background (at once with the default view), then navigates when asked.
    void LoadInBackground(const QString &path, bool navigateAfter);
    // Shows an attempt's outcome; false when the second attempt is due.
    bool FinishAttempt(const QString &path, int mode, TLoadAttempt &attempt);
    void setFailedLoadCaption(const QString &path);
    // Frees a document no longer shown away from the window.
    static void releaseInBackground(xmlx::Document document);
    // The document changed: it is modified, and node 0's prepared text no longer holds.
    void touch();
    void report(const QString &line);
    void reportParseError(const xmlx::ParseError &error, const QString &textPrefix);
    // Rebuilds the tree, selects the node and shows it.
    void rebuild(int select, bool expand);
    bool saveTo(const QString &path);
    // Writes the bytes the document was read from to path, when the document is as read
    // and its file still holds them; false when it cannot. Raises DomError when the write
    // fails.
    bool writeReadBytes(const QString &path, const std::atomic<bool> &cancelled);
    void LoadStyleSheet();
    xmlx::Node childOfSelected(int row) const;
    // The selected element (absolute index >= 1); null at node 0 or without a selection.
    xmlx::Node selectedElement() const;
    // The node the text pane edits.
    xmlx::Node textPaneNode() const;
    void copyToClipboard(const xmlx::Node &node);

    IXMLEditorView &m_view;
    xmlx::Document m_document;
    bool m_hasDocument = false;
    bool m_loading = false;
    int m_loadGeneration = 0;
    bool m_saveCancelled = false;  // the last save was cancelled: nothing written
    // Node 0's source text as the load made it, while the document is as loaded.
    QByteArray m_preparedSource;
    // The file the document was read from, while the document is as read.
    struct ReadFile {
        QString path;
        qint64 size = -1;
        QByteArray digest;
    } m_readFile;
    QString m_currentFile;
    bool m_modified = false;
    bool m_shown = false;
    int m_selected = -1;
    QString m_styleSheetHref;
    xmlx::Document m_styleSheetDocument;
    bool m_hasStyleSheet = false;
    bool m_styleSheetChanged = false;
    // The clipboard's node lives in a holder document of its own, so it survives loads.
    xmlx::Document m_clipboardHolder;
    xmlx::Node m_clipboardNode;
    TXMLCommands m_commands;
    TLoadXMLTree m_treeLoader;
    class NoTreeView : public TXMLTreeView {
    public:
        void setUpdatesEnabled(bool) override {}
        bool canFocus() const override { return false; }
        void setFocus() override {}
    } m_noTreeView;
};
