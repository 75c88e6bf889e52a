#include "common/BarList.h"

#include <gtest/gtest.h>

using pandrel::BarList;

namespace {

struct ContainsCase {
    const char* list;
    const char* entry;
    bool found;
};

TEST(BarListTest, ContainsMatchesWholeEntriesOnly)
{
    const ContainsCase cases[] = {
        {"|", "a", false},          {"|user|", "user", true},     {"|username|", "user", false},
        {"|a|user|", "user", true}, {"|xuser|", "user", false},   {"|user|", "", false},
        {"|a|b|", "a|b", false},    {"|用户名|", "用户名", true}, {"|User|", "user", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarList::contains(QString::fromUtf8(c.list), QString::fromUtf8(c.entry)), c.found)
            << c.list << " / " << c.entry;
}

struct EditCase {
    const char* list;
    const char* entry;
    const char* removed;
    const char* appended;
};

TEST(BarListTest, RemoveAndAppendKeepTheListBarEnclosed)
{
    const EditCase cases[] = {
        {"|", "a", "|", "|a|"},
        {"|a|b|c|", "b", "|a|c|", "|a|b|c|b|"},
        {"|a|", "a", "|", "|a|a|"},
        {"|b|b|", "b", "|", "|b|b|b|"},
        {"|ab|b|", "b", "|ab|", "|ab|b|b|"},
        {"", "a", "", "|a|"},
    };
    for (const auto& c : cases) {
        const QString list = QString::fromUtf8(c.list);
        const QString entry = QString::fromUtf8(c.entry);
        EXPECT_EQ(BarList::remove(list, entry), QString::fromUtf8(c.removed)) << c.list;
        EXPECT_EQ(BarList::append(list, entry), QString::fromUtf8(c.appended)) << c.list;
    }
}

TEST(BarListTest, EntriesAndJoinAreInverse)
{
    const QStringList names{QStringLiteral("user"), QStringLiteral("邮件"), QStringLiteral("tel")};
    EXPECT_EQ(BarList::join(names), QStringLiteral("|user|邮件|tel|"));
    EXPECT_EQ(BarList::entries(BarList::join(names)), names);
    EXPECT_EQ(BarList::join({}), QStringLiteral("|"));
    EXPECT_TRUE(BarList::entries(QStringLiteral("|")).isEmpty());
}

} // namespace
