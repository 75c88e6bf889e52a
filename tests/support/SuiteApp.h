#pragma once

#include <QByteArray>
#include <memory>

namespace pandrel::test {

// The Qt application a test suite runs with, with the arguments it keeps a
// reference to: made when the suite starts, gone when it ends.
template <class App> class SuiteApp {
public:
    explicit SuiteApp(const char* name) : m_name(name)
    {
        m_argv[0] = m_name.data();
        m_app = std::make_unique<App>(m_argc, m_argv);
    }
    SuiteApp(const SuiteApp&) = delete;
    SuiteApp& operator=(const SuiteApp&) = delete;

private:
    QByteArray m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<App> m_app;
};

} // namespace pandrel::test
