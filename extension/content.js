// The page side of the browser automation interface, in the top-level
// document only. It answers the extension's own background script and
// nobody else; the page's scripts run in another world and never see it.
'use strict';
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  // A new document gets a new token, so a caller holding an old one learns
  // that its document is gone.
  const token = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
  const ids = new WeakMap();
  const elements = new Map();
  let next = 1;

  class PageError extends Error {
    constructor(word) { super(word); this.word = word; }
  }
  const fail = (word) => { throw new PageError(word); };

  function idOf(e) {
    let i = ids.get(e);
    if (!i) { i = next++; ids.set(e, i); elements.set(i, e); }
    return i;
  }
  function byId(i) {
    const e = elements.get(i);
    return e && e.isConnected && e.ownerDocument === document ? e : null;
  }
  // document.all's order: every element in document order.
  const all = () => document.getElementsByTagName('*');
  const typeOf = (e) => (typeof e.type === 'string' ? e.type : '');
  const nameOf = (e) => { const n = e.getAttribute('name'); return n === null ? '' : n; };
  const textOf = (e) => (typeof e.innerText === 'string' ? e.innerText : (e.textContent || ''));

  // A box a person can see: it has a layout box of some width and height
  // (none under display:none, on it or an ancestor) and is not hidden by
  // visibility; the same test as the bundled browser's.
  function shown(e) {
    // checkVisibility reads the visibility without building a whole style
    // declaration, which costs Firefox most of a walk over a large page.
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && e.checkVisibility({ visibilityProperty: true });
  }

  // The prototypes' own value setters, looked up once (a lookup from this
  // world is costly in Firefox); a page may replace an element's own value
  // property, never these.
  const setters = [HTMLInputElement, HTMLTextAreaElement, HTMLSelectElement].map((c) => {
    const d = Object.getOwnPropertyDescriptor(c.prototype, 'value');
    return [c, d && d.set ? d.set : null];
  });
  function valueSetter(e) {
    for (const [c, set] of setters) if (e instanceof c) return set;
    return null;
  }

  // The element's own setter, then one input and one change event, as the
  // bundled browser does, so pages whose scripts own their inputs see it.
  function setVal(e, v) {
    const s = valueSetter(e);
    if (s) s.call(e, v);
    else if ('value' in e) e.value = v;
    else return false;
    e.dispatchEvent(new Event('input', { bubbles: true }));
    e.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  }

  function documentType() {
    const t = (document.contentType || '').toLowerCase();
    if (t === 'text/html' || t === 'application/xhtml+xml') return 'HTMLDocument';
    if (t.startsWith('image/')) return 'ImageDocument';
    if (t.startsWith('text/')) return 'TextDocument';
    if (t.includes('xml')) return 'XMLDocument';
    return 'Document';
  }

  const calls = {
    Document: () => token,
    DocumentType: () => documentType(),
    AllLength: () => all().length,
    AllItem: (i) => { const a = all(); if (i < 0 || i >= a.length) fail('range'); return idOf(a[i]); },
    ActiveElement: () => { const e = document.activeElement; if (!e) fail('none'); return idOf(e); },
    AllInfo: () => {
      const a = all(), n = a.length;
      const T = new Array(n), N = new Array(n), Y = new Array(n), V = new Array(n);
      for (let i = 0; i < n; ++i) {
        const e = a[i];
        T[i] = e.tagName.toUpperCase(); N[i] = nameOf(e); Y[i] = typeOf(e);
        V[i] = shown(e);
      }
      // One string crosses to the background script many times faster than
      // four long arrays do in Firefox.
      return JSON.stringify([T, N, Y, V]);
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
      let ok = true;
      // An element a listener took out of the document is not written.
      targets.forEach((e, k) => { if (!e || !e.isConnected || !setVal(e, v[k])) ok = false; });
      return ok;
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
      if (!setVal(e, value)) fail('noprop');
      return true;
    },
  };

  api.runtime.onMessage.addListener((msg, sender, reply) => {
    // Only this extension's background script talks to a page, never a
    // page or another extension.
    if (sender.id !== api.runtime.id || sender.tab || !msg || msg.pandrel !== 'page') return false;
    const f = Object.prototype.hasOwnProperty.call(calls, msg.call) ? calls[msg.call] : null;
    if (!f) { reply({ e: 'script' }); return false; }
    const rest = msg.args || [];
    if (msg.doc && msg.doc !== token) { reply({ e: 'gone' }); return false; }
    try {
      const v = f(...rest);
      reply({ v: v === undefined ? null : v });
    } catch (x) {
      reply(x instanceof PageError ? { e: x.word } : { e: 'script', m: String(x) });
    }
    return false;
  });
})();
