// What a double click in the file manager does with an item.
#include "shell/filemanageraction.h"

#include <gtest/gtest.h>

TEST(FileManagerAction, ByExtensionInAnyCaseThenByKind)
{
    using A = TFileManagerAction;
    // Each case pairs a path and whether it is a folder with the expected action. A folder is
    // entered even with an .xml name, and only the last suffix counts, so a.xml.bak is
    // shell-opened.
    struct Case {
        const char *path;
        bool folder;
        A action;
    } cases[] = {
        {"/d/X.XML", false, A::OpenInIde}, {"/d/a.xsl", false, A::OpenInIde},
        {"/d/r.Xdb", false, A::OpenInIde}, {"/d/c.xctl", false, A::ShellOpen},
        {"/d/s.psc", false, A::ShellOpen}, {"/d/noext", false, A::ShellOpen},
        {"/d/sub", true, A::EnterFolder},  {"/d/folder.xml", true, A::EnterFolder},
        {"/d/a.xml.bak", false, A::ShellOpen},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileManagerActionFor(QLatin1String(c.path), c.folder), c.action) << c.path;
}
