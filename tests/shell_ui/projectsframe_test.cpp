// The Projects panel and the Project commands, driven through their commands, buttons and
// dialogs.
#include "shell/fakehost.h"
#include "shell/filebytes.h"
#include "shell/modalscript.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/documentmanager.h"
#include "shell/navigators.h"
#include "shell/projects.h"
#include "shell/ui/projectsframe.h"

#include <QAction>
#include <QHash>
#include <QFileDialog>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <gtest/gtest.h>

namespace {
// The navigator bar's groups as the Projects panel reaches them.
class GroupsOnly : public TSilentNavigators {
public:
    // Remembers the widget each group is given, by group name. A later call for the same group
    // replaces the earlier one.
    void SetGroupContent(const QString &group, QWidget *content) override
    {
        contents[group] = content;
    }
    // Keeps only the last visibility set for each group.
    void SetGroupVisible(const QString &group, bool visible) override
    {
        this->visible[group] = visible;
    }
    QHash<QString, QWidget *> contents;
    QHash<QString, bool> visible;
};

// The fixture registers the project commands against the standard command table, the document
// manager and GroupsOnly. It keeps the returned frame, which it deletes.
class ProjectsFrameTest : public ::testing::Test {
protected:
    ProjectsFrameTest()
    {
        DeclareStandardCommands(commands);
        services.commands = &commands;
        services.documents = &documents;
        services.navigators = &groups;
        frame = RegisterProjectCommands(services);
    }
    ~ProjectsFrameTest() override { delete frame; }
    // value() gives false for a group whose visibility was never set, so "dxnavprj" reads as
    // hidden until the frame shows it.
    bool groupShown() const { return groups.visible.value(QStringLiteral("dxnavprj")); }
    // Lists the top row of the tree (the project) and then its children (the members). It returns
    // an empty list when the tree has no top row.
    QStringList shown() const
    {
        QStringList names;
        const QAbstractItemModel *model = frame->trviProjects->model();
        const QModelIndex root = model->index(0, 0);
        if (!root.isValid())
            return names;
        names << root.data().toString();
        for (int i = 0; i < model->rowCount(root); ++i)
            names << model->index(i, 0, root).data().toString();
        return names;
    }

    QTemporaryDir dir;
    FakeHost host;
    TWindowServices services = host.services();
    TCommandTable commands{host};
    QMdiArea area;
    TDocumentManager documents{services, area};
    GroupsOnly groups;
    ModalScript modal;
    TframeProjects *frame = nullptr;
};
} // namespace

TEST_F(ProjectsFrameTest, NewAddOpenAMemberAndClose)
{
    // Cancelled: nothing.
    commands.action(Cmd::actPrNew)->trigger();
    EXPECT_FALSE(frame->projects().isOpen());

    // The default extension is added.
    modal.push(ModalScript::chooseFile(dir.filePath(QStringLiteral("work"))));
    // Choosing "work" creates work.oprj, holding only the "[FILES]" header and a CRLF line end.
    commands.action(Cmd::actPrNew)->trigger();
    const QString list = dir.filePath(QStringLiteral("work.oprj"));
    EXPECT_EQ(readAll(list), QByteArray("[FILES]\r\n"));
    EXPECT_TRUE(groupShown());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("work.oprj")});

    // writeAll returns the path it wrote, which becomes the member to add.
    const QString member = writeAll(dir.filePath(QStringLiteral("a.xsl")), "<x/>");
    modal.push(ModalScript::chooseFile(member));
    frame->btnAdd->trigger();
    EXPECT_EQ(shown(), (QStringList{"work.oprj", "a.xsl"}));
    // The member was picked through a file dialog, the last one recorded.
    EXPECT_EQ(modal.records.back().className, QStringLiteral("QFileDialog"));

    // The project and its members show pictures, as the navigators' trees do.
    const QModelIndex node = frame->trviProjects->model()->index(0, 0,
                                                                 frame->trviProjects->model()->index(0, 0));
    // ProjectTreeIcon gives a non-null icon both for the project and for a member.
    EXPECT_FALSE(ProjectTreeIcon(node.parent()).isNull());
    EXPECT_FALSE(ProjectTreeIcon(node).isNull());
    {
        QStyleOptionViewItem option;
        option.initFrom(frame->trviProjects);
        option.rect = QRect(0, 0, 120, 20);
        option.decorationSize = QSize(16, 16);
        // Both images start white and the same size. The frame's delegate and a plain
        // QStyledItemDelegate then paint the same member, so a difference means the frame drew
        // something more.
        QImage drawn(option.rect.size(), QImage::Format_ARGB32), plain = drawn;
        drawn.fill(Qt::white);
        plain.fill(Qt::white);
        QPainter p1(&drawn), p2(&plain);
        frame->trviProjects->itemDelegate()->paint(&p1, option, node);
        QStyledItemDelegate().paint(&p2, option, node);
        EXPECT_NE(drawn, plain) << "the member is drawn without its picture";
    }

    // A double click opens the member.
    frame->OpenNode(node);
    // Opening the member's node made the member the only open document.
    EXPECT_EQ(documents.openFiles(), QStringList{member});

    // A member whose path holds "[" is refused with a message; the list stays.
    QDir().mkpath(dir.filePath(QStringLiteral("[b]")));
    // The folder "[b]" is created first, so that the chosen file really exists inside it.
    modal.push(ModalScript::chooseFile(writeAll(dir.filePath(QStringLiteral("[b]/c.xml")), "<c/>")));
    frame->btnAdd->trigger();
    // The refusal comes through the host's errors, and its text quotes the bracket.
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("\"[\"")));
    // The list is unchanged: the header plus the one member, each line ending in CRLF.
    EXPECT_EQ(readAll(list), QByteArray("[FILES]\r\n" + member.toUtf8() + "\r\n"));

    commands.action(Cmd::actPrClose)->trigger();
    EXPECT_FALSE(groupShown());
    EXPECT_EQ(documents.openFiles(), QStringList{member});  // its documents stay open

    // Reopening from the list file restores the same tree.
    modal.push(ModalScript::chooseFile(list));
    commands.action(Cmd::actPrOpen)->trigger();
    EXPECT_EQ(shown(), (QStringList{"work.oprj", "a.xsl"}));
    // The member row is selected first, because btnDelete removes the current member.
    frame->trviProjects->setCurrentIndex(frame->trviProjects->model()->index(
        0, 0, frame->trviProjects->model()->index(0, 0)));
    frame->btnDelete->trigger();
    EXPECT_EQ(shown(), QStringList{"work.oprj"});
    // btnDeleteProject removes the list file itself and hides the group.
    frame->btnDeleteProject->trigger();
    EXPECT_FALSE(QFile::exists(list));
    EXPECT_FALSE(groupShown());
}

// A line holding only a byte-order mark (an editor saved the list with one, then lines
// were appended) names no member.
TEST_F(ProjectsFrameTest, ALineHoldingOnlyAByteOrderMarkIsNoMember)
{
    const QString member = writeAll(dir.filePath(QStringLiteral("a.xsl")), "<x/>");
    // The list begins with a mark line and the header, then a line holding only the mark, then the
    // member. Only a.xsl is expected as a member.
    const QString list = writeAll(dir.filePath(QStringLiteral("work.oprj")),
                                  "\xEF\xBB\xBF\r\n[FILES]\r\n\xEF\xBB\xBF\r\n" + member.toUtf8() + "\r\n");
    modal.push(ModalScript::chooseFile(list));
    commands.action(Cmd::actPrOpen)->trigger();
    EXPECT_EQ(shown(), (QStringList{"work.oprj", "a.xsl"}));
}

TEST(ProjectsGroup, TheTreeIsTheNavigatorsProjectsGroupShownWhileAProjectIsOpen)
{
    QTemporaryDir dir;
    FakeHost host;
    TWindowServices services = host.services();
    TCommandTable commands{host};
    DeclareStandardCommands(commands);
    QMdiArea area;
    TDocumentManager documents{services, area};
    GroupsOnly groups;
    services.commands = &commands;
    services.documents = &documents;
    services.navigators = &groups;
    TframeProjects *frame = RegisterProjectCommands(services);
    // Registering hands the frame to the navigators as the "dxnavprj" group's content and hides
    // the group. The default of true in value() makes the check fail if visibility was never set.
    EXPECT_EQ(groups.contents.value(QStringLiteral("dxnavprj")), frame);
    EXPECT_FALSE(groups.visible.value(QStringLiteral("dxnavprj"), true));
    ModalScript modal;
    // "p" is given without an extension, the same as "work" in the fixture's test.
    modal.push(ModalScript::chooseFile(dir.filePath(QStringLiteral("p"))));
    commands.action(Cmd::actPrNew)->trigger();
    EXPECT_TRUE(groups.visible.value(QStringLiteral("dxnavprj")));
    commands.action(Cmd::actPrClose)->trigger();
    EXPECT_FALSE(groups.visible.value(QStringLiteral("dxnavprj")));
    // The frame returned by RegisterProjectCommands is deleted by whoever called it, here the
    // test.
    delete frame;
}
