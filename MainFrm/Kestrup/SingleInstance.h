#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace pandrel {

// One resident program per user: a lock file in the user's folder, held for
// the life of the process. A lock left by a process that died is taken over.
class SingleInstance final {
public:
    explicit SingleInstance(const QString& userDir);
    ~SingleInstance();
    // False when another instance holds the lock.
    bool acquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace pandrel
