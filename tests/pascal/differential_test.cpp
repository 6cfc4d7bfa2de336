// Each program of the corpus, compiled by Free Pascal and run, must print what the
// interpreter prints through a host whose Write/Writeln print plainly.
#include "testhost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads the source as Latin-1, one character per byte; a file that cannot be opened yields an
// empty string.
QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll());
}

TEST(Differential, CorpusMatchesFreePascal)
{
    QString fpc = QStandardPaths::findExecutable("fpc");
    if (fpc.isEmpty())
        GTEST_SKIP() << "fpc is not installed";
    QDir corpus(QString(ORLENTA_FIXTURES) + "/pascal/diff");
    QStringList files = corpus.entryList({"*.pas"}, QDir::Files, QDir::Name);
    // At least 30 programs are required, so an emptied or misplaced corpus fails instead of
    // passing with nothing compared.
    ASSERT_GE(files.size(), 30);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        QString src = corpus.filePath(file);
        QString exe = tmp.filePath(QFileInfo(file).baseName());
        QProcess build;
        // -Mdelphi compiles in Delphi mode with SysUtils loaded. Objects and the executable go
        // into the temporary directory, and the executable is named after the source's base name.
        build.start(fpc, {"-Mdelphi", "-FaSysUtils", "-FE" + tmp.path(), "-o" + exe, src});
        ASSERT_TRUE(build.waitForFinished(120000));
        ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardOutput().toStdString();
        QProcess prog;
        prog.start(exe, {});
        ASSERT_TRUE(prog.waitForFinished(60000));
        // The native program's standard output is the expected text; the interpreter's output must
        // equal it byte for byte.
        std::string expected = prog.readAllStandardOutput().toStdString();

        pascaltest::TestHost host;
        auto o = host.run(readAll(src).toStdString());
        EXPECT_TRUE(o.compiled && o.ran) << o.errors;
        EXPECT_EQ(o.output, expected);
    }
}

} // namespace
