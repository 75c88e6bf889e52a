#pragma once

namespace pandrel {

// The page script with its word table, as UTF-8 text. Run in a page, it
// defines PandrelPage (see page.js).
const char* pageScriptSource();

} // namespace pandrel
