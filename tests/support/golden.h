#pragma once
// Golden files: a result compared byte for byte with the file that holds it.
// With ORLENTA_UPDATE_GOLDEN set, a result that differs is written over the file and
// the test still fails, naming the file, so an update is never taken for a pass.
#include <QByteArray>
#include <QString>

void ExpectGolden(const QByteArray &got, const QString &path);
