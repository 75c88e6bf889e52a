/*
 * Checks the helpers for bar-separated lists with tables of short texts: field reads one entry by
 * number, while removeFirst and append edit a list that starts and ends with a bar.
 */
#include "common/BarList.h"

#include <gtest/gtest.h>

using pandrel::BarList;

namespace {

struct FieldCase {
    const char* text;
    int k;
    int maxField;
    const char* field;
};

TEST(BarListTest, FieldIsTheTextBetweenTwoBarsWithinTheCallersLimit)
{
    // Fields count from 1 and need a closing bar, so "a|b" has no field 2. A leading bar makes
    // field 1 empty. With "a|b|c|", field 3 is c under a limit of 3 and empty under 2.
    const FieldCase cases[] = {
        {"a|b|", 1, 50, "a"},  {"a|b|", 2, 50, "b"},  {"a|b|", 3, 50, ""},
        {"|a|", 1, 50, ""},    {"|a|", 2, 50, "a"},   {"a|b", 2, 50, ""},
        {"a||c|", 2, 50, ""},  {"a||c|", 3, 50, "c"}, {"邮编|邮政编码|", 2, 50, "邮政编码"},
        {"a|b|", 0, 50, ""},   {"a|b|", -1, 50, ""},  {"", 1, 50, ""},
        {"a|b|c|", 3, 3, "c"}, {"a|b|c|", 3, 2, ""},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(BarList::field(QString::fromUtf8(c.text), c.k, c.maxField),
                  QString::fromUtf8(c.field))
            << c.text << " k=" << c.k << " max=" << c.maxField;
}

struct EditCase {
    const char* list;
    const char* entry;
    const char* removed;
    const char* appended;
};

TEST(BarListTest, RemoveFirstAndAppendKeepTheListBarEnclosed)
{
    // Appending to an empty text also supplies the opening bar and gives "|a|"; removing from it
    // leaves it empty.
    const EditCase cases[] = {
        {"|", "a", "|", "|a|"},
        {"|a|b|c|", "b", "|a|c|", "|a|b|c|b|"},
        {"|a|", "a", "|", "|a|a|"},
        {"|b|b|", "b", "|b|", "|b|b|b|"},
        {"|ab|b|", "b", "|ab|", "|ab|b|b|"},
        {"|ba|ab|", "a", "|ba|ab|", "|ba|ab|a|"},
        {"|x|电话|", "电话", "|x|", "|x|电话|电话|"},
        {"", "a", "", "|a|"},
    };
    for (const EditCase& c : cases) {
        const QString list = QString::fromUtf8(c.list);
        const QString entry = QString::fromUtf8(c.entry);
        EXPECT_EQ(BarList::removeFirst(list, entry), QString::fromUtf8(c.removed)) << c.list;
        EXPECT_EQ(BarList::append(list, entry), QString::fromUtf8(c.appended)) << c.list;
    }
    EXPECT_EQ(BarList::empty(), QStringLiteral("|"));
}

} // namespace
