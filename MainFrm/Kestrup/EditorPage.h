#pragma once

#include <QString>
#include <chrono>

namespace pandrel {

struct Services;

// The profile editor's host page: a new browser window into which the page
// embedding ActXpageInfo.Dossel is written.

// The editor window's title (before the browser's own suffix).
inline constexpr char kEditorTitle[] = "[Pandrel] 编辑填表资料";

// The page text for a class identifier as read from the registry (braces and
// perhaps a trailing null included) and the install directory.
QString editorPageHtml(const QString& registryClsid, const QString& installDir);

// Opens a new browser window on the install directory's blank page and writes
// the editor page into it once that page has loaded (or the wait runs out).
void OpenEditorPage(const Services& services, const QString& installDir,
                    std::chrono::milliseconds loadBound = std::chrono::seconds(10));

// The profile menu's "编辑_添加".
void mnu_WebEdit1_Click(const Services& services, const QString& installDir);

} // namespace pandrel
