/*
 * Prepares the program for a new user: two sample profiles, empty learned lists, and the toolbar
 * buttons and menu entries in Internet Explorer. run() first records the install directory, then
 * stops if the store is already marked as set up. Otherwise it seeds the store, marks it,
 * registers the browser integration and may show a hint about the toolbar. Without a store there
 * is no mark to consult, so the seeding is skipped and the registration takes place on each call.
 */
#include "MainFrm/Kestrup/FirstRunSetup.h"

#include "browserintegration/BrowserVersion.h"
#include "common/RegMod.h"
#include "common/StoreLayout.h"
#include "platform/MessageBoxes.h"
#include "platform/Services.h"

#include <vector>

namespace pandrel {

namespace {

// Fields 1 ... 22, then the custom labels 16 ... 22.
struct SampleProfile {
    const char* fields[22];
    const char* labels[7];
};

const SampleProfile kSiteSample = {
    {"网站登录资料示例",
     "http://www.jieyan.example.com/",
     "jieyan , 戒烟, 吸烟与健康",
     "网站阐述了吸烟的危害，提供戒烟及减少危害的方法。",
     "戒烟协会",
     "烟草基地",
     "570100",
     "jieyan",
     "海口",
     "戒烟先生",
     "xiansheng@jieyan.example.com",
     "654321",
     "654322",
     "4601001234",
     "jieyanmm",
     "想戒烟者联系",
     "收费便宜",
     "抽烟吗？",
     "抽的很多",
     "在此增加使用者自定义填表项目",
     "在此增加使用者自定义填表项目",
     "在此增加使用者自定义填表项目"},
    {"点击可修改", "特点", "密码提示", "自设答案", "自定义1", "自定义2", "自定义3"}};

const SampleProfile kPersonSample = {
    {"张三的个人资料",
     "",
     "",
     "",
     "张三有限公司",
     "中国黄河边",
     "570100",
     "Corvask",
     "河北",
     "张三",
     "zhangsan@163.com",
     "654321",
     "654322",
     "4601001234",
     "jieyanmm",
     "在此增加张三自定义填表项目",
     "在此增加张三自定义填表项目",
     "在此增加张三自定义填表项目",
     "在此增加张三自定义填表项目",
     "在此增加张三自定义填表项目",
     "在此增加张三自定义填表项目",
     "在此增加张三自定义填表项目"},
    {"张三1", "张三2", "张三3", "张三4", "张三5", "张三6", "张三7"}};

// Turns a sample into store operations without writing them; the caller applies them together.
// Arrays start at 0 and fields at 1, so field k reads fields[k - 1]. Labels start at the first
// custom field, 16: field 16 reads labels[0] and field 22 reads labels[6].
std::vector<StoreOp> profileOps(int slot, const SampleProfile& profile)
{
    std::vector<StoreOp> ops;
    for (int k = 1; k <= StoreLayout::kFieldCount; ++k)
        ops.push_back(StoreLayout::writeField(slot, k, QString::fromUtf8(profile.fields[k - 1])));
    for (int k = StoreLayout::kFirstCustomField; k <= StoreLayout::kFieldCount; ++k)
        ops.push_back(StoreLayout::writeCustomLabel(
            slot, k, QString::fromUtf8(profile.labels[k - StoreLayout::kFirstCustomField])));
    return ops;
}

} // namespace

const QString FirstRunSetup::kVersionHintTitle = QStringLiteral("[Pandrel]提示");
const QString FirstRunSetup::kVersionHintText = QStringLiteral(
    "您使用IE5浏览器，当您重新打开IE时如无‘填表’及‘选项’附加键时，请在IE菜单 查看-工具栏-自定义 "
    "中添加，以使您更方便的使用本程序。");

// Services is held by reference and must outlive this object; the directory and the identifier
// source are kept as members of its own.
FirstRunSetup::FirstRunSetup(const Services& services, const QString& installDir,
                             BrowserRegistration::IdentifierSource newIdentifier)
    : m_services(services), m_installDir(installDir), m_newIdentifier(std::move(newIdentifier))
{
}

void FirstRunSetup::run()
{
    ISettingsStore* store = m_services.settings;
    const QString dir = m_installDir;
    if (store) {
        StoreLayout::setInstallDir(*store, dir);
        // Leaving here protects profiles the user has since edited and keeps a later start from
        // registering the buttons again under fresh identifiers.
        if (StoreLayout::isSetUp(*store)) return;
        writeSampleProfiles();
        StoreLayout::apply(*store, StoreLayout::resetLearnedLists());
        StoreLayout::setFlag(*store, 1);
        // Marked after the samples, lists and flag, so a start cut short before this point seeds
        // again next time.
        StoreLayout::markSetUp(*store);
    }

    BrowserRegistration registration(m_services.registry, store, m_newIdentifier);
    // The two buttons use different settings keys, so each identifier is recorded separately.
    registration.RegisterToolbarButton(
        StoreLayout::key1(), QStringLiteral("填表"), QStringLiteral("选择填表"),
        dir + QStringLiteral("/fill1.ico"), dir + QStringLiteral("/fill2.ico"),
        QStringLiteral("在弹出菜单中选择资料填写表格"), dir + QStringLiteral("/key1.htt"));
    registration.RegisterToolbarButton(
        StoreLayout::key2(), QStringLiteral("选项"), QStringLiteral("填表选项"),
        dir + QStringLiteral("/fill3.ico"), dir + QStringLiteral("/fill4.ico"),
        QStringLiteral("[Pandrel]填表选项"), dir + QStringLiteral("/key2.htt"));
    registration.RegisterContextMenuEntries(dir);

    // The hint needs the registry for the browser version and a message service to show it; with
    // either missing it is left out. Versions from 5 upwards get it.
    if (m_services.registry && m_services.messages) {
        if (RegMod::leadingNumber(BrowserVersion::read(*m_services.registry)) >= 5)
            m_services.messages->show(kVersionHintTitle, kVersionHintText, MsgButtons::Ok,
                                      MsgIcon::Information);
    }
}

// Requires a settings store: the pointer is dereferenced unchecked, and run() calls this only
// inside its own test for one.
void FirstRunSetup::writeSampleProfiles()
{
    // Each profile commits as a whole, so a crash never leaves half a sample.
    StoreLayout::apply(*m_services.settings, profileOps(1, kSiteSample));
    StoreLayout::apply(*m_services.settings, profileOps(2, kPersonSample));
}

} // namespace pandrel
