// The messaging adapter between the background script and page.js (loaded
// just before this file, in every frame): each call goes to
// PandrelPage.call, the page side of the interface that the bundled browser
// runs too. It answers the extension's own background script and nobody
// else; the page's scripts run in another world and never see it.
/* global PandrelPage */
'use strict';
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  api.runtime.onMessage.addListener((msg, sender, reply) => {
    // Only this extension's background script talks to a page, never a
    // page or another extension.
    if (sender.id !== api.runtime.id || sender.tab || !msg || msg.pandrel !== 'page') return false;
    let answer;
    try {
      answer = PandrelPage.call(String(msg.call), Array.isArray(msg.args) ? msg.args : [],
                                typeof msg.doc === 'string' ? msg.doc : '');
    } catch (x) {
      // page.js did not load in this document: say so rather than stay silent.
      answer = { e: 'script', m: String(x) };
    }
    // One string crosses to the background script many times faster than
    // four long arrays do in Firefox.
    if (msg.call === 'AllInfo' && answer.v) answer.v = JSON.stringify(answer.v);
    reply(answer);
    return false;
  });
})();
