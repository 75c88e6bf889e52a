// isTagIdx and IncloudwordIdx with any learned lists, custom captions, element
// names and caption texts.
#include "FuzzInput.h"
#include "components/Plenvo/Fillin.h"

using namespace pandrel;
using pandrel::fuzz::require;

// Cuts one input into learned lists, a caption list, an element name and a caption, in that order,
// and aborts when an index lies outside 0 to 22 or has no list behind it. A name counts only when
// found between bars, a caption when it contains a word of the list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    Fillin f{Services{}};
    f.setNameKeys();
    f.setCaptionKeys();
    const int learned = in.byte() % 4;
    for (int n = 0; n < learned; ++n)
        f.LearnedKeys[std::size_t(1 + in.byte() % 22)] = in.text();
    // Lands on lists 16 to 22; a byte of 9 gives 16 + 2 = 18.
    f.CaptionKeys[std::size_t(16 + in.byte() % 7)] = in.text();

    const QString name = in.text();
    QString wrapped = name;
    const short k = f.isTagIdx(wrapped);
    require(k >= 0 && k <= 22);
    if (name.isEmpty()) {
        require(k == 0 && wrapped.isEmpty());
    } else {
        require(wrapped == QLatin1Char('|') + name + QLatin1Char('|'));
        if (k > 0)
            require(f.LearnedKeys[std::size_t(k)].contains(wrapped) ||
                    (k <= 15 && f.NameKeys[std::size_t(k)].contains(wrapped)));
    }

    const QString caption = in.text();
    const short c = f.IncloudwordIdx(caption);
    require(c >= 0 && c <= 22);
    if (c > 0) {
        // Any of the first 50 words of list c may account for the match.
        bool found = false;
        for (short w = 1; w <= 50 && !found; ++w) {
            const QString word = Fillin::StripWord(f.CaptionKeys[std::size_t(c)], w);
            found = !word.isEmpty() && caption.contains(word);
        }
        require(found);
    }
    return 0;
}
