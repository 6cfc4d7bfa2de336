/*
 * Tests TLoadXMLTree, which fills a TXMLTreeModel with an outline of a document's elements below
 * an "XML Document" root row. A FakeTreeView records the loader's drawing and focus calls. The
 * model also numbers its rows flatly: absolute index 0 is the root and index i stands for element
 * i - 1. absoluteIndex and indexOfAbsolute convert between the two, and the tests check both
 * against the DOM. Another test builds the outline in runs, while the document is written out on
 * several threads, and compares it with a single walk.
 */
#include "xmleditor/loadxmltree.h"

#include <QAbstractItemModelTester>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Records each call as a word so a test can check their order. focusable lets a test refuse the
// focus.
class FakeTreeView : public TXMLTreeView {
public:
    void setUpdatesEnabled(bool on) override { calls << (on ? "draw" : "suspend"); }
    bool canFocus() const override { return focusable; }
    void setFocus() override { calls << "focus"; }

    bool focusable = true;
    QStringList calls;
};

// Validation is off so inline DOCTYPEs with entities load. A failure is reported but the document
// is still returned.
xmlx::Document parsed(const char *text)
{
    xmlx::Document doc;
    doc.setValidateOnParse(false);
    EXPECT_TRUE(doc.loadXML(QString::fromUtf8(text))) << doc.parseError().reason.toStdString();
    return doc;
}

// The tree as text: one line per node, indented by depth.
void dump(const QAbstractItemModel &model, const QModelIndex &parent, int depth, QString &out)
{
    // Depth first, one line per row, with display text only, so images play no part in these
    // comparisons.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out += QString(depth, u' ') + index.data().toString() + u'\n';
        dump(model, index, depth + 1, out);
    }
}

QString dump(const QAbstractItemModel &model)
{
    QString out;
    dump(model, {}, 0, out);
    return out;
}

TEST(LoadXMLTree, ElementsOnlyInDocumentOrder)
{
    struct Case {
        const char *what;
        const char *input;
        const char *tree;
    };
    // Only elements show. Text, comments, processing instructions, entity references and whatever
    // they expand to are left out. nullptr stands for a document holding only the xml declaration,
    // which gives just the root row.
    const Case cases[] = {
        {"no document element", nullptr, "XML Document\n"},
        {"mixed content", "<a>t<b>u<c/></b><!--m--><?p d?><d/>v</a>",
         "XML Document\n a\n  b\n   c\n  d\n"},
        {"prefixes kept", "<xsl:stylesheet xmlns:xsl='urn:x'><xsl:template/></xsl:stylesheet>",
         "XML Document\n xsl:stylesheet\n  xsl:template\n"},
        {"nothing below an entity reference",
         "<!DOCTYPE a [<!ENTITY e '<x><y/></x><z/>'>]><a><b/>&e;<c>&e;</c></a>",
         "XML Document\n a\n  b\n  c\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TLoadXMLTree loader;
        FakeTreeView view;
        // Load needs a view: without one it only reports a message and fills nothing (last test).
        loader.setTreeView(&view);
        xmlx::Document doc;
        if (c.input)
            doc = parsed(c.input);
        else  // a new document holds only its declaration
            doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                            QStringLiteral("version=\"1.0\"")));
        loader.Load(doc);
        const TXMLTreeModel &model = *loader.model();
        EXPECT_EQ(dump(model).toStdString(), c.tree);

        // Tree index i and element i - 1 agree: same element, same parent.
        const int elements = int(QString::fromUtf8(c.tree).count(u'\n')) - 1;
        ASSERT_EQ(model.elementCount(), elements);
        EXPECT_EQ(model.indexOfAbsolute(0).data().toString(), QStringLiteral("XML Document"));
        for (int i = 1; i <= elements; ++i) {
            const QModelIndex index = model.indexOfAbsolute(i);
            EXPECT_EQ(model.absoluteIndex(index), i);
            const xmlx::Node element = model.element(i - 1);
            EXPECT_EQ(index.data().toString(), element.nodeName());
            // Absolute index 0 is the root row, so a row directly below it must be the document
            // element itself.
            const int parent = model.absoluteIndex(index.parent());
            if (parent == 0)
                EXPECT_EQ(element, doc.documentElement());
            else
                EXPECT_EQ(element.parentNode(), model.element(parent - 1));
        }
        // One past the last element gives an invalid index and a null node.
        EXPECT_FALSE(model.indexOfAbsolute(elements + 1).isValid());
        EXPECT_TRUE(model.element(elements).isNull());
    }
}

// A document element with thousands of children is written by several threads, each
// numbering the elements of its run as it goes: the joined outline is the one a single walk
// makes, runs that hold no element at all included.
TEST(LoadXMLTree, OutlineMadeWhileWritingIsTheWholeWalks)
{
    const QByteArray mixed[] = {
        "<p:e xmlns:p='urn:p'>t</p:e>", "<!--c-->", "text", "<f><g><h/>x<i/></g><j/></f>",
        "<?pi d?>", "<k><l/></k>",
    };
    struct Case {
        const char *what;
        QByteArray children;
    };
    Case cases[] = {{"mixed children", {}}, {"elements after a long stretch of comments", {}}};
    // The first case cycles the six kinds of child through i % 6. The second puts 3000 comments
    // before 1000 elements, so the early runs hold no element.
    for (int i = 0; i < 4000; ++i) {
        cases[0].children += "\r\n  " + mixed[i % std::size(mixed)];
        cases[1].children += i < 3000 ? QByteArray("\r\n  <!--c-->") : "\r\n  <e><f/></e>";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        xmlx::Document doc;
        xmlx::ParseSettings settings = doc.parseSettings();
        settings.keepLayout = true;
        doc.setParseSettings(settings);
        doc.setValidateOnParse(false);
        ASSERT_TRUE(doc.loadBytes("<r>" + c.children + "\r\n</r>\r\n"));
        // The test copies the loader's run callbacks and wraps start so it can record how many
        // runs were made before passing the call on.
        TXMLTreeModel::OutlineInRuns inRuns(doc);
        xmlx::Document::ChildRuns counted = *inRuns.runs();
        size_t runs = 0;
        counted.start = [&](xmlNodePtr element, size_t count) {
            runs = count;
            inRuns.runs()->start(element, count);
        };
        const QByteArray text = doc.xmlUtf8(0, &counted);
        const TXMLTreeModel::Outline joined = inRuns.join();
        const TXMLTreeModel::Outline whole = TXMLTreeModel::outline(doc);
        // Splitting into more than one run is only required when more than two threads are
        // available.
        if (QThread::idealThreadCount() > 2) {
            EXPECT_GT(runs, 1u);
        }
        EXPECT_EQ(text, doc.xmlUtf8());
        // All five outline arrays must equal those of a single walk, so each run's local numbering
        // was joined correctly.
        EXPECT_EQ(joined.elements, whole.elements);
        EXPECT_EQ(joined.parent, whole.parent);
        EXPECT_EQ(joined.row, whole.row);
        EXPECT_EQ(joined.firstChild, whole.firstChild);
        EXPECT_EQ(joined.children, whole.children);
    }
}

TEST(LoadXMLTree, ImagesFocusAndReloading)
{
    TLoadXMLTree loader;
    FakeTreeView view;
    loader.setTreeView(&view);
    TXMLTreeModel &model = *loader.model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    xmlx::Document doc = parsed("<a><b><c/></b><d/></a>");
    loader.Load(doc);
    // Load suspends drawing, sets the focus while drawing is off, then draws again.
    EXPECT_EQ(view.calls, QStringList({"suspend", "focus", "draw"}));
    const QModelIndex top = model.index(0, 0);
    const QModelIndex a = model.index(0, 0, top);
    const QModelIndex b = model.index(0, 0, a);
    // The root shows image 4 in both states. The top element shows 0, and 1 when selected. The
    // nested element b has no image role at all.
    EXPECT_EQ(top.data(TXMLTreeModel::ImageIndexRole).toInt(), 4);
    EXPECT_EQ(top.data(TXMLTreeModel::SelectedImageIndexRole).toInt(), 4);
    EXPECT_EQ(a.data(TXMLTreeModel::ImageIndexRole).toInt(), 0);
    EXPECT_EQ(a.data(TXMLTreeModel::SelectedImageIndexRole).toInt(), 1);
    EXPECT_FALSE(b.data(TXMLTreeModel::ImageIndexRole).isValid());
    EXPECT_EQ(model.rowCount(a), 2);
    // hasChildren follows the elements: b holds c, while d holds nothing.
    EXPECT_TRUE(model.hasChildren(b));
    EXPECT_FALSE(model.hasChildren(model.index(1, 0, a)));

    // Loading again replaces the whole tree; a view that cannot take the focus gets none.
    view.calls.clear();
    // A view that cannot take the focus gets no focus call, while suspend and draw still happen.
    view.focusable = false;
    doc.documentElement().appendChild(doc.createElement(QStringLiteral("e")));
    loader.Load(doc);
    EXPECT_EQ(view.calls, QStringList({"suspend", "draw"}));
    EXPECT_EQ(dump(model).toStdString(), "XML Document\n a\n  b\n   c\n  d\n  e\n");

    // A document read anew no longer hands out the nodes the tree was built from.
    ASSERT_TRUE(doc.loadXML(QStringLiteral("<z/>")));
    EXPECT_TRUE(model.element(0).isNull());
    EXPECT_EQ(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("a"));
    loader.Load(doc);
    EXPECT_EQ(model.element(0), doc.documentElement());

    // clear() leaves the model with no rows at all, not even the root.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(LoadXMLTree, WithoutTreeViewOnlyTheMessage)
{
    QStringList messages;
    // The callback gets the message Load gives when no tree view is set, and the model stays
    // empty.
    TLoadXMLTree loader([&](const QString &text) { messages << text; });
    loader.Load(parsed("<a/>"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("TreeViewが設定されていません。")});
    EXPECT_EQ(loader.model()->rowCount(), 0);
}

}  // namespace
