// How well each recognition mode fills real forms: every page of the corpus
// (bench/corpus/pages) is loaded into the real browser over http and filled
// once in the classic and once in the enhanced mode through Plenvo.Fillin;
// every box is then scored against the hand-made labels (labels.json).
//
// Run inside a display session with a private bus: bench/corpus/run.sh
// Arguments: [--corpus DIR] [PAGE...] (page files without ".html"; all by default).
#include "bench/support/BenchPage.h"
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
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <dlfcn.h>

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

// The pages over http on 127.0.0.1, as a site serves them (the browser
// treats a file: page differently from a site's).
class PageServer {
public:
    explicit PageServer(const QString& dir)
    {
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                         QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--directory"), dir});
        // The server names the free port it took on its first line.
        static const QRegularExpression port(QStringLiteral(" port (\\d+)"));
        const QDeadlineTimer deadline(15000);
        QByteArray said;
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(int(deadline.remainingTime()));
            said += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m = port.match(QString::fromUtf8(said));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                break;
            }
        }
    }
    ~PageServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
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

class Rig {
public:
    Rig()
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

    // The one browser window, shown and in front of every other window.
    bool openBrowser()
    {
        if (!m_windows.hasDisplay()) return false;
        m_browser = m_browsers.createBrowser();
        if (!m_browser) return false;
        m_browser->setVisible(true);
        const WindowId id = m_browser->hwnd().value_or(0);
        m_windows.raiseAndActivate(id);
        // The window the fill will take for its target.
        return bench::waitUntil(
            [&] { return BrowserLocator::FindIEWindow(&m_windows, &m_browsers) == id; }, 30000);
    }

    // Positions in All of the input and textarea elements, once the
    // document holds exactly `boxes` of them.
    std::vector<int> load(const QString& url, int boxes)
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
        // A blank page between two loads, so that the count is never the last page's.
        m_browser->navigate(QStringLiteral("about:blank"));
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
    QString error;
    std::vector<Page> pages = readLabels(corpus + QStringLiteral("/labels.json"), &error);
    if (pages.empty()) {
        std::fprintf(stderr, "corpus_bench: %s\n",
                     error.isEmpty() ? "no pages" : qPrintable(error));
        return 1;
    }
    if (!args.isEmpty())
        std::erase_if(pages, [&](const Page& p) {
            return !args.contains(QString(p.file).remove(QStringLiteral(".html")));
        });

    PageServer server(corpus + QStringLiteral("/pages"));
    if (server.port() == 0) {
        std::fprintf(stderr, "corpus_bench: python3 -m http.server did not start\n");
        return 1;
    }
    Scorer scorer;
    Rig rig;
    if (!rig.setUp(scorer) || !rig.openBrowser()) {
        std::fprintf(
            stderr,
            "corpus_bench: needs a display, a session bus, pandrel-browser and libPlenvo.so\n");
        return 1;
    }

    const std::array<StoreLayout::Recognition, 2> modes = {StoreLayout::Recognition::Classic,
                                                           StoreLayout::Recognition::Enhanced};
    const char* const modeNames[] = {"classic", "enhanced"};
    std::vector<std::array<Tally, 2>> tallies(pages.size());
    std::array<std::vector<Finding>, 2> findings;
    std::array<int, 2> stray{};
    int wanted = 0;
    int boxes = 0;

    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Page& page = pages[p];
        const QString url =
            QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(page.file);
        for (std::size_t m = 0; m < modes.size(); ++m) {
            if (!rig.setMode(modes[m])) {
                std::fprintf(stderr, "corpus_bench: the recognition mode cannot be stored\n");
                return 1;
            }
            const std::vector<int> at = rig.load(url, page.boxes);
            if (at.empty()) {
                std::fprintf(stderr,
                             "corpus_bench: %s did not load with %d input and textarea elements\n",
                             qPrintable(page.file), page.boxes);
                return 1;
            }
            const std::vector<QString> names = rig.names(at);
            for (const Label& l : page.labels)
                if (l.box < 0 || l.box >= page.boxes || names[std::size_t(l.box)] != l.name) {
                    std::fprintf(stderr, "corpus_bench: %s has no box %d named \"%s\"\n",
                                 qPrintable(page.file), l.box, qPrintable(l.name));
                    return 1;
                }
            const std::vector<QString> before = rig.values(at);
            if (!rig.fill()) {
                std::fprintf(stderr, "corpus_bench: Plenvo.Fillin cannot be created\n");
                return 1;
            }
            const std::vector<QString> after = rig.values(at);

            std::vector<bool> labelled(at.size(), false);
            Tally& t = tallies[p][m];
            for (const Label& l : page.labels) {
                labelled[std::size_t(l.box)] = true;
                // A value the page had before the fill (the "http://" some
                // directories put in their address box) counts as empty.
                const QString got = after[std::size_t(l.box)] == before[std::size_t(l.box)]
                                        ? QString()
                                        : after[std::size_t(l.box)];
                const QString want = scorer.value(l.field);
                Outcome o;
                if (l.field.isEmpty())
                    o = got.isEmpty() ? KeptEmpty : Spurious;
                else
                    o = got == want ? Correct : got.isEmpty() ? Missed : Wrong;
                ++t.n[o];
                if (o == Correct || o == KeptEmpty) continue;
                const QString gotField = scorer.fieldOf(got);
                findings[m].push_back(
                    {o, QStringLiteral("%1 %2 #%3 name=%4 id=%5 \"%6\": want %7%8, got %9%10")
                            .arg(QLatin1String(kOutcomeNames[o]), -9)
                            .arg(QString(page.file).remove(QStringLiteral(".html")))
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
                    ++stray[m];
                    findings[m].push_back(
                        {Spurious, QStringLiteral("unlabelled %1 #%2 name=%3: got %4")
                                       .arg(QString(page.file).remove(QStringLiteral(".html")))
                                       .arg(i)
                                       .arg(names[i])
                                       .arg(quoted(after[i]))});
                }
        }
        boxes += int(page.labels.size());
        for (const Label& l : page.labels)
            if (!l.field.isEmpty()) ++wanted;
    }

    std::printf("corpus_bench: %zu forms, %d boxes (%d to fill, %d to keep empty)\n\n",
                pages.size(), boxes, wanted, boxes - wanted);
    std::printf("%-34s %5s %5s | %-8s %3s %3s %3s %3s | %-8s %3s %3s %3s %3s\n", "form", "boxes",
                "want", "classic", "C", "W", "M", "S", "enhanced", "C", "W", "M", "S");
    std::array<Tally, 2> total;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        int want = 0;
        for (const Label& l : pages[p].labels)
            if (!l.field.isEmpty()) ++want;
        std::printf("%-34s %5zu %5d |",
                    qPrintable(QString(pages[p].file).remove(QStringLiteral(".html"))),
                    pages[p].labels.size(), want);
        for (std::size_t m = 0; m < 2; ++m) {
            const Tally& t = tallies[p][m];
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
                    modeNames[m], total[m].n[Correct], wanted,
                    wanted ? 100.0 * total[m].n[Correct] / wanted : 0.0, total[m].n[Wrong],
                    total[m].n[Missed], total[m].n[Spurious], boxes - wanted, stray[m]);
    for (std::size_t m = 0; m < 2; ++m) {
        std::printf("\n%s, every box not as labelled:\n", modeNames[m]);
        for (Outcome o : {Wrong, Spurious, Missed})
            for (const Finding& f : findings[m])
                if (f.outcome == o) std::printf("  %s\n", qPrintable(f.line));
    }
    return 0;
}
