#pragma once
// The generation requests the generator tests make: the template for one object.
#include "generator/generationrequest.h"

inline TGenerationRequest request(const QString &templatePath, const QString &object,
                                  bool xmlFile = false, bool keyCheck = false)
{
    TGenerationRequest r;
    r.templatePath = templatePath;
    r.objectName = object;
    r.xmlFile = xmlFile;
    r.keyCheck = keyCheck;
    return r;
}
