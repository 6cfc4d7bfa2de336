// Template-style scripts as users write them: placeholder values, query results,
// string lists, formatting and string routines. Each NAME.psc must print NAME.out:
// the host's output lines, then one "MAP key = value" line per value the script set
// (a value's lines joined by |, its line breaks written \r and \n).
#include "scripting/pscompiler.h"

#include "common/stringhash.h"
#include "common/stringlist.h"
#include "database/dataseprovider.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class ColumnsProvider : public TDataseProvider {
public:
    std::unique_ptr<TDataSet> OpenQuery(const QString &, const QString &,
                                        const QString &) const override
    {
        return std::make_unique<TMemoryDataSet>(
            QStringList{"COLUMN_NAME", "DATA_TYPE", "NULLABLE", "LEN", "PRICE"},
            QList<QVariantList>{{"ID", "int", "NO", 11, 1.5},
                                {QString("Descripción"), "varchar", "YES", 40, QVariant()},
                                {"ZIP_CODE", "char", "YES", 5, 1234.567}});
    }
};

QString readUtf8(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(TemplateScripts, PrintAndSetWhatTheyShould)
{
    QDir dir(QString(ORLENTA_FIXTURES) + "/scripting/templates");
    const QStringList scripts = dir.entryList({"*.psc"}, QDir::Files, QDir::Name);
    ASSERT_GE(scripts.size(), 10);
    for (const QString &name : scripts) {
        SCOPED_TRACE(name.toStdString());
        TpsCompiler host;
        ColumnsProvider provider;
        host.setDataSetProvider(&provider);
        host.setScript(readUtf8(dir.filePath(name)));
        QStringList got;
        try {
            host.CompileAndRun();
        } catch (EGeneratorError &e) {
            host.debugOut()->add(e.message());
        }
        got = host.debugOut()->lines();
        tStringHash *map = host.stringHashTable();
        for (auto i = map->getIterator(); i->isValid(); i->next()) {
            auto *list = dynamic_cast<TStringList *>(i->getValue());
            QString value = list ? list->lines().join("|") : QString("<object>");
            got << "MAP " + i->getKey() + " = " + value.replace("\r", "\\r").replace("\n", "\\n");
        }
        QString expected = readUtf8(dir.filePath(QFileInfo(name).completeBaseName() + ".out"));
        EXPECT_EQ(got.join('\n').toStdString() + "\n", expected.toStdString());
    }
}

} // namespace
