#pragma once

#include "common/StoreLayout.h"
#include "platform/BrowserAccess.h"

#include <QString>
#include <QStringList>
#include <optional>

class QTemporaryDir;

namespace pandrel::bench {

using Recognition = StoreLayout::Recognition;

// Takes "--mode classic|enhanced" out of args: the mode, classic when args
// name none (the figures of earlier runs are classic), nothing when the
// word after --mode is neither.
std::optional<Recognition> takeMode(QStringList& args);
const char* modeName(Recognition mode);

// The fill page of a floor run in `mode`, written into dir as name: the
// classic page and the floor script (bench/floor/floor.js), or, enhanced,
// the page whose rows end in a box only the enhanced recognition fills, the
// page script the build makes (as the browsers run it) and the floor script,
// which then runs the page script's recognizer after its own rules. After
// the form come the result box, the trigger box and the scripts, so the
// result and trigger boxes are the third and second element from the end.
// The path, or empty when a script or the page cannot be written.
QString writeFloorPage(const QTemporaryDir& dir, const QString& name, int elements,
                       Recognition mode);

struct FloorRun {
    double ms = -1;      // the page's own time of its recognition and writes
    int written = 0;     // boxes it wrote
    int foundFilled = 0; // boxes holding a value before it started: what the fill before wrote
    QString parts;       // enhanced: ms of ClearFilled/classic/Recognize/SetBoxValues
};

// One floor run on a page of writeFloorPage, whose document holds `length`
// elements: writes the trigger box (again while the browser refuses it, as
// it does a box not yet laid out) and waits up to timeoutMs for the page's
// answer, which the page gives once that write has returned. The page empties its boxes before and
// after the timed part, so the run and the fill after it each find an empty form, as a first fill
// does.
std::optional<FloorRun> floorRun(IDocument& doc, int length, int run, int timeoutMs);

} // namespace pandrel::bench
