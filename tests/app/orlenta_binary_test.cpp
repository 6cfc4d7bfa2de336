// The real program starts offscreen with a file argument, opens it, and shuts down cleanly.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(OrlentaProgram, StartsWithAFileArgumentAndQuitsCleanly)
{
    const QString program = QStringLiteral(ORLENTA_BINARY_DIR "/bin/orlenta");
    ASSERT_TRUE(QFileInfo::exists(program)) << "build the orlenta target first";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("ORLENTA_QUIT_AFTER_MS"), QStringLiteral("2500"));
    env.remove(QStringLiteral("ORLENTA_APP_DIR"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral(ORLENTA_FIXTURES "/app/sample.xml")});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not quit";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();

    // Start-up wrote the first-run settings; shut-down stored the window's placement.
    QSettings settings(home.filePath(QStringLiteral("config/KestrumTech/Orlenta.conf")),
                       QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("SOFTWARE/KestrumTech/Orlenta/IsInsRegister")),
              QStringLiteral("true"));
    EXPECT_FALSE(settings.value(QStringLiteral("frmppal/Placement")).toString().isEmpty());
    // The file named on the command line was opened as File > Open opens it: it heads the
    // recent files.
    EXPECT_EQ(settings.value(QStringLiteral("frmppal/TBMRUListFiles.Items.0")).toString(),
              QStringLiteral(ORLENTA_FIXTURES "/app/sample.xml"));

    // The first start made the user's application folder, seeded with the shipped data.
    const QString app = home.filePath(QStringLiteral("data/KestrumTech/Orlenta"));
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("/template-library")).isDir());
    QFile seeded(app + QStringLiteral("/dbresource/mysql/mysql.xdb"));
    QFile shipped(QStringLiteral(ORLENTA_SOURCE_DIR "/data/dbresource/mysql/mysql.xdb"));
    ASSERT_TRUE(seeded.open(QIODevice::ReadOnly));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(seeded.readAll(), shipped.readAll());
}
