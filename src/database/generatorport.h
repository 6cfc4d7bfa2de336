#pragma once
// What the database windows and the script editor need of the template generator, which
// stands above them: the query factory it runs on, the protocol of a new connection, and a
// database resource's XML. The generator implements it; the windows receive it with their
// services.
#include <QString>

class TDataseProvider;

class IGeneratorPort {
public:
    virtual ~IGeneratorPort() = default;
    // The query factory shared with the generator; its session is the connection's.
    virtual TDataseProvider &queryFactory() = 0;
    // Tells the generator the protocol of the connection just made.
    virtual void SetDBProtocol(const QString &protocol) = 0;
    // The indented XML of the database resource (its text) for the object named, run on the
    // query factory given, in a working folder of its own. Touches nothing shared, so it may
    // run on a worker thread with that thread's factory. Raises what the generator raises.
    virtual QString XMLFromDatabase(TDataseProvider &provider, const QString &resourceXml,
                                    const QString &name) const = 0;
};
