// The enhanced recognizer's text rules, on the script as the build makes it
// (the word table in front of the page script).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { PandrelWords: W } = require(process.env.PANDREL_PAGE_SCRIPT);

const table = (cases, f) => {
  for (const [input, want] of cases) assert.deepStrictEqual(f(input), want, JSON.stringify(input));
};

test('names and ids split into words', () => {
  table([
    ['addressForm.zip', ['zip']],
    ['{actionForm.lastName}', ['last', 'name']],
    ['user[email]', ['email']],
    ['txtEmail', ['email']],
    ['TxtPostalCode', ['postal', 'code']],
    ['subscribePass1', ['subscribe', 'pass']],
    ['hphone1', ['hphone']],
    ['first_name', ['first', 'name']],
    ['billing-address-line1', ['billing', 'address', 'line']],
    ['HTMLInputName', ['html', 'input', 'name']],
    ['tbUserName', ['user', 'name']],
    ['input', ['input']],
    ['', []],
  ], W.splitName);
});

test('names, ids and pinyin initials name fields', () => {
  table([
    ['mobile', '12'], ['phone', '12'], ['hphone1', '12'], ['sjhm', '12'], ['txtMobileNo', '12'],
    ['lastname', 'family'], ['surname', 'family'], ['first_name', 'given'],
    ['txtEmail', '11'], ['user[email]', '11'], ['billing_email_address', '11'],
    ['TxtPostalCode', '7'], ['addressForm.zip', '7'], ['pincode', '7'], ['yzbm', '7'],
    ['shippingAddressZip', '7'],
    ['{actionForm.password}', '15'], ['subscribePass1', '15'], ['pwd', '15'],
    ['CCForm.companyName', '5'], ['dwmc', '5'],
    ['xm', '10'], ['fullName', '10'],
    ['sfzh', '14'], ['basic_username', '8'], ['city', '9'], ['faxNumber', '13'],
    ['address1', '6'],
    // Words that name nothing of the profile.
    ['state', ''], ['country', ''], ['quantity', ''], ['sj', ''], ['cs', ''], ['x1', ''],
  ], W.fieldOfName);
});

test('labels and placeholders name fields', () => {
  table([
    ['手机号码', '12'], ['手机号码：', '12'], ['* 邮箱', '11'], ['地址', '6'], ['公司', '5'],
    ['市', '9'], ['姓名', '10'], ['请输入手机号', '12'], ['电子邮件地址', '11'],
    ['公司地址', '6'], ['邮政编码', '7'], ['身份证号码', '14'], ['确认密码', '15'],
    ['姓', 'family'], ['名', 'given'],
    ['E-mail Address', '11'], ['Last Name', 'family'], ['ZIP / Postal Code', '7'],
    ['Company name', '5'], ['Phone number', '12'], ['Street address', '6'],
    // One character means a field only when it is the whole caption.
    ['城市名', '9'], ['省/市', ''], ['所在省份', ''], ['Country', ''], ['备注', ''],
  ], W.fieldOfText);
});

test('vetoes keep codes, coupons, searches and cards empty', () => {
  table([
    ['短信验证码', true], ['图形校验码', true], ['动态码', true], ['邀请码', true],
    ['推荐人', true], ['优惠码', true], ['搜索', true], ['银行卡号', true],
    ['Verification code', true], ['Promo code', true], ['Card number', true], ['CVV', true],
    ['Search', true], ['Address line 2', true], ['County (optional)', true], ['Name on card', true],
    ['Account number', true], ['归属部门', true],
    ['手机号码', false], ['邮政编码', false], ['Postal code', false], ['密码', false],
  ], W.vetoText);
  table([
    ['captchaCode', true], ['smsCode', true], ['inviteCode', true], ['couponCode', true],
    ['q', true], ['searchKey', true], ['cardNumber', true], ['cvc', true], ['yzm', true],
    ['cc-name', true], ['address2', true], ['deptName', true],
    ['zipcode', false], ['postcode', false], ['password', false], ['username', false],
  ], W.vetoName);
});

test('autocomplete tokens name a field, veto, say nothing or name no value', () => {
  table([
    ['email', '11'], ['shipping email', '11'], ['tel', '12'], ['tel-national', '12'],
    ['given-name', 'given'], ['family-name', 'family'], ['postal-code', '7'],
    ['organization', '5'], ['username', '8'], ['new-password', '15'],
    ['current-password', '15'], ['address-level2', '9'], ['street-address', '6'],
    ['section-a billing address-line1', '6'], ['url', '2'], ['name', '10'],
    ['one-time-code', 'veto'], ['cc-number', 'veto'], ['cc-csc', 'veto'],
    ['address-line2', 'none'], ['country', 'none'], ['bday', 'none'],
    ['on', ''], ['off', ''], ['', ''], [null, ''], ['nonsense', ''],
  ], W.autocompleteField);
});

test('a box says it is the one login box of its form', () => {
  table([
    [['8', '登录账号：'], true], [['8', '帐号'], true], [['8', 'login name'], true],
    [['8', 'Sign in ID'], true], [['8', 'account'], true],
    [['8', '用户名称：'], false], [['8', 'user name'], false], [['8', 'blogin'], false],
    [['11', '登录邮箱'], false],
  ], ([k, t]) => W.saysOnce(k, t));
  table([['8', true], [8, true], ['11', false], ['about', false]], W.onceField);
});
