// The page side of the browser interface, one source for every browser: the
// bundled browser runs it in an isolated script world, the extension as its
// content script. Pages' own scripts run in another world and never see it.
// The build puts the word table (field-words.json) in front of it as WORDS.
//
// PandrelPage.call(name, args, doc) answers one call of the interface:
// {v: value} or {e: word[, m: text]}, the words as the interface's errors.
/* global WORDS */
'use strict';

// Pure text rules, shared with the tests (node loads this file as a module).
const PandrelWords = (() => {
  const table = typeof WORDS === 'object' ? WORDS : { fields: {}, vetoes: {}, unfilled: [], prefixes: [] };

  // Lower case, words separated by one blank: what labels and names are compared as.
  function words(text) {
    return String(text || '')
      .toLowerCase()
      .replace(/[\s\u3000_\-.:：*＊()[\]{}<>#/\\|,;!?"'“”，。、；！？（）【】]+/g, ' ')
      .trim();
  }

  const prefixes = new Set(table.prefixes || []);

  // A name or id split into lower-case words: camelCase, snake_case,
  // kebab-case, dotted and bracketed prefixes (addressForm.zip,
  // {actionForm.lastName}, user[email]); digits end a word; a leading
  // prefix such as txt, tb or input goes.
  function splitName(name) {
    let s = String(name || '');
    // The last part of a dotted or bracketed path names the box.
    const inner = s.replace(/[{}]/g, '').split(/[.[\]]+/).filter((p) => p);
    if (inner.length > 1) s = inner[inner.length - 1];
    else if (inner.length === 1) s = inner[0];
    s = s.replace(/([a-z])([A-Z])/g, '$1 $2')
      .replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2')
      .replace(/([A-Za-z])(\d)/g, '$1 $2')
      .replace(/(\d)([A-Za-z])/g, '$1 $2');
    let w = words(s).split(' ').filter((x) => x && !/^\d+$/.test(x));
    while (w.length > 1 && prefixes.has(w[0])) w = w.slice(1);
    return w;
  }

  // Phrases of each table, as word lists, longest first.
  function phraseList(entries) {
    return entries.map(([key, phrase]) => [key, words(phrase).split(' ')])
      .filter(([, p]) => p.length && p[0])
      .sort((a, b) => b[1].length - a[1].length);
  }
  const en = [], zh = [], py = new Map(), ac = new Map();
  for (const [key, f] of Object.entries(table.fields || {})) {
    for (const p of f.en || []) en.push([key, p]);
    for (const p of f.zh || []) zh.push([key, p]);
    for (const p of f.py || []) py.set(p, key);
    for (const t of f.autocomplete || []) ac.set(t, key);
  }
  const enPhrases = phraseList(en);
  const zhPhrases = zh.map(([k, p]) => [k, p.replace(/\s+/g, '')]).sort((a, b) => b[1].length - a[1].length);
  const veto = table.vetoes || {};
  const vetoEn = phraseList((veto.en || []).map((p) => ['veto', p]));
  const vetoZh = (veto.zh || []).map((p) => p.replace(/\s+/g, ''));
  const vetoPy = new Set(veto.py || []);
  const vetoAc = new Set(veto.autocomplete || []);
  const unfilled = new Set(table.unfilled || []);

  // The field an autocomplete attribute names: a key of the table, 'veto' or
  // 'none' for a field Pandrel has no value for, '' when it says nothing.
  function autocompleteField(value) {
    const tokens = String(value || '').toLowerCase().trim().split(/\s+/).filter((t) => t);
    // The field name is the last token but for a contact kind after it.
    let t = tokens.length ? tokens[tokens.length - 1] : '';
    if (['home', 'work', 'mobile', 'fax', 'pager'].includes(t) && tokens.length > 1 &&
        !ac.has(t)) t = tokens[tokens.length - 2];
    if (!t || t === 'on' || t === 'off') return '';
    if (ac.has(t)) return ac.get(t);
    if (vetoAc.has(t) || t.startsWith('cc-')) return 'veto';
    if (unfilled.has(t)) return 'none';
    return '';
  }

  // Where the word list w holds phrase p, as [start, end) or null.
  function findPhrase(w, p) {
    for (let i = 0; i + p.length <= w.length; ++i) {
      let j = 0;
      while (j < p.length && w[i + j] === p[j]) ++j;
      if (j === p.length) return [i, i + p.length];
    }
    return null;
  }

  // The field a list of words names: the phrase ending last (an English
  // name's head word comes last: shippingAddressZip is a postcode), and of
  // those the longest (emailAddress is an e-mail, lastName a family name).
  function fieldOfWords(w) {
    let best = null;
    for (const [key, p] of enPhrases) {
      const at = findPhrase(w, p);
      if (at && (!best || at[1] > best.end)) best = { key, end: at[1] };
    }
    return best ? best.key : '';
  }

  // Chinese text: the longest caption inside it; a caption of one character
  // only when it is the whole text (市, 姓, 名).
  function fieldOfChinese(text) {
    const t = String(text || '').replace(/[\s\u3000:：*＊]+/g, '');
    if (!t) return '';
    for (const [key, p] of zhPhrases) {
      if (p.length === 1 ? t === p : t.includes(p)) return key;
    }
    return '';
  }

  // A label, placeholder or title: Chinese captions, then English words.
  function fieldOfText(text) {
    return fieldOfChinese(text) || fieldOfWords(words(text).split(' ').filter((x) => x));
  }

  // A name or id: pinyin initials as the whole name, then its words.
  function fieldOfName(name) {
    const w = splitName(name);
    if (!w.length) return '';
    const joined = w.join('');
    if (py.has(joined)) return py.get(joined);
    return fieldOfChinese(name) || fieldOfWords(w) || fieldOfWords([joined]);
  }

  function vetoText(text) {
    const t = String(text || '').replace(/[\s\u3000]+/g, '').toLowerCase();
    if (t && vetoZh.some((p) => t.includes(p))) return true;
    const w = words(text).split(' ').filter((x) => x);
    return vetoEn.some(([, p]) => findPhrase(w, p));
  }
  function vetoName(name) {
    const w = splitName(name);
    if (!w.length) return false;
    if (vetoPy.has(w.join(''))) return true;
    if (vetoEn.some(([, p]) => findPhrase(w, p))) return true;
    return vetoText(name) || vetoEn.some(([, p]) => p.length === 1 && p[0] === w.join(''));
  }

  // Fields a form holds once, and the words by which a box says it is the one.
  const once = new Map();
  for (const [key, o] of Object.entries(table.once || {})) {
    if (key === 'about') continue;
    once.set(key, { zh: (o.zh || []).map((p) => p.replace(/\s+/g, '')),
                    en: phraseList((o.en || []).map((p) => [key, p])) });
  }
  function onceField(key) { return once.has(String(key)); }
  function saysOnce(key, text) {
    const o = once.get(String(key));
    if (!o) return false;
    const t = String(text || '').replace(/[\s\u3000]+/g, '');
    if (o.zh.some((p) => p && t.includes(p))) return true;
    const w = words(text).split(' ').filter((x) => x);
    return o.en.some(([, p]) => findPhrase(w, p));
  }

  return { words, splitName, autocompleteField, fieldOfText, fieldOfName, fieldOfChinese,
           fieldOfWords, vetoText, vetoName, onceField, saysOnce };
})();

const PandrelPage = (() => {
  if (typeof document === 'undefined') return null;
  const D = document;

  // The element table lives on the document (as this world sees it), so a
  // new document starts a new table with a new token, and an element handed
  // out once stays that element while it is in the document.
  function table() {
    let P = D.__pandrelA;
    if (!P) {
      P = { tok: Date.now().toString(36) + '-' + Math.random().toString(36).slice(2),
            ids: new WeakMap(), els: new Map(), next: 1 };
      D.__pandrelA = P;
    }
    return P;
  }
  class PageError extends Error {
    constructor(word) { super(word); this.word = word; }
  }
  const fail = (word) => { throw new PageError(word); };

  // What holds while the page stands still (the labels of its boxes, what
  // their ancestors do to them), read once for a call that asks of thousands
  // of boxes: forgotten when the call's task ends and at each write of ours,
  // whose events may change the page.
  let stillMemo = null;
  function still() {
    if (!stillMemo) {
      stillMemo = { labels: new Map(), around: new Map(), windows: new Map() };
      Promise.resolve().then(() => { stillMemo = null; });
    }
    return stillMemo;
  }

  function idOf(e) {
    const P = table();
    let i = P.ids.get(e);
    if (!i) { i = P.next++; P.ids.set(e, i); P.els.set(i, e); }
    return i;
  }
  function byId(i) {
    const e = table().els.get(i);
    return e && e.isConnected && e.ownerDocument === D ? e : null;
  }
  // A box of a frame or shadow root of this document, as handed out by
  // Recognize or FocusedBox: "token:id".
  function boxName(e) { return table().tok + ':' + idOf(e); }
  function boxOf(name) {
    const s = String(name), colon = s.lastIndexOf(':');
    if (colon < 0 || s.slice(0, colon) !== table().tok) return null;
    const e = table().els.get(Number(s.slice(colon + 1)));
    return e && e.isConnected ? e : null;
  }

  // document.all's order: every element in document order.
  const all = () => D.getElementsByTagName('*');
  const typeOf = (e) => (typeof e.type === 'string' ? e.type : '');
  const nameOf = (e) => { const n = e.getAttribute('name'); return n === null ? '' : n; };
  const textOf = (e) => (typeof e.innerText === 'string' ? e.innerText : (e.textContent || ''));

  // A box with a layout box (none under display:none, on it or an
  // ancestor), of some width and height, not hidden by visibility: cheap
  // enough to ask of every element of a large page.
  function shown(e) {
    const r = e.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) return false;
    if (typeof e.checkVisibility === 'function') return e.checkVisibility({ visibilityProperty: true });
    return getComputedStyle(e).visibility === 'visible';
  }

  // The prototypes' own value setters, looked up once; a page may replace
  // an element's own value property, never these.
  const setters = [HTMLInputElement, HTMLTextAreaElement, HTMLSelectElement].map((c) => {
    const d = Object.getOwnPropertyDescriptor(c.prototype, 'value');
    return [c, d && d.set ? d.set : null];
  });
  function valueSetter(e, w) {
    // An element of another frame has that frame's classes.
    if (w !== window) {
      for (const c of [w.HTMLInputElement, w.HTMLTextAreaElement, w.HTMLSelectElement]) {
        if (c && e instanceof c) {
          const d = Object.getOwnPropertyDescriptor(c.prototype, 'value');
          return d && d.set ? d.set : null;
        }
      }
    }
    for (const [c, set] of setters) if (e instanceof c) return set;
    return null;
  }

  // The element's own setter, then one input and one change event, so pages
  // whose scripts own their inputs (Vue, React) see the value.
  function setVal(e, v, inWindow) {
    stillMemo = null;
    const w = inWindow || (e.ownerDocument && e.ownerDocument.defaultView) || window;
    const s = valueSetter(e, w);
    if (s) s.call(e, v);
    else if ('value' in e) e.value = v;
    else return false;
    e.dispatchEvent(new w.Event('input', { bubbles: true, composed: true }));
    e.dispatchEvent(new w.Event('change', { bubbles: true }));
    return true;
  }

  function documentType() {
    const t = (D.contentType || '').toLowerCase();
    if (t === 'text/html' || t === 'application/xhtml+xml') return 'HTMLDocument';
    if (t.startsWith('image/')) return 'ImageDocument';
    if (t.startsWith('text/')) return 'TextDocument';
    if (t.includes('xml')) return 'XMLDocument';
    return 'Document';
  }

  // ---- What the enhanced recognizer reads of a box ----

  const NOT_TEXT = new Set(['radio', 'checkbox', 'hidden', 'submit', 'reset', 'button', 'image',
    'file', 'color', 'range', 'date', 'datetime-local', 'month', 'week', 'time']);
  function takesText(e) {
    const tag = e.tagName;
    if (tag === 'TEXTAREA') return true;
    return tag === 'INPUT' && !NOT_TEXT.has(String(e.type || '').toLowerCase());
  }

  // Every document this walk reaches: the own one, its open shadow roots,
  // and, when frames is set, the documents of its frames that this world
  // may read (the extension gives each frame a walk of its own).
  // Frames of another origin met by the last walk: this world cannot read
  // them; the bundled browser asks its own script inside each (relay below).
  let closed = [];
  function roots(frames) {
    closed = [];
    const out = [D], queue = [D];
    while (queue.length) {
      const root = queue.shift();
      const els = root.querySelectorAll('*');
      for (let i = 0; i < els.length; ++i) {
        const e = els[i];
        if (e.shadowRoot) { out.push(e.shadowRoot); queue.push(e.shadowRoot); }
        if (frames && (e.tagName === 'IFRAME' || e.tagName === 'FRAME')) {
          let d = null;
          try { d = e.contentDocument; } catch (x) { d = null; }
          if (d && d.documentElement) { out.push(d); queue.push(d); } else if (e.contentWindow) closed.push(e);
        }
      }
    }
    return out;
  }

  const clean = (s) => String(s || '').replace(/\s+/g, ' ').trim();

  // A box's labels, as its labels property has them. A browser finds those
  // by a walk over the whole document, so asked of every box of a large form
  // they cost the square of its size; one walk of the labels serves all.
  function labelsOf(e) {
    const root = e.getRootNode(), known = still().labels;
    let byControl = known.get(root);
    if (!byControl) {
      byControl = new Map();
      for (const l of root.querySelectorAll('label')) {
        const c = l.control;
        if (!c) continue;
        const list = byControl.get(c);
        if (list) list.push(l);
        else byControl.set(c, [l]);
      }
      known.set(root, byControl);
    }
    return byControl.get(e) || [];
  }

  // The label of a box, as a person reads it: <label for>, an enclosing
  // label, aria-labelledby, aria-label, then the label of its form item in
  // the UI kits' markup.
  function labelOf(e) {
    const parts = [];
    for (const l of labelsOf(e)) parts.push(textOf(l));
    const root = e.getRootNode();
    const by = e.getAttribute('aria-labelledby');
    if (by && root.getElementById) {
      for (const id of by.split(/\s+/)) {
        const l = id && root.getElementById(id);
        if (l && l !== e) parts.push(textOf(l));
      }
    }
    const aria = e.getAttribute('aria-label');
    if (aria) parts.push(aria);
    if (!parts.some((p) => clean(p))) {
      // An item that only groups a box with its button (antd's Form.Item
      // inside a Form.Item, el-form-item inside el-form-item) has no label of
      // its own: the nearest enclosing item with one names the box.
      const ITEM = '.el-form-item, .ant-form-item, .van-field, .van-cell, .form-group, .form-item';
      for (let item = e.closest(ITEM); item; item = item.parentElement && item.parentElement.closest(ITEM)) {
        const l = item.querySelector('.el-form-item__label, .ant-form-item-label, .van-field__label, ' +
                                     '.van-cell__title, label, .form-label');
        if (l && !l.contains(e) && clean(textOf(l))) { parts.push(textOf(l)); break; }
      }
    }
    // Vant names a box both by <label for> and aria-labelledby: one text once.
    return [...new Set(parts.map(clean).filter((p) => p))].join(' ');
  }

  // The classic caption look-back: the text of up to four elements in front,
  // nearest first, never past an input.
  function lookBack(e) {
    const d = e.ownerDocument;
    const walker = d.createTreeWalker(e.getRootNode(), NodeFilter.SHOW_ELEMENT);
    walker.currentNode = e;
    for (let n = 0; n < 4; ++n) {
      const p = walker.previousNode();
      if (!p || p.tagName === 'INPUT') return '';
      if (p.contains(e)) continue;
      const t = clean(textOf(p));
      // A mark of a required box (*) or a colon alone is not the caption.
      if (t && !/^[*＊:：\s]+$/.test(t)) return t;
    }
    return '';
  }

  // The field of a box the classic rules left alone, with what decided it:
  // {field: key of the word table or '', named: true when its autocomplete
  // token names the field, veto: true when it must stay empty}.
  function decide(e, learned, labels) {
    const name = nameOf(e) || e.id || '';
    const lname = name.toLowerCase();
    // A name taught by the single-field fill holds first, as in the classic
    // rules, and, taught by the person, needs no second field beside it.
    if (lname && !lname.includes('|')) {
      for (let k = 0; k < learned.length; ++k) {
        if (learned[k] && learned[k].includes('|' + lname + '|')) return { field: String(k + 1), named: true };
      }
    }
    const ac = PandrelWords.autocompleteField(e.getAttribute('autocomplete'));
    if (ac === 'veto' || ac === 'none') return { field: '', veto: true };
    const label = labelOf(e);
    const holder = clean(e.getAttribute('placeholder'));
    const title = clean(e.getAttribute('title'));
    if (String(e.type).toLowerCase() === 'search' || e.getAttribute('role') === 'searchbox' ||
        PandrelWords.vetoText(label) || PandrelWords.vetoName(name) ||
        (!label && (PandrelWords.vetoText(holder) || PandrelWords.vetoText(title))))
      return { field: '', veto: true };
    if (ac) return { field: ac, named: true };
    // The profile's own captions of its custom fields.
    for (const [k, caption] of labels) {
      const c = caption.replace(/\s+/g, '');
      if (c && [label, holder, title].some((t) => t.replace(/\s+/g, '').includes(c))) return { field: k, named: false };
    }
    for (const t of [label, holder, title]) {
      const f = t && PandrelWords.fieldOfText(t);
      if (f) return { field: f, named: false };
    }
    // A Chinese label that names no field says what the box is better than
    // English words in its name (归属部门 beside deptName).
    if (name && !/[\u4e00-\u9fff]/.test(label)) {
      const f = PandrelWords.fieldOfName(name);
      if (f) return { field: f, named: false };
    }
    const before = label || holder ? '' : lookBack(e);
    if (before && !PandrelWords.vetoText(before)) {
      const f = PandrelWords.fieldOfChinese(before);
      if (f) return { field: f, named: false };
    }
    return { field: '' };
  }

  // What a person can see: see canSee below. A box that fails is absent.
  function writable(e) {
    if (e.disabled || e.readOnly) return false;
    const v = String(e.value);
    // A page's own start of an address (http://) is no value of the person's.
    return v === '' || (v === e.defaultValue && /^https?:\/\/$/i.test(v));
  }

  // The form a box belongs to for the two-fields guard: its form, or the
  // document (or shadow root's document) it is in.
  function groupOf(e) {
    let n = e;
    while (n) {
      if (n.form) return n.form;
      const f = n.closest && n.closest('form');
      if (f) return f;
      const root = n.getRootNode();
      n = root && root.host ? root.host : null;
    }
    return e.ownerDocument;
  }

  // The second recognizer. request: {classic: [[position in All, field]],
  // learned: [22 lists "|a|b|"], labels: {field: caption}, fields: [fields
  // with a value], frames: walk frames}. Answer: [[box, field]], field the
  // word table's key ('given' and 'family' are parts of the name).
  function recognize(request) {
    const req = request || {};
    const learned = Array.isArray(req.learned) ? req.learned.map(String) : [];
    const labels = Object.entries(req.labels || {}).filter(([, c]) => clean(c));
    const valued = new Set((req.fields || []).map(String));
    if (valued.has('10')) { valued.add('given'); valued.add('family'); }
    const a = all();
    const taken = new Set();
    const groups = new Map();
    const fieldsOf = (g) => { let s = groups.get(g); if (!s) { s = new Set(); groups.set(g, s); } return s; };
    // The classic decisions hold, but for one the box itself contradicts:
    // that one is taken back (a value in a wrong box is worse than none), and
    // a box whose autocomplete token names another field is decided anew.
    const kept = [];
    for (const [i, k] of req.classic || []) {
      const e = a[i];
      if (!e) continue;
      const why = contradicted(e, String(k));
      if (why) {
        takeBack(e);
        if (why === 'veto') taken.add(e);
        continue;
      }
      taken.add(e);
      // A box nobody sees is absent, also for the guard.
      if (canSee(e)) {
        fieldsOf(groupOf(e)).add(String(k));
        kept.push([e, String(k)]);
      }
    }
    const picks = [];
    for (const root of roots(!!req.frames)) {
      const boxes = root.querySelectorAll('input, textarea');
      for (let i = 0; i < boxes.length; ++i) {
        const e = boxes[i];
        if (taken.has(e) || !takesText(e) || !writable(e)) continue;
        const d = decide(e, learned, labels);
        if (!d.field || d.veto || !valued.has(d.field)) continue;
        // Seeing is the costliest question: asked of candidates only.
        if (!canSee(e)) continue;
        const g = groupOf(e);
        fieldsOf(g).add(d.field === 'given' || d.field === 'family' ? '10' : d.field);
        picks.push([e, d, g]);
      }
    }
    const dropped = onceGuard(kept, picks);
    const out = [];
    for (const [e, d, g] of picks) {
      if (dropped.has(e)) continue;
      if (d.named || groups.get(g).size >= 2) out.push([boxName(e), d.field]);
    }
    return out;
  }

  // Why the classic decision of field k for box e does not stand: 'veto'
  // when the box's autocomplete token or its own words say it takes nothing
  // of a profile (a site search named keyword, a code box named code),
  // 'other' when its autocomplete token names another field; '' when it
  // stands.
  function contradicted(e, k) {
    const ac = PandrelWords.autocompleteField(e.getAttribute('autocomplete'));
    if (ac === 'veto' || ac === 'none') return 'veto';
    if (ac && (ac === 'given' || ac === 'family' ? '10' : ac) !== k) return 'other';
    if (String(e.type).toLowerCase() === 'search' || e.getAttribute('role') === 'searchbox' ||
        inSearchForm(e))
      return 'veto';
    return ownWords(e, false).some((t) => PandrelWords.vetoText(t)) ? 'veto' : '';
  }

  // A site's search form: marked as one, or named or sent to "search".
  function inSearchForm(e) {
    if (e.closest('search, [role=search]')) return true;
    const f = e.form;
    if (!f) return false;
    const action = String(f.getAttribute('action') || '').replace(/[?#].*$/, '').split('/').pop()
      .replace(/\.\w+$/, '');
    return [f.getAttribute('name'), f.id, action].some((t) =>
      PandrelWords.splitName(t || '').some((w) => w === 'search' || w === 'sousuo'));
  }

  // The text right in front of a box in its own parent (站内搜索：<input>).
  function textBefore(e) {
    for (let n = e.previousSibling; n; n = n.previousSibling) {
      if (n.nodeType === Node.TEXT_NODE) {
        const t = clean(n.nodeValue);
        if (t) return t;
        continue;
      }
      return '';
    }
    return '';
  }

  // What a box says of itself: its label, placeholder and title, the caption
  // in front when it has neither label nor placeholder, and (withName) the
  // words of its name or id.
  function ownWords(e, withName) {
    const label = labelOf(e);
    const holder = clean(e.getAttribute('placeholder'));
    const t = [label, holder, clean(e.getAttribute('title'))];
    if (!label && !holder) t.push(textBefore(e) || lookBack(e));
    if (withName) t.push(PandrelWords.splitName(nameOf(e) || e.id || '').join(' '));
    return t.filter((x) => x);
  }

  // A field a form holds once (the login name): when several boxes of one
  // form would get it and some of them say so in their own words (登录账号
  // beside 用户名称, loginName beside userName), the others stay empty. The
  // classic ones among them are taken back. Answer: the picks to drop.
  function onceGuard(kept, picks) {
    const byGroup = new Map();
    const add = (e, f, pick) => {
      if (!PandrelWords.onceField(f)) return;
      const key = groupOf(e);
      let l = byGroup.get(key);
      if (!l) byGroup.set(key, (l = []));
      l.push({ e, f, pick });
    };
    for (const [e, k] of kept) add(e, k, false);
    for (const [e, d] of picks) add(e, d.field, true);
    const dropped = new Set();
    for (const list of byGroup.values()) {
      for (const f of new Set(list.map((x) => x.f))) {
        const same = list.filter((x) => x.f === f);
        if (same.length < 2) continue;
        const says = same.filter((x) => ownWords(x.e, true).some((t) => PandrelWords.saysOnce(f, t)));
        if (!says.length || says.length === same.length) continue;
        for (const x of same) {
          if (says.includes(x)) continue;
          if (x.pick) dropped.add(x.e);
          else takeBack(x.e);
        }
      }
    }
    return dropped;
  }

  // The focused box, through open shadow roots and (frames) readable
  // frames: {box, tag, type, name, id, at} (at: when it got the focus), or
  // null when the focus is on no element or in a frame this world cannot read.
  function focusedBox(frames) {
    let e = D.activeElement;
    for (;;) {
      if (!e) return null;
      if (e.shadowRoot && e.shadowRoot.activeElement) { e = e.shadowRoot.activeElement; continue; }
      if (frames && (e.tagName === 'IFRAME' || e.tagName === 'FRAME')) {
        let d = null;
        try { d = e.contentDocument; } catch (x) { d = null; }
        if (d && d.activeElement && d.activeElement !== d.body) { e = d.activeElement; continue; }
        if (!d) return { inFrame: true };
      }
      break;
    }
    if (e === D.body || e === D.documentElement) return null;
    return { box: boxName(e), tag: e.tagName.toUpperCase(), type: typeOf(e), name: nameOf(e),
             id: e.id || '', at: focusTime };
  }
  // When a box of this document last took the focus, so that the frames of
  // a page can tell which of them holds the focused box.
  let focusTime = 0;
  D.addEventListener('focusin', () => { focusTime = Date.now(); }, true);

  // ---- Whether a person can see a box ----
  // A page can collect profile values through boxes laid out where nobody
  // sees them (transparent, pushed off the page, clipped, covered), so a
  // box is written only when a person could see it: of a size one can see,
  // not transparent with its ancestors, inside the page's own area, not
  // clipped away, and, where its centre is in view, not under another
  // element. A box further down the page or of a scrolled area is seen:
  // a person scrolls to it.
  const MIN_SIZE = 5;
  const flatParent = (n) => n.assignedSlot || n.parentElement ||
    (n.getRootNode && n.getRootNode().host) || null;
  const px = (v, whole) => (String(v).trim().endsWith('%') ? parseFloat(v) / 100 * whole : parseFloat(v) || 0);

  // What n and its ancestors do to a box inside n: gone (display:none, a
  // scrolled area too small to see, clip-path clipping all away), the
  // opacity they multiply, the area their clips leave and the area of the
  // scrolled areas around (the centre test waits until the box is in their
  // view). It is the same for every box under them, so a call that asks of
  // thousands of boxes reads each ancestor once.
  const OPEN = { L: -Infinity, T: -Infinity, R: Infinity, B: Infinity };
  const TOP = { gone: false, opacity: 1, clip: OPEN, view: OPEN };
  const cut = (a, L, T, R, B) =>
    ({ L: Math.max(a.L, L), T: Math.max(a.T, T), R: Math.min(a.R, R), B: Math.min(a.B, B) });
  // What clip and clip-path on an element (style s, rectangle nr) leave of
  // area a; null when nothing.
  function clipped(s, nr, a) {
    const clip = s.clip, clipPath = s.clipPath;
    if (clip && clip !== 'auto' && (s.position === 'absolute' || s.position === 'fixed')) {
      const m = /rect\(([^)]*)\)/.exec(clip);
      if (m) {
        const v = m[1].split(/[,\s]+/).filter((x) => x);
        const at = (i, edge) => (v[i] === undefined || v[i] === 'auto' ? edge : parseFloat(v[i]));
        a = cut(a, nr.left + at(3, 0), nr.top + at(0, 0), nr.left + at(1, nr.width), nr.top + at(2, nr.height));
      }
    }
    if (clipPath && clipPath !== 'none') {
      const inset = /^inset\(([^)]*)\)/.exec(clipPath);
      if (inset) {
        const v = inset[1].split(/\s+round\s+/)[0].split(/\s+/).filter((x) => x);
        const t = v[0], rt = v[1] ?? t, b = v[2] ?? t, l = v[3] ?? rt;
        a = cut(a, nr.left + px(l, nr.width), nr.top + px(t, nr.height),
                nr.right - px(rt, nr.width), nr.bottom - px(b, nr.height));
      } else if (/^(circle|ellipse)\(\s*0(px|%)?[\s)]/.test(clipPath)) {
        return null;
      }
    }
    return a;
  }
  const clips = (o) => o === 'hidden' || o === 'clip';
  const scrolls = (o) => o === 'auto' || o === 'scroll';
  // n as an ancestor of a box, on top of what n's own ancestors do (up).
  function aroundStep(n, up) {
    if (up.gone) return up;
    const s = n.ownerDocument.defaultView.getComputedStyle(n);
    if (s.display === 'none') return { gone: true };
    const nr = n.getBoundingClientRect();
    let clip = clipped(s, nr, up.clip), view = up.view;
    if (!clip) return { gone: true };
    const ox = s.overflowX, oy = s.overflowY;
    if (clips(ox)) clip = cut(clip, nr.left, -Infinity, nr.right, Infinity);
    if (clips(oy)) clip = cut(clip, -Infinity, nr.top, Infinity, nr.bottom);
    if (scrolls(ox) || scrolls(oy)) {
      // An area a person scrolls is seen only when it is itself of a size
      // one can see.
      if (nr.width < MIN_SIZE || nr.height < MIN_SIZE) return { gone: true };
      view = cut(view, nr.left, nr.top, nr.right, nr.bottom);
    }
    return { gone: false, opacity: up.opacity * parseFloat(s.opacity), clip, view };
  }
  function around(n) {
    const known = still().around, path = [];
    let c = null;
    for (let p = n; p && p.nodeType === 1; p = flatParent(p)) {
      c = known.get(p);
      if (c) break;
      path.push(p);
    }
    c = c || TOP;
    for (let i = path.length - 1; i >= 0; --i) {
      c = aroundStep(path[i], c);
      known.set(path[i], c);
    }
    return c;
  }

  // A window's viewport and scroll, and whether its boxes can be seen at
  // all: the same for every box in it.
  function windowOf(w) {
    const known = still().windows;
    let v = known.get(w);
    if (v) return v;
    v = { width: w.innerWidth, height: w.innerHeight, x: w.scrollX, y: w.scrollY, seen: true };
    // A frame's box is seen when its frame is, and the frame is of a size
    // one can see (the extension asks inside each frame).
    if (v.width < MIN_SIZE || v.height < MIN_SIZE) {
      v.seen = false;
    } else if (w !== window) {
      let frame = null;
      try { frame = w.frameElement; } catch (x) { frame = null; }
      if (frame && !canSee(frame)) v.seen = false;
    }
    known.set(w, v);
    return v;
  }

  // w: the box's window where the caller knows it. Asked of thousands of
  // boxes by one fill, so each reads the page as few times as it can.
  function canSee(e, w) {
    if (!w) {
      const doc = e.ownerDocument;
      w = doc && doc.defaultView;
      if (!w) return false;
    }
    // A box under display:none has no size.
    const box = e.getBoundingClientRect();
    const width = box.width, height = box.height;
    if (width < MIN_SIZE || height < MIN_SIZE) return false;
    const left = box.left, top = box.top;
    const r = { left, top, width, height, right: left + width, bottom: top + height };
    const win = windowOf(w);
    if (!win.seen) return false;
    const own = w.getComputedStyle(e);
    if (own.visibility !== 'visible') return false;
    const parent = flatParent(e);
    const up = parent && parent.nodeType === 1 ? around(parent) : TOP;
    if (up.gone || !(up.opacity * parseFloat(own.opacity) >= 0.1)) return false;
    // The page's own area starts at the document's left and top edge.
    const a = clipped(own, r, cut(up.clip, Math.max(r.left, -win.x), Math.max(r.top, -win.y),
                                  r.right, r.bottom));
    if (!a || a.R - a.L < MIN_SIZE || a.B - a.T < MIN_SIZE) return false;
    const cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, v = up.view;
    const centreInView = cx >= 0 && cy >= 0 && cx < win.width && cy < win.height &&
      cx >= v.L && cx < v.R && cy >= v.T && cy < v.B;
    if (centreInView) {
      const root = e.getRootNode();
      const hit = (root.elementFromPoint ? root : w.document).elementFromPoint(cx, cy);
      if (hit && hit !== e && !e.contains(hit)) {
        const label = hit.closest && hit.closest('label');
        if (!label || label.control !== e) return false;
      }
    }
    return true;
  }

  // Writes each value into its element. Whether a person sees each is
  // decided before the first write, as the writes' listeners may change the
  // page; a box nobody sees, and one a listener took out of the document,
  // is not written.
  function writeAll(targets, values) {
    const seen = targets.map((e) => !!e && canSee(e));
    return writeSeen(targets.map((e, k) => (seen[k] ? e : null)), values);
  }
  // The same for boxes already known to be seen (null: not written, and the
  // answer false); w: their window, where the caller knows it.
  function writeSeen(targets, values, w) {
    let ok = true;
    targets.forEach((e, k) => {
      if (!e || !e.isConnected || !fillVal(e, values[k], w)) ok = false;
    });
    return ok;
  }

  // What Pandrel wrote into each box, so that the next fill can take out an
  // earlier profile's values that it does not replace: one page must never
  // hold two people's data. A box whose value changed since (the person
  // typed) is the person's and is never touched. Each entry also keeps what
  // the box held before, for takeBack.
  function written() {
    const P = table();
    if (!P.wrote) P.wrote = new Map();
    return P.wrote;
  }
  function fillVal(e, v, w) {
    const was = String(e.value);
    if (!setVal(e, v, w)) return false;
    written().set(e, { v: String(e.value), was });
    return true;
  }
  // Puts back what a box held before this fill wrote it, unless the person
  // changed it since.
  function takeBack(e) {
    const w = written();
    const entry = w.get(e);
    if (!entry) return;
    w.delete(e);
    if (String(e.value) === entry.v) setVal(e, entry.was);
  }
  // Empties every box that still holds what an earlier fill wrote; a fill
  // starts with it, so what it does not write again is left empty.
  function clearFilled() {
    let n = 0;
    const entries = Array.from(written());
    written().clear();
    for (const [e, { v }] of entries)
      if (e.isConnected && String(e.value) === v && v !== '' && setVal(e, '')) ++n;
    return n;
  }

  // The name and caption rules of a whole-form fill, run where the elements
  // are: one call instead of reading every element's tag, name and type out
  // of the page and writing back. The caller sends its lists (request.names:
  // the built-in name lists by field; learned: the 22 learned lists, looked
  // up first; captions: each field's caption words; values: the 22 values),
  // so the rules stay the caller's. Every caption is read, and whether a
  // person sees each box decided, before the first write. Answers [[position
  // in All, field]] of the boxes written: a box nobody sees is absent.
  const CLASSIC_NOT_TEXT = new Set(['RADIO', 'CHECKBOX', 'HIDDEN', 'SUBMIT', 'RESET', 'BUTTON',
    'IMAGE', 'FILE']);
  const strings = (x) => (Array.isArray(x) ? x.map(String) : []);
  const bare = (t) => t.replace(/[ \u3000:\uFF1A]/g, '');
  function fillClassic(request) {
    const q = request && typeof request === 'object' ? request : {};
    const names = strings(q.names), learned = strings(q.learned), values = strings(q.values);
    const captions = Array.isArray(q.captions) ? q.captions.map(strings) : [];
    // A name is in a list "|a|b|" when it stands between two bars there;
    // the first list that holds it wins, the learned ones first.
    const byName = new Map();
    for (const lists of [learned, names])
      lists.forEach((list, k) => {
        const parts = list.split('|');
        for (let p = 1; p < parts.length - 1; ++p)
          if (parts[p] && !byName.has(parts[p])) byName.set(parts[p], k + 1);
      });
    const nameField = (lname) => byName.get(lname) || 0;
    const captionField = (s) => {
      if (!s) return 0;
      for (let k = 0; k < captions.length; ++k)
        for (const w of captions[k]) if (w && s.includes(w)) return k + 1;
      return 0;
    };
    const a = all(), n = a.length, els = new Array(n), tags = new Array(n);
    for (let i = 0; i < n; ++i) {
      const e = a[i];
      els[i] = e;
      tags[i] = e.tagName.toUpperCase();
    }
    const texts = new Map();
    const textAt = (j) => {
      let t = texts.get(j);
      if (t === undefined) { t = bare(textOf(els[j])); texts.set(j, t); }
      return t;
    };
    const w = D.defaultView;
    const decided = [], targets = [];
    for (let i = 0; i < n; ++i) {
      const e = els[i];
      let k = 0;
      if (tags[i] === 'TEXTAREA') {
        k = nameField(nameOf(e).toLowerCase());
      } else if (tags[i] === 'INPUT' && !CLASSIC_NOT_TEXT.has(String(e.type).toUpperCase())) {
        const lname = nameOf(e).toLowerCase();
        if (!lname) continue;
        k = nameField(lname);
        // The caption: the nearest text of the four elements in front,
        // never past an input.
        for (let j = i - 1; k === 0 && j >= 0 && j >= i - 4 && tags[j] !== 'INPUT'; --j) {
          const caption = textAt(j);
          if (caption) k = captionField(caption) || -1;
        }
      }
      // Seeing is the costliest question: asked of decided boxes only.
      if (k > 0 && canSee(e, w)) {
        decided.push([i, k]);
        targets.push(e);
      }
    }
    writeSeen(targets, decided.map(([, k]) => values[k - 1] ?? ''), w);
    return decided;
  }

  const BOX_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);
  const calls = {
    Document: () => table().tok,
    DocumentType: () => documentType(),
    DocumentAndType: () => [table().tok, documentType()],
    AllLength: () => all().length,
    AllItem: (i) => { const a = all(); if (i < 0 || i >= a.length) fail('range'); return idOf(a[i]); },
    ActiveElement: () => { const e = D.activeElement; if (!e) fail('none'); return idOf(e); },
    // Whether an element is shown is read of boxes only, which is all a fill
    // asks: most elements of a page are no box, and each answer reads layout.
    AllInfo: () => {
      const a = all(), n = a.length;
      const T = new Array(n), N = new Array(n), Y = new Array(n), V = new Array(n);
      for (let i = 0; i < n; ++i) {
        const e = a[i];
        T[i] = e.tagName.toUpperCase(); N[i] = nameOf(e); Y[i] = typeOf(e);
        V[i] = BOX_TAGS.has(T[i]) && shown(e);
      }
      return [T, N, Y, V];
    },
    InnerTexts: (x) => {
      const a = all();
      return x.map((i) => { const e = i >= 0 ? a[i] : null; return e ? textOf(e) : null; });
    },
    SetValues: (x, v) => {
      if (x.length !== v.length) fail('script');
      // Every target is chosen before the first value goes in: the page's
      // listeners may add or remove elements as values arrive.
      const a = all();
      const targets = x.map((i) => (i >= 0 && i < a.length ? a[i] : null));
      return writeAll(targets, v);
    },
    ElementProperty: (element, property) => {
      const e = byId(element);
      if (!e) fail('gone');
      switch (String(property).toLowerCase()) {
        case 'tagname': return e.tagName.toUpperCase();
        case 'name': return nameOf(e);
        case 'type': if (typeof e.type !== 'string') fail('noprop'); return e.type;
        case 'innertext': return textOf(e);
        case 'value': if (!('value' in e)) fail('noprop'); return String(e.value);
      }
      return fail('noprop');
    },
    ElementShown: (element) => {
      const e = byId(element);
      if (!e) fail('gone');
      return shown(e);
    },
    SetElementValue: (element, value) => {
      const e = byId(element);
      if (!e) fail('gone');
      if (!canSee(e)) fail('unseen');
      if (!fillVal(e, value)) fail('noprop');
      return true;
    },
    // A fill starts by taking out what earlier fills wrote (ClearFilled).
    FillClassic: (request) => { clearFilled(); return fillClassic(request); },
    Recognize: (request) => recognize(request),
    // Boxes named by Recognize or FocusedBox; all are found before the first
    // write, and one that is gone is not written.
    SetBoxValues: (boxes, values) => {
      if (boxes.length !== values.length) fail('script');
      return writeAll(boxes.map(boxOf), values);
    },
    FocusedBox: (frames) => focusedBox(frames !== false),
    ClearFilled: () => clearFilled(),
    // The bundled browser's way into frames of another origin (see relay).
    FillClassicAll: (request) => { relay.clearFilled(); return fillClassic(request); },
    RecognizeAll: (request) => relay.recognize(request),
    SetBoxValuesAll: (boxes, values) => relay.setBoxValues(boxes, values),
    FocusedBoxAll: () => relay.focusedBox(),
    ClearFilledAll: () => relay.clearFilled(),
  };

  // Frames of another origin in the bundled browser. Its page script runs in
  // each such frame too (serveParent), but only the top document answers the
  // browser directly. So the top posts each request into those frames; a
  // frame answers the browser itself, through a console line that starts
  // with a secret only the browser and its script worlds know, so no page
  // can forge an answer. What a frame's page can see of a request is what
  // concerns its own boxes: the fields that have a value (no learned names,
  // no captions of the profile), and the values for the boxes its own script
  // chose.
  const relay = (() => {
    const MARK = 'pandrelFrame';
    const newId = () => Math.random().toString(36).slice(2) + Date.now().toString(36);
    // Each frame asked is named by a word of the top's own, so that values go
    // to that frame's window alone and no other frame's page sees them.
    const named = new Map();
    // The frames values went to: only these hold what a fill wrote, and a
    // fill's first step asks them to take it out (no walk of the page).
    const wroteInto = new Set();
    function send(frame, message) {
      try { frame.contentWindow.postMessage(Object.assign({ [MARK]: 1 }, message), '*'); } catch (x) { /* gone */ }
    }
    function askAll(message) {
      roots(true);
      for (const f of closed) {
        const name = newId();
        named.set(name, f);
        send(f, Object.assign({ frame: name }, message));
      }
      return closed.length;
    }
    return {
      recognize(request) {
        const req = request || {};
        const own = recognize(req);
        const id = newId();
        named.clear();
        const asked = req.frames ? askAll({ ask: 'Recognize', id, req: { fields: req.fields || [], frames: true } }) : 0;
        return { answer: own, id, asked };
      },
      setBoxValues(boxes, values) {
        if (boxes.length !== values.length) fail('script');
        const mine = [], mineValues = [], theirs = new Map();
        let ok = true;
        boxes.forEach((b, k) => {
          const m = /^x([^:]+):(.*)$/.exec(String(b));
          if (!m) { mine.push(b); mineValues.push(values[k]); return; }
          if (!named.has(m[1])) { ok = false; return; }
          if (!theirs.has(m[1])) theirs.set(m[1], [[], []]);
          theirs.get(m[1])[0].push(m[2]); theirs.get(m[1])[1].push(values[k]);
        });
        if (!writeAll(mine.map(boxOf), mineValues)) ok = false;
        for (const [name, [b, v]] of theirs) {
          wroteInto.add(named.get(name));
          send(named.get(name), { ask: 'SetBoxValues', boxes: b, values: v });
        }
        return ok;
      },
      focusedBox() {
        const own = focusedBox(true);
        if (own && own.box) return { answer: own, id: '', asked: 0 };
        const id = newId();
        named.clear();
        return { answer: null, id, asked: own && own.inFrame ? askAll({ ask: 'FocusedBox', id }) : 0 };
      },
      clearFilled() {
        const n = clearFilled();
        for (const f of wroteInto) if (f.isConnected) send(f, { ask: 'ClearFilled' });
        wroteInto.clear();
        return n;
      },
    };
  })();

  // Inside a frame of another origin: answers the top document's requests,
  // and only those (the message comes from the parent window, which is the
  // top, as the top posts only to its own frames' windows).
  function serveParent(secret) {
    if (window === window.top) return;
    window.addEventListener('message', (ev) => {
      const m = ev.data;
      if (!m || typeof m !== 'object' || m.pandrelFrame !== 1 || ev.source !== window.parent) return;
      const say = (answer) => console.debug(secret + JSON.stringify({ id: m.id, answer }));
      const name = (box) => 'x' + String(m.frame) + ':' + box;
      try {
        if (m.ask === 'Recognize') {
          say(recognize(m.req).map(([box, field]) => [name(box), field]));
        } else if (m.ask === 'SetBoxValues' && Array.isArray(m.boxes) && Array.isArray(m.values) &&
                   m.boxes.length === m.values.length) {
          writeAll(m.boxes.map(boxOf), m.values.map(String));
        } else if (m.ask === 'FocusedBox') {
          const f = focusedBox(true);
          say(f && f.box ? Object.assign({}, f, { box: name(f.box) }) : null);
        } else if (m.ask === 'ClearFilled') {
          clearFilled();
        }
      } catch (x) { /* a frame that fails answers nothing */ }
    });
  }

  // Runs f when doc (if given) is still this document's token.
  function run(f, doc) {
    if (doc && doc !== table().tok) return { e: 'gone' };
    try {
      const v = f();
      return { v: v === undefined ? null : v };
    } catch (x) {
      return x instanceof PageError ? { e: x.word } : { e: 'script', m: String(x) };
    }
  }

  return {
    call(name, args, doc) {
      const f = Object.prototype.hasOwnProperty.call(calls, name) ? calls[name] : null;
      if (!f) return { e: 'script', m: 'no call ' + name };
      return run(() => f(...(args || [])), doc);
    },
    run,
    serveParent,
    idOf,
    byId,
    fail,
  };
})();

if (typeof module === 'object' && module.exports) module.exports = { PandrelWords };
