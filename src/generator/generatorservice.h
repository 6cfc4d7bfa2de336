#pragma once
// The generator's long-lived objects, one of each for the whole run: the query factory,
// the XML-from-database generator over it and the template generator over that. The
// connection sets the factory's session and the generator's protocol.
#include "database/dataseprovider.h"
#include "generator/xmlcatalogue.h"
#include "generator/xmlquery.h"
#include "scripting/scriptrunner.h"

struct TFolderSettings;

class TGeneratorService {
public:
    TGeneratorService(const TFolderSettings &folders, TScriptBoxes scriptBoxes);
    TGeneratorService(const TGeneratorService &) = delete;
    TGeneratorService &operator=(const TGeneratorService &) = delete;

    TDataseProvider dataseProvider;
    TXMLQuery xmlQuery;
    TXMLCatalogue catalogue;
};
