#pragma once
// A list of text lines that can be stored as a value in a tStringHash. The control-file
// reader, the XSL preparation and the script host keep their values in such lists.
#include "object.h"

#include <QString>
#include <QStringList>

class TStringList : public TObject {
public:
    TStringList() = default;
    explicit TStringList(const QStringList &lines) : m_lines(lines) {}

    std::string className() const override { return "TStringList"; }

    // Appends a line and returns its index.
    int add(const QString &line);
    int count() const { return int(m_lines.size()); }
    const QString &strings(int index) const { return m_lines.at(index); }
    void clear() { m_lines.clear(); }

    // Every line followed by CR LF, as the lists' text has always been built.
    QString text() const;
    // Splits at CR LF, LF or a lone CR; a final line end adds no empty line.
    void setText(const QString &text);

    QStringList &lines() { return m_lines; }
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};
