// Time per LearnTag and per editor save on the real store (SQLite file,
// libsodium-sealed password), with Google Benchmark.
#include "DeepIdx/Tessik/TagMod.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/ActXpageInfo/DosselForm.h"
#include "platform/MessageBoxes.h"
#include "platform/sodium/SodiumDataProtection.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pandrel;

namespace {

// Answers every box at once, the way a user dismisses the editor's "saved"
// notice; a refusal ("cannot"/"could not") makes the run void.
class RefusalCounter final : public IMessageBoxes {
public:
    MsgResult show(const QString&, const QString& text, MsgButtons, MsgIcon) override
    {
        if (text.contains(QStringLiteral("无法")) || text.contains(QStringLiteral("未能"))) ++shown;
        return MsgResult::Ok;
    }
    int shown = 0;
};

struct Store {
    QTemporaryDir dir;
    SodiumDataProtection protection{dir.filePath(QStringLiteral("protection.key"))};
    SqliteSettingsStore store{dir.filePath(QStringLiteral("settings.db")), protection};
};

void BM_LearnTag(benchmark::State& state)
{
    Store s;
    RefusalCounter messages;
    TagMod tags(&s.store, &messages);
    // Forty short names over the 22 lists stay under the list length limit,
    // so every learn moves a name and writes all lists.
    int i = 0;
    for (auto _ : state) {
        tags.LearnTag(QStringLiteral("name%1").arg(i % 40), short(1 + i % 22));
        ++i;
    }
    if (messages.shown) state.SkipWithError("a learn was refused");
}
BENCHMARK(BM_LearnTag)->Unit(benchmark::kMicrosecond);

void BM_EditorSave(benchmark::State& state)
{
    Store s;
    RefusalCounter messages;
    DosselForm form(s.store, messages);
    for (int f = 1; f <= DosselForm::kFields; ++f)
        form.TxtInput(f)->setText(QStringLiteral("值 %1 with |bars| and \"quotes\"").arg(f));
    for (int f = DosselForm::kFirstCustom; f <= DosselForm::kFields; ++f)
        form.Text2(f)->setText(QStringLiteral("标签%1").arg(f));
    int i = 0;
    for (auto _ : state) {
        form.TxtInput(2)->setText(QStringLiteral("save %1").arg(++i));
        form.CmdSubmit_Click();
    }
    if (messages.shown) state.SkipWithError("a save was refused");
    if (s.store.value(kApp, QStringLiteral("WebInfo%1").arg(form.ShownSlot()),
                      QStringLiteral("2")) != QStringLiteral("save %1").arg(i))
        state.SkipWithError("the last save is not in the store");
}
BENCHMARK(BM_EditorSave)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
