#include "common/SqliteSettingsStore.h"
#include "components/ActXpageInfo/DosselForm.h"
#include "fakes/FakeMessageBoxes.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "support/DataSearch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace pandrel;
using pandrel::test::FakeMessageBoxes;

namespace {

struct ErasureCase {
    const char* name;
    int profiles;
    int deleteSlot;
};

// The editor on a real store: profiles saved through its boxes, one deleted
// through its button, and the store's files searched for what was deleted.
class DosselDeleteErasureTest : public ::testing::TestWithParam<ErasureCase> {
protected:
    QString dbFile() const { return m_dir.filePath(QStringLiteral("settings.db")); }

    // Each profile carries its own marker in every box: name, password,
    // custom labels and their values.
    static QString marker(int slot)
    {
        return QStringLiteral("P%1M%2").arg(slot).arg(QRandomGenerator::global()->generate64(), 0,
                                                      16);
    }

    void saveThroughTheForm(DosselForm& form, const QString& mark)
    {
        form.button(QStringLiteral("CmdNew"))->click();
        for (int field = 1; field <= DosselForm::kFields; ++field) {
            form.TxtInput(field)->setText(QStringLiteral("王芳%1-%2").arg(mark).arg(field));
            if (field >= DosselForm::kFirstCustom)
                form.Text2(field)->setText(QStringLiteral("自定%1-%2").arg(mark).arg(field));
        }
        form.button(QStringLiteral("CmdSubmit"))->click();
    }

    QByteArray storeFiles() const
    {
        QByteArray all;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            all += test::contents(dbFile() + QLatin1String(suffix));
        return all;
    }

    QTemporaryDir m_dir;
    SodiumDataProtection m_protection{m_dir.filePath(QStringLiteral("protection.key"))};
    FakeMessageBoxes m_messages;
};

TEST_P(DosselDeleteErasureTest, DeletedProfileIsNotInTheStoresFiles)
{
    const ErasureCase& c = GetParam();
    SqliteSettingsStore store(dbFile(), m_protection);
    // The resident program keeps its own connection to the same store.
    SqliteSettingsStore resident(dbFile(), m_protection);
    DosselForm form(store, m_messages);
    std::vector<QString> marks;
    for (int slot = 1; slot <= c.profiles; ++slot) {
        marks.push_back(marker(slot));
        saveThroughTheForm(form, marks.back());
    }
    ASSERT_EQ(StoreLayout::profileCount(resident), c.profiles);
    const QString gone = marks[std::size_t(c.deleteSlot - 1)];
    ASSERT_TRUE(test::holds(storeFiles(), gone)) << "the search finds what is there";

    // From the last profile saved, back as the user steps.
    while (form.ShownSlot() > c.deleteSlot)
        form.button(QStringLiteral("CmdBack"))->click();
    ASSERT_EQ(form.ShownSlot(), c.deleteSlot);
    m_messages.answer = MsgResult::Ok;
    form.button(QStringLiteral("CmdDelete"))->click();

    EXPECT_FALSE(test::holds(storeFiles(), gone));
    // The other profiles are still there, in order, for every connection.
    ASSERT_EQ(StoreLayout::profileCount(resident), c.profiles - 1);
    int slot = 0;
    for (const QString& mark : marks) {
        if (mark == gone) continue;
        ++slot;
        SCOPED_TRACE(slot);
        EXPECT_EQ(StoreLayout::fieldValue(resident, slot, 1), QStringLiteral("王芳%1-1").arg(mark));
        EXPECT_EQ(StoreLayout::fieldValue(resident, slot, 15),
                  QStringLiteral("王芳%1-15").arg(mark));
        EXPECT_EQ(StoreLayout::customLabel(resident, slot, 22),
                  QStringLiteral("自定%1-22").arg(mark));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosselDeleteErasureTest,
                         ::testing::Values(ErasureCase{"MiddleOfThree", 3, 2},
                                           ErasureCase{"LastOfThree", 3, 3},
                                           ErasureCase{"OnlyProfile", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
