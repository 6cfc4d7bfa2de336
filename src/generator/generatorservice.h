#pragma once
// The generator's long-lived objects, one of each for the whole run: the query factory,
// the XML-from-database generator over it and the template generator over that. The
// connection sets the factory's session and the generator's protocol.
#include "database/dataseprovider.h"
#include "database/generatorport.h"
#include "generator/xmlcatalogue.h"
#include "generator/xmlquery.h"
#include "scripting/scriptrunner.h"

struct TFolderSettings;

class TGeneratorService : public IGeneratorPort {
public:
    TGeneratorService(const TFolderSettings &folders, TScriptBoxes scriptBoxes);
    TGeneratorService(const TGeneratorService &) = delete;
    TGeneratorService &operator=(const TGeneratorService &) = delete;

    TDataseProvider &queryFactory() override { return dataseProvider; }
    void SetDBProtocol(const QString &protocol) override { catalogue.SetDBProtocol(protocol); }
    QString XMLFromDatabase(TDataseProvider &provider, const QString &resourceXml,
                            const QString &name) const override;

    TDataseProvider dataseProvider;
    TXMLQuery xmlQuery;
    TXMLCatalogue catalogue;
};
