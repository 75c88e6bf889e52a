// How well each recognition mode fills real forms: every page of the corpus
// (bench/corpus/pages) is loaded into a real browser over http and filled
// once in the classic and once in the enhanced mode through Plenvo.Fillin;
// every box is then scored against the hand-made labels (labels.json). In
// Chromium and Firefox the fill goes through the extension and
// pandrel-bridge, as a user's does; with more than one browser, the boxes
// that the browsers fill differently are listed at the end.
//
// Run inside a display session with a private bus: bench/corpus/run.sh
// Arguments: [--corpus DIR] [--browser bundled|chromium|firefox|all]...
// [PAGE...] (page files without ".html"; all by default). --browser may be
// given more than once, or name several browsers joined by commas; the
// bundled browser by default.
#include "bench/support/BenchPage.h"
#include "bench/support/BridgedBrowser.h"
#include "bench/support/PageServer.h"
#include "common/FillRules.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/Scoutel/BrowserLocator.h"
#include "components/browseraccess/DBusBrowserAccess.h"
#include "components/browseraccess/DBusElement.h"
#include "platform/ComponentEntry.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "platform/x11/X11WindowSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <optional>

using namespace pandrel;

namespace {

// One labelled box: its position among the page's input and textarea
// elements, and the field a person wants there ("" for none).
struct Label {
    int box = 0;
    QString name;
    QString id;
    QString caption;
    QString field;
};

struct Page {
    QString file;
    int boxes = 0;
    std::vector<Label> labels;
};

std::vector<Page> readLabels(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (doc.isNull()) {
        *error = path + QStringLiteral(": ") + parse.errorString();
        return {};
    }
    std::vector<Page> pages;
    for (const QJsonValue& p : doc.object().value(QStringLiteral("pages")).toArray()) {
        Page page;
        page.file = p[QStringLiteral("page")].toString();
        page.boxes = p[QStringLiteral("boxes")].toInt();
        for (const QJsonValue& l : p[QStringLiteral("labels")].toArray()) {
            const QJsonValue field = l[QStringLiteral("field")];
            page.labels.push_back(
                {l[QStringLiteral("box")].toInt(), l[QStringLiteral("name")].toString(),
                 l[QStringLiteral("id")].toString(), l[QStringLiteral("caption")].toString(),
                 field.isDouble() ? QString::number(field.toInt()) : field.toString()});
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

// Distinct values, each of a form the pages' own checks accept (an e-mail
// address, digits for the phone, fax and postcode), so that a value read
// back names its field.
std::array<QString, StoreLayout::kFieldCount + 1> profileValues()
{
    std::array<QString, StoreLayout::kFieldCount + 1> v;
    for (int k = 1; k <= StoreLayout::kFieldCount; ++k)
        v[std::size_t(k)] = QStringLiteral("v%1-值").arg(k);
    v[2] = QStringLiteral("http://v2.example.com/");
    v[7] = QStringLiteral("100007");
    v[8] = QStringLiteral("v8user");
    v[10] = QStringLiteral("李明");
    v[11] = QStringLiteral("v11@example.com");
    v[12] = QStringLiteral("13800000012");
    v[13] = QStringLiteral("010-00000013");
    v[14] = QStringLiteral("110101199001010014");
    v[15] = QStringLiteral("v15-Pass!");
    return v;
}

const char* fieldName(const QString& field)
{
    static const char* const names[] = {
        "",        "site name", "url",        "keywords", "site description", "company",
        "address", "postcode",  "login name", "city",     "full name",        "e-mail",
        "phone",   "fax",       "ID number",  "password"};
    if (field == QLatin1String("given")) return "given name";
    if (field == QLatin1String("family")) return "family name";
    const int k = field.toInt();
    return k >= 1 && k <= 15 ? names[k] : "none";
}

class Scorer {
public:
    Scorer() : m_values(profileValues()) {}

    QString value(const QString& field) const
    {
        if (field == QLatin1String("given") || field == QLatin1String("family"))
            return FillRules::namePart(m_values[10], field);
        const int k = field.toInt();
        return k >= 1 && k <= StoreLayout::kFieldCount ? m_values[std::size_t(k)] : QString();
    }
    const std::array<QString, StoreLayout::kFieldCount + 1>& values() const { return m_values; }

    // The field whose value this is, for the report.
    QString fieldOf(const QString& got) const
    {
        for (const char* part : {"given", "family"})
            if (got == value(QLatin1String(part))) return QLatin1String(part);
        for (int k = 1; k <= StoreLayout::kFieldCount; ++k)
            if (got == m_values[std::size_t(k)]) return QString::number(k);
        return {};
    }

private:
    std::array<QString, StoreLayout::kFieldCount + 1> m_values;
};

enum Outcome { Correct, Wrong, Missed, Spurious, KeptEmpty, OutcomeCount };
const char* const kOutcomeNames[] = {"correct", "wrong", "missed", "spurious", "kept empty"};

struct Tally {
    std::array<int, OutcomeCount> n{};
    Tally& operator+=(const Tally& o)
    {
        for (int i = 0; i < OutcomeCount; ++i)
            n[std::size_t(i)] += o.n[std::size_t(i)];
        return *this;
    }
};

// A component library registered into the rig's own hive, as pandrel-regsvr does.
bool registerLibrary(IRegistry& registry, const QString& path)
{
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto entry = reinterpret_cast<entry::RegisterServer>(::dlsym(handle, entry::kRegisterServer));
    RegistrationContext context;
    context.registry = &registry;
    context.libraryPath = path;
    const bool ok = entry && entry(&context) == 0;
    ::dlclose(handle);
    return ok;
}

// The browsers the corpus runs in: the bundled one, or Chromium or Firefox
// through the extension and the bridge.
using Browser = std::optional<bench::BridgedBrowser::Kind>;

const char* browserName(const Browser& browser)
{
    return browser ? bench::BridgedBrowser::name(*browser) : "bundled";
}

class Rig {
public:
    explicit Rig(Browser browser)
        : m_registry(m_dir.filePath(QStringLiteral("user.db")),
                     m_dir.filePath(QStringLiteral("machine.db"))),
          m_protection(m_dir.filePath(QStringLiteral("key"))),
          m_store(m_dir.filePath(QStringLiteral("settings.db")), m_protection),
          m_runtime(m_registry), m_browsers(QStringLiteral(PANDREL_APPDIR "/pandrel-browser"))
    {
        m_services.settings = &m_store;
        m_services.registry = &m_registry;
        m_services.windows = &m_windows;
        m_services.browser = &m_browsers;
        m_services.runtime = &m_runtime;
        m_runtime.setServices(m_services);
        if (browser) m_bridged.emplace(*browser);
    }

    ~Rig()
    {
        // The bundled browser outlives the rig: its window goes out of the
        // way of the next browser's fill.
        if (m_browser && !m_bridged) m_browser->setVisible(false);
    }

    // The profile in slot 1, chosen, with empty learned lists.
    bool setUp(const Scorer& scorer)
    {
        if (!registerLibrary(m_registry, QStringLiteral(PANDREL_APPDIR "/libPlenvo.so")))
            return false;
        const QString app = StoreLayout::app();
        m_store.setValue(app, StoreLayout::tag(), StoreLayout::regAlready(),
                         StoreLayout::regAlready());
        for (int k = 1; k <= StoreLayout::kFieldCount; ++k)
            m_store.setValue(app, StoreLayout::tag(), StoreLayout::fieldKey(k),
                             QStringLiteral("|"));
        StoreLayout::setFlag(m_store, 1);
        std::vector<StoreOp> ops;
        for (int k = 1; k <= StoreLayout::kFieldCount; ++k)
            ops.push_back(StoreLayout::writeField(1, k, scorer.values()[std::size_t(k)]));
        return StoreLayout::apply(m_store, ops);
    }

    bool setMode(StoreLayout::Recognition mode)
    {
        return StoreLayout::setRecognition(m_store, mode);
    }

    // The one browser window, on `blank`, shown and in front of every other window.
    bool openBrowser(const QString& blank)
    {
        if (!m_windows.hasDisplay()) return false;
        if (m_bridged) {
            m_browser = m_bridged->start(blank, 90000);
        } else {
            m_browser = m_browsers.createBrowser();
            if (m_browser) m_browser->setVisible(true);
        }
        if (!m_browser) return false;
        // A bridge knows its window on the screen once the window has drawn.
        WindowId id = 0;
        if (!bench::waitUntil([&] { return (id = m_browser->hwnd().value_or(0)) != 0; }, 30000))
            return false;
        m_windows.raiseAndActivate(id);
        // The window the fill will take for its target.
        return bench::waitUntil(
            [&] { return BrowserLocator::FindIEWindow(&m_windows, &m_browsers) == id; }, 30000);
    }

    // Positions in All of the input and textarea elements, once the
    // document holds exactly `boxes` of them.
    std::vector<int> load(const QString& url, int boxes, const QString& blank)
    {
        std::vector<int> at;
        auto count = [&](int wanted) {
            at.clear();
            std::unique_ptr<IDocument> doc = m_browser->document();
            const auto info = doc ? doc->allInfo() : std::nullopt;
            if (!info) return false;
            for (int i = 0; i < int(info->size()); ++i) {
                const QString& tag = (*info)[std::size_t(i)].tagName;
                if (tag == QLatin1String("INPUT") || tag == QLatin1String("TEXTAREA"))
                    at.push_back(i);
            }
            return int(at.size()) == wanted;
        };
        // A page without boxes between two loads, so that the count is never
        // the last page's. It is served like the others: the extension's
        // script does not run in about:blank.
        m_browser->navigate(blank);
        if (!bench::waitUntil([&] { return count(0); }, 30000)) return {};
        m_browser->navigate(url);
        if (!bench::waitUntil([&] { return count(boxes); }, 30000)) return {};
        return at;
    }

    // The value of every element at, "" when it cannot be read.
    std::vector<QString> values(const std::vector<int>& at)
    {
        std::vector<QString> out;
        std::unique_ptr<IDocument> doc = m_browser->document();
        for (int i : at) {
            std::unique_ptr<IElement> el = doc ? doc->allItem(i) : nullptr;
            auto* dbus = dynamic_cast<DBusElement*>(el.get());
            out.push_back(dbus ? dbus->property(QStringLiteral("value")).value_or(QString())
                               : QString());
        }
        return out;
    }

    std::vector<QString> names(const std::vector<int>& at)
    {
        std::vector<QString> out;
        std::unique_ptr<IDocument> doc = m_browser->document();
        const auto info = doc ? doc->allInfo() : std::nullopt;
        for (int i : at)
            out.push_back(info && i < int(info->size()) ? (*info)[std::size_t(i)].name : QString());
        return out;
    }

    bool fill()
    {
        ComPtr<> f = m_runtime.createByProgId(QStringLiteral("Plenvo.Fillin"));
        if (!f) return false;
        f.reset();
        return true;
    }

private:
    QTemporaryDir m_dir;
    SqliteRegistry m_registry;
    SodiumDataProtection m_protection;
    SqliteSettingsStore m_store;
    DlComponentRuntime m_runtime;
    X11WindowSystem m_windows;
    DBusBrowserAccess m_browsers;
    Services m_services;
    std::optional<bench::BridgedBrowser> m_bridged;
    std::unique_ptr<IBrowser> m_browser;
};

struct Finding {
    Outcome outcome;
    QString line;
};

QString quoted(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("(empty)") : QLatin1Char('"') + s + QLatin1Char('"');
}

QString pageName(const Page& page)
{
    return QString(page.file).remove(QStringLiteral(".html"));
}

const std::array<StoreLayout::Recognition, 2> kModes = {StoreLayout::Recognition::Classic,
                                                        StoreLayout::Recognition::Enhanced};
const char* const kModeNames[] = {"classic", "enhanced"};

// One browser's run of the corpus.
struct Run {
    Browser browser;
    std::vector<std::array<Tally, 2>> tallies;    // per page, per mode
    std::array<std::vector<Finding>, 2> findings; // per mode
    std::array<int, 2> stray{};                   // unlabelled boxes written, per mode
    // Per page and mode, what the fill wrote into each labelled box ("" for nothing).
    std::vector<std::array<std::vector<QString>, 2>> got;
};

// Fills every page in both modes in one browser and scores each box; false,
// having said why, when the browser or a page cannot be used.
bool runCorpus(Run& run, const std::vector<Page>& pages, const bench::PageServer& server,
               const Scorer& scorer)
{
    const char* browser = browserName(run.browser);
    Rig rig(run.browser);
    const QString blank = server.url(QString());
    if (!rig.setUp(scorer) || !rig.openBrowser(blank)) {
        std::fprintf(
            stderr, "corpus_bench: %s: needs a display, a session bus, libPlenvo.so and %s\n",
            browser,
            run.browser ? "the browser with the extension and pandrel-bridge" : "pandrel-browser");
        return false;
    }
    run.tallies.assign(pages.size(), {});
    run.got.assign(pages.size(), {});
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Page& page = pages[p];
        for (std::size_t m = 0; m < kModes.size(); ++m) {
            if (!rig.setMode(kModes[m])) {
                std::fprintf(stderr, "corpus_bench: the recognition mode cannot be stored\n");
                return false;
            }
            const std::vector<int> at = rig.load(server.url(page.file), page.boxes, blank);
            if (at.empty()) {
                std::fprintf(stderr,
                             "corpus_bench: %s: %s did not load with %d input and textarea "
                             "elements\n",
                             browser, qPrintable(page.file), page.boxes);
                return false;
            }
            const std::vector<QString> names = rig.names(at);
            for (const Label& l : page.labels)
                if (l.box < 0 || l.box >= page.boxes || names[std::size_t(l.box)] != l.name) {
                    std::fprintf(stderr, "corpus_bench: %s has no box %d named \"%s\"\n",
                                 qPrintable(page.file), l.box, qPrintable(l.name));
                    return false;
                }
            const std::vector<QString> before = rig.values(at);
            if (!rig.fill()) {
                std::fprintf(stderr, "corpus_bench: Plenvo.Fillin cannot be created\n");
                return false;
            }
            const std::vector<QString> after = rig.values(at);

            std::vector<bool> labelled(at.size(), false);
            Tally& t = run.tallies[p][m];
            for (const Label& l : page.labels) {
                labelled[std::size_t(l.box)] = true;
                // A value the page had before the fill (the "http://" some
                // directories put in their address box) counts as empty.
                const QString got = after[std::size_t(l.box)] == before[std::size_t(l.box)]
                                        ? QString()
                                        : after[std::size_t(l.box)];
                run.got[p][m].push_back(got);
                const QString want = scorer.value(l.field);
                Outcome o;
                if (l.field.isEmpty())
                    o = got.isEmpty() ? KeptEmpty : Spurious;
                else
                    o = got == want ? Correct : got.isEmpty() ? Missed : Wrong;
                ++t.n[o];
                if (o == Correct || o == KeptEmpty) continue;
                const QString gotField = scorer.fieldOf(got);
                run.findings[m].push_back(
                    {o, QStringLiteral("%1 %2 #%3 name=%4 id=%5 \"%6\": want %7%8, got %9%10")
                            .arg(QLatin1String(kOutcomeNames[o]), -9)
                            .arg(pageName(page))
                            .arg(l.box)
                            .arg(l.name.isEmpty() ? QStringLiteral("-") : l.name)
                            .arg(l.id.isEmpty() ? QStringLiteral("-") : l.id)
                            .arg(l.caption)
                            .arg(QLatin1String(fieldName(l.field)))
                            .arg(l.field.isEmpty() ? QString() : QLatin1Char(' ') + quoted(want))
                            .arg(quoted(got))
                            .arg(gotField.isEmpty() || got.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" (%1)").arg(
                                           QLatin1String(fieldName(gotField))))});
            }
            // A box left out of the labels (hidden, read-only, not a text box)
            // must not change either.
            for (std::size_t i = 0; i < at.size(); ++i)
                if (!labelled[i] && after[i] != before[i]) {
                    ++run.stray[m];
                    run.findings[m].push_back(
                        {Spurious, QStringLiteral("unlabelled %1 #%2 name=%3: got %4")
                                       .arg(pageName(page))
                                       .arg(i)
                                       .arg(names[i])
                                       .arg(quoted(after[i]))});
                }
        }
    }
    return true;
}

void printRun(const Run& run, const std::vector<Page>& pages)
{
    int boxes = 0, wanted = 0;
    for (const Page& page : pages) {
        boxes += int(page.labels.size());
        for (const Label& l : page.labels)
            if (!l.field.isEmpty()) ++wanted;
    }
    std::printf("corpus_bench in %s: %zu forms, %d boxes (%d to fill, %d to keep empty)\n\n",
                browserName(run.browser), pages.size(), boxes, wanted, boxes - wanted);
    std::printf("%-34s %5s %5s | %-8s %3s %3s %3s %3s | %-8s %3s %3s %3s %3s\n", "form", "boxes",
                "want", "classic", "C", "W", "M", "S", "enhanced", "C", "W", "M", "S");
    std::array<Tally, 2> total;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        int want = 0;
        for (const Label& l : pages[p].labels)
            if (!l.field.isEmpty()) ++want;
        std::printf("%-34s %5zu %5d |", qPrintable(pageName(pages[p])), pages[p].labels.size(),
                    want);
        for (std::size_t m = 0; m < 2; ++m) {
            const Tally& t = run.tallies[p][m];
            std::printf(" %-8s %3d %3d %3d %3d |", "", t.n[Correct], t.n[Wrong], t.n[Missed],
                        t.n[Spurious]);
            total[m] += t;
        }
        std::printf("\n");
    }
    std::printf("%-34s %5d %5d |", "total", boxes, wanted);
    for (std::size_t m = 0; m < 2; ++m)
        std::printf(" %-8s %3d %3d %3d %3d |", "", total[m].n[Correct], total[m].n[Wrong],
                    total[m].n[Missed], total[m].n[Spurious]);
    std::printf("\n\nC correct, W another value than the wanted one, M left empty, S filled where "
                "none belongs\n");
    for (std::size_t m = 0; m < 2; ++m)
        std::printf("%-8s correct %d of %d boxes to fill (%.1f%%), wrong %d, missed %d, spurious "
                    "%d of %d to keep "
                    "empty, unlabelled boxes written %d\n",
                    kModeNames[m], total[m].n[Correct], wanted,
                    wanted ? 100.0 * total[m].n[Correct] / wanted : 0.0, total[m].n[Wrong],
                    total[m].n[Missed], total[m].n[Spurious], boxes - wanted, run.stray[m]);
    for (std::size_t m = 0; m < 2; ++m) {
        std::printf("\n%s, every box not as labelled:\n", kModeNames[m]);
        for (Outcome o : {Wrong, Spurious, Missed})
            for (const Finding& f : run.findings[m])
                if (f.outcome == o) std::printf("  %s\n", qPrintable(f.line));
    }
}

// The browsers side by side: the totals, then every labelled box that not
// every browser filled alike.
void printComparison(const std::vector<Run>& runs, const std::vector<Page>& pages)
{
    std::printf("\nbrowsers compared, correct / wrong / missed / spurious:\n\n");
    std::printf("| browser | classic C | W | M | S | enhanced C | W | M | S |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Run& run : runs) {
        std::array<Tally, 2> total;
        for (const auto& t : run.tallies) {
            total[0] += t[0];
            total[1] += t[1];
        }
        std::printf("| %s |", browserName(run.browser));
        for (const Tally& t : total)
            std::printf(" %d | %d | %d | %d |", t.n[Correct], t.n[Wrong], t.n[Missed],
                        t.n[Spurious]);
        std::printf("\n");
    }
    std::printf("\nboxes the browsers filled differently:\n");
    int differences = 0;
    for (std::size_t m = 0; m < 2; ++m)
        for (std::size_t p = 0; p < pages.size(); ++p)
            for (std::size_t b = 0; b < pages[p].labels.size(); ++b) {
                const QString& first = runs.front().got[p][m][b];
                if (std::all_of(runs.begin(), runs.end(),
                                [&](const Run& r) { return r.got[p][m][b] == first; }))
                    continue;
                ++differences;
                const Label& l = pages[p].labels[b];
                QString line = QStringLiteral("  %1 %2 #%3 name=%4 id=%5:")
                                   .arg(QLatin1String(kModeNames[m]))
                                   .arg(pageName(pages[p]))
                                   .arg(l.box)
                                   .arg(l.name.isEmpty() ? QStringLiteral("-") : l.name)
                                   .arg(l.id.isEmpty() ? QStringLiteral("-") : l.id);
                for (const Run& r : runs)
                    line += QStringLiteral(" %1 %2").arg(QLatin1String(browserName(r.browser)),
                                                         quoted(r.got[p][m][b]));
                std::printf("%s\n", qPrintable(line));
            }
    if (differences == 0) std::printf("  none: every browser filled every box alike\n");
}

// The browsers of "--browser" words: bundled, chromium, firefox, all, or
// several joined by commas; nothing when a word names none.
std::optional<std::vector<Browser>> takeBrowsers(QStringList& args)
{
    std::vector<Browser> out;
    for (int i = 0; i < args.size();) {
        if (args[i] != QLatin1String("--browser")) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) return std::nullopt;
        for (const QString& word : args[i + 1].split(QLatin1Char(','))) {
            std::vector<Browser> named;
            if (word == QLatin1String("all"))
                named = {std::nullopt, bench::BridgedBrowser::Kind::Chromium,
                         bench::BridgedBrowser::Kind::Firefox};
            else if (word == QLatin1String("bundled"))
                named = {std::nullopt};
            else if (const auto kind = bench::BridgedBrowser::kindOf(word))
                named = {*kind};
            else
                return std::nullopt;
            for (const Browser& b : named)
                if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
        }
        args.remove(i, 2);
    }
    if (out.empty()) out.push_back(std::nullopt);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString corpus = QStringLiteral(PANDREL_CORPUS_DIR);
    if (args.size() >= 2 && args[0] == QLatin1String("--corpus")) {
        corpus = args[1];
        args = args.mid(2);
    }
    const std::optional<std::vector<Browser>> browsers = takeBrowsers(args);
    if (!browsers) {
        std::fprintf(stderr, "corpus_bench: --browser is bundled, chromium, firefox or all\n");
        return 2;
    }
    QString error;
    std::vector<Page> pages = readLabels(corpus + QStringLiteral("/labels.json"), &error);
    if (pages.empty()) {
        std::fprintf(stderr, "corpus_bench: %s\n",
                     error.isEmpty() ? "no pages" : qPrintable(error));
        return 1;
    }
    if (!args.isEmpty())
        std::erase_if(pages, [&](const Page& p) { return !args.contains(pageName(p)); });

    bench::PageServer server(corpus + QStringLiteral("/pages"));
    if (server.port() == 0) {
        std::fprintf(stderr, "corpus_bench: python3 -m http.server did not start\n");
        return 1;
    }
    const Scorer scorer;
    std::vector<Run> runs;
    for (const Browser& browser : *browsers) {
        Run run;
        run.browser = browser;
        if (!runCorpus(run, pages, server, scorer)) return 1;
        if (!runs.empty()) std::printf("\n\n");
        printRun(run, pages);
        std::fflush(stdout);
        runs.push_back(std::move(run));
    }
    if (runs.size() > 1) printComparison(runs, pages);
    return 0;
}
