// StripWord on any list and word number.
#include "FuzzInput.h"
#include "components/Plenvo/Fillin.h"

using namespace pandrel;
using pandrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const short i = short(int(in.byte()) - 8);
    const QString list = in.text();
    const QString word = Fillin::StripWord(list, i);
    require(!word.contains(QLatin1Char('|')));
    require(word.size() <= list.size());
    if (!word.isEmpty()) require(list.contains(word + QLatin1Char('|')));
    // Word i is what lies between bar i-1 and bar i.
    if (i >= 1 && i <= 50 && list.count(QLatin1Char('|')) >= i)
        require(word == list.section(QLatin1Char('|'), i - 1, i - 1));
    return 0;
}
