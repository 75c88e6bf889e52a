#include "MainFrm/Kestrup/SingleInstance.h"

#include "platform/Paths.h"

#include <QLockFile>

namespace pandrel {

SingleInstance::SingleInstance(const QString& userDir)
    : m_lock(std::make_unique<QLockFile>(Paths::residentLockFile(userDir)))
{
    // A running instance is never stale however long it runs.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    return m_lock->tryLock(0);
}

} // namespace pandrel
