#pragma once

namespace pandrel {

// pandrel-bridge: started by Chromium or Firefox for the Pandrel extension,
// with the native messaging pipe on stdin and stdout.
//   pandrel-bridge [ORIGIN|MANIFEST EXTENSION-ID]   serve the browser that started it
//   pandrel-bridge --host-manifests APPDIR CHROMIUM-DIR FIREFOX-DIR
//                                                   installation step: write the host manifests
class BridgeMain final {
public:
    static int run(int argc, char** argv);
};

} // namespace pandrel
