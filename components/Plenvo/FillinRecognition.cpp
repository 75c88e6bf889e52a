/*
 * Decides which profile field a page's box belongs to, by its name or by the text in front of it.
 * The element walks try isTagIdx on the lower-cased name first; for inputs without a match they
 * pass a caption cleaned by trueStr to IncloudwordIdx. Both return a field number, or 0 for no
 * match. The key lists have to be set before either lookup, which finalRelease does ahead of the
 * fill.
 */
#include "components/Plenvo/Fillin.h"

#include "common/BarList.h"

namespace pandrel {

namespace {
// StripWord keeps the places of this many bars; later words do not exist.
constexpr int kMaxBars = 50;
} // namespace

Fillin::Fillin(const Services& services) : Component(services) {}

// Each list needs its outer bars, because isTagIdx searches for the name wrapped in bars. The
// match is case-sensitive, so Latin entries stay lower case like the names the walks pass in.
void Fillin::setNameKeys()
{
    NameKeys[1] =
        QStringLiteral("|_comment|sitename|title|urltitle|add_title|gyy_title|webname|site|"
                       "_title|t1|linkname|a_title|网站名称|网站标题|");
    NameKeys[2] = QStringLiteral("|url|urllink|add_url|t2|gyy_url|_href|link|a_url|homepage|网址|"
                                 "网站地址|");
    NameKeys[3] = QStringLiteral("|keyword|关键词|keywords|_ckeywords|a_xtra|gyy_keyword|");
    NameKeys[4] = QStringLiteral("|brief|_description|description|s1|urldescript|gyy_abstract|"
                                 "add_description|abstract|desc|describe|message|a_text|bstract|"
                                 "comments|网站简介|网站描述|");
    NameKeys[5] = QStringLiteral("|host|company|公司|公司名称|单位名称|");
    NameKeys[6] =
        QStringLiteral("|add|address|where|地址|住址|联系地址|通信地址|单位地址|公司地址|");
    NameKeys[7] = QStringLiteral("|code|zip|zipcode|postcode|邮编|邮政编码|");
    NameKeys[8] = QStringLiteral("|user|userid|username|登录名|");
    NameKeys[9] = QStringLiteral("|city|城市|城市名|城市名称|");
    NameKeys[10] =
        QStringLiteral("|firstname|name|contact|contact name|contact_name|person|add_name|"
                       "gyy_auth|_contact|submitname|姓名|负责人|斑竹|版主|联系人|"
                       "单位负责人|");
    NameKeys[11] =
        QStringLiteral("|email|gyy_email|contact email|writermail|urlmail|add_email|"
                       "personemail|_email|t4|contact_email|submitemail|a_email|电子邮件|");
    NameKeys[12] = QStringLiteral("|telphone|tel|电话|电话号码|联系电话|");
    NameKeys[13] = QStringLiteral("|fax|faxno|faxnum|传真|传真号码|");
    NameKeys[14] = QStringLiteral("|idnumber|numid|id|身份证|身份证号|身份证号码|");
    NameKeys[15] = QStringLiteral("|password|confirmpassword|密码|验证密码|");
}

// Sets fields 1 to 15 only; finalRelease adds the custom labels from field 16 on.
void Fillin::setCaptionKeys()
{
    CaptionKeys[1] = QStringLiteral("网站名称|网站标题|");
    CaptionKeys[2] = QStringLiteral("网站地址|网址|");
    CaptionKeys[3] = QStringLiteral("关键词|关键字|");
    CaptionKeys[4] = QStringLiteral("网站简介|网站描述|");
    CaptionKeys[5] = QStringLiteral("公司名称|单位名称|");
    CaptionKeys[6] = QStringLiteral("住址|联系地址|通信地址|单位地址|公司地址|");
    CaptionKeys[7] = QStringLiteral("邮编|邮政编码|");
    CaptionKeys[8] = QStringLiteral("登录名|昵称|昵名|");
    CaptionKeys[9] = QStringLiteral("城市|");
    CaptionKeys[10] = QStringLiteral("姓名|版主|斑竹|单位负责人|联系人|");
    CaptionKeys[11] = QStringLiteral("电子邮件|邮件地址|");
    CaptionKeys[12] = QStringLiteral("电话|");
    CaptionKeys[13] = QStringLiteral("传真|");
    CaptionKeys[14] = QStringLiteral("身份证|");
    CaptionKeys[15] = QStringLiteral("password|");
}

short Fillin::isTagIdx(QString& Tagname) const
{
    if (Tagname.isEmpty()) return 0;
    // A name holding a bar would match neighbouring entries of a list.
    const bool barred = Tagname.contains(QLatin1Char('|'));
    // Changes the caller's string. The bars force whole-entry matches: "name" becomes "|name|" and
    // gives 10, although "webname" stands in list 1.
    Tagname = QLatin1Char('|') + Tagname + QLatin1Char('|');
    if (barred) return 0;
    // Learned names go first, so one learned for field 16 wins even if a built-in list has it too.
    for (short k = 1; k <= StoreLayout::kFieldCount; ++k)
        if (LearnedKeys[std::size_t(k)].contains(Tagname)) return k;
    for (short k = 1; k <= 15; ++k)
        if (NameKeys[std::size_t(k)].contains(Tagname)) return k;
    return 0;
}

short Fillin::IncloudwordIdx(const QString& ParentStr) const
{
    if (ParentStr.isEmpty()) return 0;
    // Substring match, lowest field first: "公司名称及联系电话" holds words of fields 5 and 12 and gives 5.
    for (short k = 1; k <= StoreLayout::kFieldCount; ++k) {
        for (short w = 1;; ++w) {
            const QString word = StripWord(CaptionKeys[std::size_t(k)], w);
            if (word.isEmpty()) break;
            if (ParentStr.contains(word)) return k;
        }
    }
    return 0;
}

QString Fillin::StripWord(const QString& txt, short i)
{
    return BarList::field(txt, i, kMaxBars);
}

QString Fillin::trueStr(const QString& t)
{
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        const char16_t u = c.unicode();
        // Drops half-width and full-width spaces and colons, so "姓 名：" becomes "姓名" and matches
        // field 10. An empty result makes the look-back try the element before.
        if (u == u' ' || u == u'\u3000' || u == u':' || u == u'\uFF1A') continue;
        out.append(c);
    }
    return out;
}

} // namespace pandrel
