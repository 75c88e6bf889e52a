#pragma once

#include <QLoggingCategory>
#include <QString>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcUninstall)

// Ends the user's running resident program before the uninstaller deletes the
// store it shows and writes. The program named in its one-instance lock is
// asked with SIGTERM, which it answers as its exit command does; one that has
// not gone when the wait runs out is killed, so no process keeps the deleted
// profiles on show or writes them back.
class ResidentEnd final {
public:
    enum class Result { NotRunning, Ended, Killed, StillRunning };

    explicit ResidentEnd(QString lockFile, int answerMs = 10000);

    // Returns once the program has gone, or the waits have run out.
    Result run();

private:
    QString m_lockFile;
    int m_answerMs;
};

} // namespace pandrel
