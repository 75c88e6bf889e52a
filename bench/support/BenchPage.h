#pragma once

#include <QString>
#include <functional>

class QTemporaryDir;

namespace pandrel::bench {

// The form rows of the generated fill page, about `elements` elements: a
// caption cell, an input found by caption, one found by name and an unknown
// one per row. The fill and floor benchmarks measure the same page.
QString formRows(int elements);

// Writes html into dir as name; the path, or empty when it cannot be written.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& html);

// Polls cond, keeping the event loop running, until it holds or ms pass.
bool waitUntil(const std::function<bool()>& cond, int ms);

} // namespace pandrel::bench
