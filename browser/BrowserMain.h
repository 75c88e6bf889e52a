#pragma once

namespace pandrel {

// The program pandrel-browser: [--service] [--register] [ADDRESS|FILE].
class BrowserMain {
public:
    static int run(int argc, char** argv);

private:
    static int registerBrowser();
};

} // namespace pandrel
