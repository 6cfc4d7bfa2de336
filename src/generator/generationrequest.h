#pragma once
#include <QString>

// One generation: the template, the object, the output file's name parts and folders,
// the database resource and the options. Built afresh by each caller.
struct TGenerationRequest {
    QString templatePath; // the template's style sheet
    QString objectName;
    QString prefix;
    QString suffix;
    QString extension;
    QString outputFolder;
    QString xmlFolder; // where the object's XML goes when xmlFile is set
    QString dbResource;
    bool keyCheck = false; // the object's XML must show a primary key
    bool xmlFile = false;  // the object's XML is saved as well
    // Loads the resource afresh even when it is the one loaded last (it may have changed).
    bool reloadResource = false;
};
