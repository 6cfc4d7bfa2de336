#pragma once
// The database connection as the windows read it: whether a session is open, the active
// connection's protocol, its query and table. The connection code sets the fields and
// then calls notifyChanged(), so the windows re-read them.
#include <QObject>
#include <QString>

class TConnectionState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isConnect = false;
    int DBActive = 0;
    QString protocol;
    QString sql;
    QString nameTable;
    // The protocol's folder under the library folders, and its metadata file name.
    QString dirDatabase;
    QString metadataPathFile;

    void notifyChanged();

signals:
    void changed();
};
