#pragma once
// Sets an environment variable for the length of a scope and restores what was there
// (set or not) when the scope ends, however the test leaves it.
#include <QByteArray>
#include <QtGlobal>

class TEnvOverride {
public:
    TEnvOverride(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~TEnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    TEnvOverride(const TEnvOverride &) = delete;
    TEnvOverride &operator=(const TEnvOverride &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_saved;
};
