#include "xmleditor/frametreemodel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

xmlx::Document parsed(const char *text)
{
    xmlx::Document doc;
    doc.setValidateOnParse(false);
    EXPECT_TRUE(doc.loadXML(QString::fromUtf8(text))) << doc.parseError().reason.toStdString();
    return doc;
}

// The tree as text: one line per node, indented by depth, with its image after a '#', and
// "!" where hasChildren, asked before the children are, disagrees with them.
void dump(const QAbstractItemModel &model, const QModelIndex &parent, int depth, QString &out)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const bool has = model.hasChildren(index);
        out += QString(depth, u' ') + index.data().toString();
        if (const QVariant image = index.data(TFrameTreeModel::ImageIndexRole); image.isValid())
            out += u'#' + image.toString();
        if (has != (model.rowCount(index) > 0))
            out += u'!';
        out += u'\n';
        dump(model, index, depth + 1, out);
    }
}

QString dump(const QAbstractItemModel &model)
{
    QString out;
    dump(model, {}, 0, out);
    return out;
}

TEST(FrameTreeModel, DocumentAsTheWalkReportsIt)
{
    struct Case {
        const char *what;
        const char *input;
        const char *tree;
    };
    const Case cases[] = {
        {"element without attributes or content", "<a/>", "Doc\n a\n"},
        {"attributes with values below, text, nesting, comments and CDATA left out",
         "<a x='1' y='2'><b>t<!--c--><![CDATA[d]]><?p q?></b>u</a>",
         "Doc\n a#2\n  @x#1\n   1\n  @y#1\n   2\n  b#1\n   t\n  u\n"},
        {"qualified names and namespace declarations first",
         "<p:a xmlns:p='urn:p' p:k='v'><p:b/></p:a>",
         "Doc\n p:a#2\n  @xmlns:p#1\n   urn:p\n  @p:k#1\n   v\n  p:b\n"},
        {"entity content at the reference's own level",
         "<!DOCTYPE a [<!ENTITY e 'hi'><!ENTITY m '<x k=\"1\">in</x>'>]><a>&e;<b>&m;</b></a>",
         "Doc\n a#2\n  hi\n  b#1\n   x#1\n    @k#1\n     1\n    in\n"},
        {"deep nesting", "<a><b><c><d>t</d></c></b></a>",
         "Doc\n a#2\n  b#1\n   c#1\n    d#1\n     t\n"},
        {"nested entities, and elements whose only content is not shown",
         "<!DOCTYPE a [<!ENTITY i '<y/>'><!ENTITY o 'p&i;q'><!ENTITY c '<!--x-->'>]>"
         "<a>&o;<b><!--n--></b><d>&c;</d></a>",
         "Doc\n a#2\n  p\n  y\n  q\n  b\n  d\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFrameTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.load(parsed(c.input));
        EXPECT_EQ(dump(model), QString::fromUtf8(c.tree));
        // Filing goes on after a load: the document is filed node by node first, which
        // gives the same tree, and a level-1 node then goes last below the root.
        TFrameTreeModel filed;
        filed.load(parsed(c.input));
        filed.AddNode(1, TWalkedNode{});
        EXPECT_EQ(dump(filed), QString::fromUtf8(c.tree) + QStringLiteral(" \n"));
    }
}

TEST(FrameTreeModel, BuildXPathOfEachKindOfNode)
{
    TFrameTreeModel model;
    model.load(parsed("<a><b x='1'>t</b></a>"));
    const QModelIndex doc = model.index(0, 0);
    const QModelIndex a = model.index(0, 0, doc);
    const QModelIndex b = model.index(0, 0, a);
    const QModelIndex x = model.index(0, 0, b);
    const QModelIndex value = model.index(0, 0, x);
    const QModelIndex text = model.index(1, 0, b);
    ASSERT_EQ(model.text(text), QStringLiteral("t"));
    const std::pair<QModelIndex, const char *> cases[] = {
        {doc, ""}, {a, "/a"}, {b, "/a/b"}, {x, "/a/b/@x"}, {value, "/a/b/@x"}, {text, "/a/b/t"},
    };
    for (const auto &[index, path] : cases)
        EXPECT_EQ(model.BuildXPath(index), QString::fromUtf8(path)) << path;
}

TEST(FrameTreeModel, AddNodeAfterALoadFollowsTheChainThroughTheDocument)
{
    TFrameTreeModel model;
    model.load(parsed("<a><b x='1'/></a>"));
    // Level 4: below the last child of the document element, after its attribute.
    model.AddNode(4, TWalkedNode{});
    EXPECT_EQ(dump(model), QStringLiteral("Doc\n a#2\n  b#1\n   @x#1\n    1\n   \n"));
}

TEST(FrameTreeModel, AddNodeFollowsTheChainOfLastChildren)
{
    TFrameTreeModel model;
    const TWalkedNode none;
    // A level below a node that has no children has nowhere to go.
    model.AddNode(0, none);
    model.AddNode(2, none);
    EXPECT_THROW(model.AddNode(4, none), std::runtime_error);
    model.AddNode(3, none);
    model.AddNode(4, none);
    model.AddNode(3, none);
    model.AddNode(4, none);
    model.AddNode(4, none);
    EXPECT_THROW(model.AddNode(6, none), std::runtime_error);
    // Doc / node#2 / (node#1 / node, node#1 / (node, node)): level 4 went below the last
    // level-3 node.
    const QModelIndex top = model.index(0, 0, model.index(0, 0));
    EXPECT_EQ(top.data(TFrameTreeModel::ImageIndexRole).toInt(), 2);
    ASSERT_EQ(model.rowCount(top), 2);
    EXPECT_EQ(model.rowCount(model.index(0, 0, top)), 1);
    EXPECT_EQ(model.rowCount(model.index(1, 0, top)), 2);
    EXPECT_EQ(model.index(1, 0, top).data(TFrameTreeModel::ImageIndexRole).toInt(), 1);
}

} // namespace
