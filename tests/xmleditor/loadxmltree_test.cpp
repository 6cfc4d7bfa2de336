#include "xmleditor/loadxmltree.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

class FakeTreeView : public TXMLTreeView {
public:
    void setUpdatesEnabled(bool on) override { calls << (on ? "draw" : "suspend"); }
    bool canFocus() const override { return focusable; }
    void setFocus() override { calls << "focus"; }

    bool focusable = true;
    QStringList calls;
};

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
            const int parent = model.absoluteIndex(index.parent());
            if (parent == 0)
                EXPECT_EQ(element, doc.documentElement());
            else
                EXPECT_EQ(element.parentNode(), model.element(parent - 1));
        }
        EXPECT_FALSE(model.indexOfAbsolute(elements + 1).isValid());
        EXPECT_TRUE(model.element(elements).isNull());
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
    EXPECT_EQ(view.calls, QStringList({"suspend", "focus", "draw"}));
    const QModelIndex top = model.index(0, 0);
    const QModelIndex a = model.index(0, 0, top);
    const QModelIndex b = model.index(0, 0, a);
    EXPECT_EQ(top.data(TXMLTreeModel::ImageIndexRole).toInt(), 4);
    EXPECT_EQ(top.data(TXMLTreeModel::SelectedImageIndexRole).toInt(), 4);
    EXPECT_EQ(a.data(TXMLTreeModel::ImageIndexRole).toInt(), 0);
    EXPECT_EQ(a.data(TXMLTreeModel::SelectedImageIndexRole).toInt(), 1);
    EXPECT_FALSE(b.data(TXMLTreeModel::ImageIndexRole).isValid());
    EXPECT_EQ(model.rowCount(a), 2);
    EXPECT_TRUE(model.hasChildren(b));
    EXPECT_FALSE(model.hasChildren(model.index(1, 0, a)));

    // Loading again replaces the whole tree; a view that cannot take the focus gets none.
    view.calls.clear();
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

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(LoadXMLTree, WithoutTreeViewOnlyTheMessage)
{
    QStringList messages;
    TLoadXMLTree loader([&](const QString &text) { messages << text; });
    loader.Load(parsed("<a/>"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("TreeViewが設定されていません。")});
    EXPECT_EQ(loader.model()->rowCount(), 0);
}

}  // namespace
