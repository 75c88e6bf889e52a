// A process that writes the real settings store in a loop the way the learner
// and the editor do, and says on stdout what it is about to write ("W ...")
// and what the store acknowledged ("A ..."). The crash tests kill it at random
// moments and hold the store to every acknowledged line.
//
//   reliability_store_writer learn|save|both DBFILE KEYFILE SEED [COUNT [TAG]]
//
// COUNT 0 (the default) writes until killed. Exit 0 when every write was
// acknowledged, 1 on the first refused write, 2 on bad arguments.
#include "DeepIdx/Tessik/TagMod.h"
#include "StoreWriterProtocol.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "platform/sodium/SodiumDataProtection.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

using namespace pandrel;
using namespace pandrel::reliability;

namespace {

// One line straight to the pipe: a line the parent has read was really sent.
void say(const std::string& line)
{
    std::string out = line + '\n';
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n <= 0) std::_Exit(3);
        p += n;
        left -= size_t(n);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) return 2;
    const std::string mode = argv[1];
    const bool learn = mode == "learn" || mode == "both";
    const bool save = mode == "save" || mode == "both";
    if (!learn && !save) return 2;
    const QString dbFile = QString::fromLocal8Bit(argv[2]);
    const QString keyFile = QString::fromLocal8Bit(argv[3]);
    std::mt19937 random(unsigned(std::strtoul(argv[4], nullptr, 10)));
    const long count = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 0;
    const std::string tag = argc > 6 ? argv[6] : "s";

    SodiumDataProtection protection(keyFile);
    SqliteSettingsStore store(dbFile, protection);
    TagMod tags(&store, nullptr);

    for (long i = 0; count == 0 || i < count; ++i) {
        const bool doLearn = learn && (!save || random() % 2 == 0);
        if (doLearn) {
            const int name = int(random() % kLearnNames);
            const short field = short(1 + random() % 22);
            say(learnLine('W', name, field));
            tags.LearnTag(learnName(name), field);
            // LearnTag says nothing back; the store's own answer is the acknowledgement.
            tags.LoadTags();
            if (!tags.Tags[std::size_t(field)].contains(QLatin1Char('|') + learnName(name) +
                                                        QLatin1Char('|')))
                return 1;
            say(learnLine('A', name, field));
        } else {
            const int slot = int(1 + random() % kSlots);
            // Generations grow per process; the tag keeps two savers apart.
            const std::string generation = tag + std::to_string(i + 1);
            say(saveLine('W', slot, generation));
            if (!store.apply(QLatin1String(kApp),
                             profileSave(slot, QString::fromStdString(generation))))
                return 1;
            say(saveLine('A', slot, generation));
        }
    }
    return 0;
}
