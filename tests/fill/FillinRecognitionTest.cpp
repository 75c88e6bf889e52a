/*
 * Checks the text rules that a fill rests on, apart from any page: an element name or a caption
 * goes in and a field number comes out, with 0 for no match. The recognition tests load the
 * built-in lists through loadedFillin and then put extra entries straight into LearnedKeys or
 * CaptionKeys. The checks on word splitting, blank removal, input types and profile numbers call
 * their functions without an object.
 */
#include "common/FillRules.h"
#include "components/Plenvo/Fillin.h"

#include <gtest/gtest.h>

namespace pandrel {
namespace {

// A Fillin with the built-in lists set, as after step 1 of a run.
ComPtr<Fillin> loadedFillin()
{
    // The last release of a Fillin runs a fill, so each object made here ends with a run that has
    // to cope with empty services.
    ComPtr<Fillin> f(new Fillin(Services{}));
    f->setNameKeys();
    f->setCaptionKeys();
    return f;
}

// name is UTF-8 text; expected is the field number, or 0 when no list holds the name.
struct TagCase {
    const char* name;
    short expected;
};

class IsTagIdxTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(IsTagIdxTest, BuiltInListsMatchWholeEntriesOnly)
{
    ComPtr<Fillin> f = loadedFillin();
    // isTagIdx rewrites its argument, so it gets a named QString, and the failure message prints
    // the case's own text instead.
    QString name = QString::fromUtf8(GetParam().name);
    EXPECT_EQ(f->isTagIdx(name), GetParam().expected) << GetParam().name;
}

// An entry counts only with its bars on both sides: "user" and "userid" are both entries of field
// 8, while "usern" would need |usern| in a list and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Names, IsTagIdxTest,
    ::testing::Values(TagCase{"name", 10}, // sitename/webname contain it, not as an entry
                      TagCase{"user", 8}, TagCase{"userid", 8}, TagCase{"id", 14},
                      TagCase{"usern", 0}, // only part of username
                      TagCase{"Email", 0}, // not lower-cased by the caller
                      TagCase{"contact name", 10}, TagCase{"contact email", 11},
                      TagCase{"password", 15}, TagCase{"confirmpassword", 15}, TagCase{"电话", 12},
                      TagCase{"公司地址", 6}, TagCase{"zip", 7}, TagCase{"title", 1},
                      TagCase{"", 0}, TagCase{"unknown", 0}));

TEST(IsTagIdx, ArgumentComesBackInBarsUnlessEmpty)
{
    ComPtr<Fillin> f = loadedFillin();
    QString name = QStringLiteral("zip");
    // Called for its side effect: the name comes back in the barred form that the lists use, so a
    // caller who still needs the plain name must keep a copy.
    f->isTagIdx(name);
    EXPECT_EQ(name, QStringLiteral("|zip|"));
    QString empty;
    EXPECT_EQ(f->isTagIdx(empty), 0);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(IsTagIdx, LearnedNameBeatsBuiltInWhateverTheFieldNumber)
{
    ComPtr<Fillin> f = loadedFillin();
    // email is a built-in name of field 11, so the result 20 shows that learned lists win even
    // over a lower built-in number. zz stands in both learned lists and settles the order among
    // them.
    f->LearnedKeys[20] = QStringLiteral("|email|zz|");
    f->LearnedKeys[21] = QStringLiteral("|zz|");
    QString email = QStringLiteral("email");
    EXPECT_EQ(f->isTagIdx(email), 20);
    QString zz = QStringLiteral("zz");
    EXPECT_EQ(f->isTagIdx(zz), 20); // lowest learned field wins
}

TEST(IsTagIdx, FreshObjectRecognisesNothing)
{
    // email gives 11 once setNameKeys has run, but 0 here: the constructor alone loads no lists.
    ComPtr<Fillin> f(new Fillin(Services{}));
    QString name = QStringLiteral("email");
    EXPECT_EQ(f->isTagIdx(name), 0);
    EXPECT_EQ(f->IncloudwordIdx(QStringLiteral("电子邮件")), 0);
}

// Captions are matched the other way round from names: a list word is looked for inside the
// caption, which may have more text around it.
struct CaptionCase {
    const char* caption;
    short expected;
};

class IncloudwordIdxTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(IncloudwordIdxTest, FirstFieldWithAWordInTheCaptionWins)
{
    ComPtr<Fillin> f = loadedFillin();
    f->CaptionKeys[16] = QStringLiteral("QQ号|");
    // An empty word is contained in any text. If it counted, 备注 would give 17 instead of the
    // expected 0.
    f->CaptionKeys[17] = QStringLiteral("|");           // empty label
    f->CaptionKeys[18] = QStringLiteral("爱好|兴趣|");  // a label holding a bar
    // The empty word ends this list: 学校 gives 19, but 专业 behind it gives 0.
    f->CaptionKeys[19] = QStringLiteral("学校||专业|"); // words behind an empty word
    EXPECT_EQ(f->IncloudwordIdx(QString::fromUtf8(GetParam().caption)), GetParam().expected)
        << GetParam().caption;
}

// 姓名和电话 holds words of fields 10 and 12 and gives the lower number. Letter case counts: password
// gives 15, Password 0.
INSTANTIATE_TEST_SUITE_P(Captions, IncloudwordIdxTest,
                         ::testing::Values(CaptionCase{"电子邮件地址", 11},
                                           CaptionCase{"联系电话", 12}, CaptionCase{"公司地址", 6},
                                           CaptionCase{"姓名和电话", 10},
                                           CaptionCase{"请输入password", 15},
                                           CaptionCase{"Password", 0}, CaptionCase{"密码", 0},
                                           CaptionCase{"你的QQ号码", 16}, CaptionCase{"兴趣", 18},
                                           CaptionCase{"学校", 19}, CaptionCase{"专业", 0},
                                           CaptionCase{"", 0}, CaptionCase{"备注", 0}));

// i counts words from 1; a position that has no word gives an empty string.
struct WordCase {
    const char* txt;
    short i;
    const char* expected;
};

class StripWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(StripWordTest, WordsOfABarTerminatedList)
{
    EXPECT_EQ(Fillin::StripWord(QString::fromUtf8(GetParam().txt), GetParam().i),
              QString::fromUtf8(GetParam().expected));
}

// A word exists only if a bar ends it, so a|b has no second word. A leading bar ends an empty
// first word, which makes user word 2 of |user|userid|.
INSTANTIATE_TEST_SUITE_P(Words, StripWordTest,
                         ::testing::Values(WordCase{"城市|", 1, "城市"}, WordCase{"城市|", 2, ""},
                                           WordCase{"网站名称|网站标题|", 2, "网站标题"},
                                           WordCase{"|user|userid|", 1, ""},
                                           WordCase{"|user|userid|", 2, "user"},
                                           WordCase{"a|b|", 0, ""}, WordCase{"a|b|", -3, ""},
                                           WordCase{"a|b", 2, ""}, WordCase{"", 1, ""}));

TEST(StripWord, NoWordBeyondTheFiftiethBar)
{
    QString list;
    // Sixty complete words are built, so the empty result for word 51 comes from the limit and not
    // from the end of the list.
    for (int w = 1; w <= 60; ++w)
        list += QStringLiteral("w%1|").arg(w);
    EXPECT_EQ(Fillin::StripWord(list, 50), QStringLiteral("w50"));
    EXPECT_EQ(Fillin::StripWord(list, 51), QString());
}

TEST(TrueStr, RemovesBlanksAndColonsAnywhereOnly)
{
    // U+3000 is the ideographic space and U+FF1A the full-width colon; both go like their ASCII
    // forms, and from inside the text too.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u" 电 话： ", u"电话"},
        {u"\u3000姓名:", u"姓名"},
        {u" :\uFF1A\u3000", u""},
        {u"a\tb\u00A0c\nd", u"a\tb\u00A0c\nd"}, // tabs, no-break spaces and breaks stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fillin::trueStr(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}

// The rule excludes listed types instead of listing the allowed ones, so an empty type or a newer
// one such as EMAIL counts as text.
TEST(IsTextType, OnlyTheEightListedTypesAreNotText)
{
    for (const char* t :
         {"RADIO", "CHECKBOX", "HIDDEN", "SUBMIT", "RESET", "BUTTON", "IMAGE", "FILE"})
        EXPECT_FALSE(FillRules::isTextType(QLatin1String(t))) << t;
    for (const char* t : {"TEXT", "PASSWORD", "", "EMAIL", "TEL", "SEARCH"})
        EXPECT_TRUE(FillRules::isTextType(QLatin1String(t))) << t;
}

// Outer blanks are dropped, but a sign, a fraction, a hex prefix or an inner blank voids the
// number. 32767 is the largest 16-bit value, and 32768 gives no profile instead of wrapping to a
// negative one.
TEST(ProfileNumber, DecimalSlotFromOneTo32767)
{
    const struct {
        const char* flag;
        std::optional<short> expected;
    } cases[] = {
        {"1", 1},
        {"22", 22},
        {" 2", 2},
        {"3 ", 3},
        {"007", 7},
        {"32767", 32767},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"+2", std::nullopt},
        {"3.5", std::nullopt},
        {"99999", std::nullopt},
        {"32768", std::nullopt},
        {"2a", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillRules::profileNumber(QString::fromLatin1(c.flag)), c.expected) << c.flag;
}

} // namespace
} // namespace pandrel
