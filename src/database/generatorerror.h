#pragma once
// The error the generator, its control files and the query factory raise.
#include <QString>

#include <stdexcept>

// The text is the message the user sees; what() gives it in UTF-8.
class EGeneratorError : public std::runtime_error {
public:
    explicit EGeneratorError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
