// The fill's recognition run by the page itself, with no process crossing:
// the same walk over every element, the same name and caption look-ups, all
// caption texts read before any value is written, boxes a person cannot see
// skipped, every target taken before the first write, values written through
// the value setter with input and change events, as the browser's batch write does.
// In the enhanced mode (the trigger box's data-mode), the page also holds
// the browsers' page script (PandrelPage), and the run does what a fill of
// that mode does: ClearFilled first, these classic rules, then the page
// script's Recognize and SetBoxValues, with the page script's own code.
(function () {
  var NAME_KEYS = [null,
    '|_comment|sitename|title|urltitle|add_title|gyy_title|webname|site|_title|t1|linkname|a_title|网站名称|网站标题|',
    '|url|urllink|add_url|t2|gyy_url|_href|link|a_url|homepage|网址|网站地址|',
    '|keyword|关键词|keywords|_ckeywords|a_xtra|gyy_keyword|',
    '|brief|_description|description|s1|urldescript|gyy_abstract|add_description|abstract|desc|describe|message|a_text|bstract|comments|网站简介|网站描述|',
    '|host|company|公司|公司名称|单位名称|',
    '|add|address|where|地址|住址|联系地址|通信地址|单位地址|公司地址|',
    '|code|zip|zipcode|postcode|邮编|邮政编码|',
    '|user|userid|username|登录名|',
    '|city|城市|城市名|城市名称|',
    '|firstname|name|contact|contact name|contact_name|person|add_name|gyy_auth|_contact|submitname|姓名|负责人|斑竹|版主|联系人|单位负责人|',
    '|email|gyy_email|contact email|writermail|urlmail|add_email|personemail|_email|t4|contact_email|submitemail|a_email|电子邮件|',
    '|telphone|tel|电话|电话号码|联系电话|',
    '|fax|faxno|faxnum|传真|传真号码|',
    '|idnumber|numid|id|身份证|身份证号|身份证号码|',
    '|password|confirmpassword|密码|验证密码|'];
  var CAPTION_KEYS = [null, '网站名称|网站标题|', '网站地址|网址|', '关键词|关键字|',
    '网站简介|网站描述|', '公司名称|单位名称|', '住址|联系地址|通信地址|单位地址|公司地址|',
    '邮编|邮政编码|', '登录名|昵称|昵名|', '城市|', '姓名|版主|斑竹|单位负责人|联系人|',
    '电子邮件|邮件地址|', '电话|', '传真|', '身份证|', 'password|',
    '|', '|', '|', '|', '|', '|', '|'];
  var NOT_TEXT = {RADIO: 1, CHECKBOX: 1, HIDDEN: 1, SUBMIT: 1, RESET: 1, BUTTON: 1, IMAGE: 1, FILE: 1};
  var VALUES = [], FIELDS = [], LEARNED = [];
  for (var v = 1; v <= 22; ++v) {
    VALUES[v] = 'value ' + v;
    FIELDS.push(v);
    LEARNED.push('|');
  }

  function trueStr(t) { return t.replace(/[ \u3000:\uFF1A]/g, ''); }
  function isTagIdx(name) {
    if (!name) return 0;
    var t = '|' + name + '|';
    for (var k = 1; k <= 15; ++k) if (NAME_KEYS[k].indexOf(t) >= 0) return k;
    return 0;
  }
  function captionIdx(s) {
    if (!s) return 0;
    for (var k = 1; k <= 22; ++k) {
      var words = CAPTION_KEYS[k].split('|');
      for (var w = 0; w < words.length - 1; ++w) {
        if (!words[w]) break;
        if (s.indexOf(words[w]) >= 0) return k;
      }
    }
    return 0;
  }
  function nameOf(e) { var n = e.getAttribute('name'); return n === null ? '' : n; }
  function textOf(e) { return typeof e.innerText === 'string' ? e.innerText : (e.textContent || ''); }
  function shown(e) {
    var r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility === 'visible';
  }
  var setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  var areaSetter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;

  function recognise() {
    var all = document.getElementsByTagName('*'), n = all.length;
    var tags = new Array(n), decisions = [];
    for (var i = 0; i < n; ++i) tags[i] = all[i].tagName.toUpperCase();
    for (i = 0; i < n; ++i) {
      var e = all[i];
      if (tags[i] === 'TEXTAREA') {
        var ka = isTagIdx(nameOf(e).toLowerCase());
        if (ka > 0 && shown(e)) decisions.push([i, ka]);
        continue;
      }
      if (tags[i] !== 'INPUT' || NOT_TEXT[String(e.type).toUpperCase()] || !shown(e)) continue;
      var lname = nameOf(e).toLowerCase();
      if (!lname) continue;
      var k = isTagIdx(lname);
      if (k > 0) { decisions.push([i, k]); continue; }
      var cands = [];
      for (var j = i - 1; j >= 0 && j >= i - 4; --j) {
        if (tags[j] === 'INPUT') break;
        cands.push(j);
      }
      if (cands.length) decisions.push([i, 0, cands]);
    }
    var texts = {}, writes = [], chosen = [];
    for (i = 0; i < decisions.length; ++i) {
      var c = decisions[i][2];
      if (c) for (j = 0; j < c.length; ++j) if (!(c[j] in texts)) texts[c[j]] = textOf(all[c[j]]);
    }
    for (i = 0; i < decisions.length; ++i) {
      var d = decisions[i], f = d[1];
      if (f === 0) {
        var caption = '';
        for (j = 0; j < d[2].length && !caption; ++j) caption = trueStr(texts[d[2][j]]);
        f = captionIdx(caption);
      }
      if (f > 0) {
        writes.push([d[0], VALUES[f]]);
        chosen.push([d[0], f]);
      }
    }
    var targets = writes.map(function (w) { return all[w[0]]; });
    for (i = 0; i < writes.length; ++i) {
      var el = targets[i];
      (el instanceof HTMLTextAreaElement ? areaSetter : setter).call(el, writes[i][1]);
      el.dispatchEvent(new Event('input', {bubbles: true}));
      el.dispatchEvent(new Event('change', {bubbles: true}));
    }
    return chosen;
  }

  // The value of a field the page script names: a field's number, or a part
  // of the name (field 10), split as the fill splits a name with a blank.
  function valueOf(field) {
    if (field === 'given' || field === 'family') {
      var whole = VALUES[10], blank = whole.lastIndexOf(' ');
      return field === 'family' ? whole.slice(blank + 1) : whole.slice(0, blank);
    }
    return VALUES[Number(field)] || '';
  }

  // The page script's pass over the boxes the classic rules left, as the
  // fill asks for it (every field has a value, nothing learned, no captions
  // of custom fields), and its write; the boxes written, or -1 on an error.
  function enhanced(classic, times) {
    var t = performance.now();
    var r = PandrelPage.call('Recognize', [{classic: classic, learned: LEARNED, labels: {},
                                            fields: FIELDS, frames: true}]);
    times.push(performance.now() - t);
    t = performance.now();
    if (!r || r.e) return -1;
    var boxes = [], values = [];
    for (var i = 0; i < r.v.length; ++i) {
      var value = valueOf(r.v[i][1]);
      if (value) { boxes.push(r.v[i][0]); values.push(value); }
    }
    if (boxes.length && PandrelPage.call('SetBoxValues', [boxes, values]).e) return -1;
    times.push(performance.now() - t);
    return boxes.length;
  }

  var go = document.getElementById('floor-go');
  var inEnhanced = go.getAttribute('data-mode') === 'enhanced';

  // Empties every box but the trigger; the boxes that held a value. Runs
  // outside the timed part, before and after it, so that the floor and the
  // fill each start from an empty form, as a first fill does, and a fill's
  // ClearFilled finds nothing left of its last run to take out.
  function emptyBoxes() {
    var boxes = document.querySelectorAll('input, textarea'), filled = 0;
    for (var i = 0; i < boxes.length; ++i) {
      var e = boxes[i];
      if (e === go || e.value === '') continue;
      ++filled;
      (e instanceof HTMLTextAreaElement ? areaSetter : setter).call(e, '');
    }
    return filled;
  }

  // The benchmark starts a run by writing the trigger box through the browser.
  // The run follows once that write has returned: a run of many seconds inside
  // it would outlast the browsers' time limit of a call.
  go.addEventListener('input', function () {
    var tag = go.value;
    // A fill's ClearFilled empties the trigger box the benchmark wrote.
    if (tag) setTimeout(function () { floorRun(tag); }, 0);
  });

  // Calls then once the page has drawn its next frame (style, layout and
  // paint done, as on a page a person fills), or after a second where the
  // browser draws no frame for it: so neither the floor's timed part nor
  // the fill after it pays for the untimed emptying before it.
  function settled(then) {
    var done = false;
    function go() { if (!done) { done = true; then(); } }
    requestAnimationFrame(function () { setTimeout(go, 0); });
    setTimeout(go, 1000);
  }

  function floorRun(tag) {
    var found = emptyBoxes();
    settled(function () { timedRun(tag, found); });
  }

  function timedRun(tag, found) {
    var times = [], t0 = performance.now(), t = t0, written;
    if (inEnhanced) {
      PandrelPage.call('ClearFilled');
      times.push(performance.now() - t);
      t = performance.now();
    }
    var classic = recognise();
    written = classic.length;
    if (inEnhanced) {
      times.push(performance.now() - t);
      var more = enhanced(classic, times);
      written = more < 0 ? -1 : written + more;
    }
    var ms = performance.now() - t0;
    emptyBoxes();
    var parts = times.length ? times.map(function (x) { return x.toFixed(1); }).join('/') : '-';
    settled(function () {
      document.getElementById('floor-result').textContent =
        ms.toFixed(3) + ' ' + written + ' ' + found + ' ' + parts + ' ' + tag;
    });
  }
})();
