#pragma once

#include "platform/BrowserAccess.h"

#include <QString>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace pandrel::bench {

// Writes html into dir as name; the path, or empty when it cannot be written.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& html);

// The rows of the generated fill page. Classic: a caption cell, an input
// found by caption, one found by name and an unknown one. WithUnnamedBoxes:
// each row also ends in a box without a name, known by its placeholder or
// its label, which only the enhanced recognition fills.
enum class FillRows { Classic, WithUnnamedBoxes };

// Writes the generated fill page of about `elements` elements into dir as
// name, with `tail` after the form; the path, as writeFile. The fill, floor
// and phase benchmarks measure this same page.
QString writeFillPage(const QTemporaryDir& dir, const QString& name, int elements,
                      const QString& tail = {}, FillRows rows = FillRows::Classic);

// Opens the file at path in browser and waits, up to two minutes, for its
// document to hold about `elements` elements; that document, or null.
std::unique_ptr<IDocument> load(IBrowser& browser, const QString& path, int elements);

// Polls cond, keeping the event loop running, until it holds or ms pass.
bool waitUntil(const std::function<bool()>& cond, int ms);

} // namespace pandrel::bench
