// The site list reader and GetBarField on any bytes.
#include "FuzzInput.h"
#include "MainFrm/Kestrup/SiteList.h"

#include <QByteArray>

using namespace pandrel;
using pandrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const short k = short(int(data[0]) - 8); // a few out of range on both sides
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QStringList lines = siteListLines(bytes);
    for (const QString& line : lines) {
        require(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        for (short field : {short(1), short(2), k}) {
            const QString value = GetBarField(line, field);
            require(!value.contains(QLatin1Char('|')));
            require(value.size() <= line.size());
            if (!value.isEmpty()) require(line.contains(value));
        }
    }
    return 0;
}
