// Pandrel's side in the browser: a native port to pandrel-bridge, which
// serves this browser's windows to Pandrel; the registered context-menu
// entries and toolbar buttons as this extension's own menu entries and
// button menu; the shortcut for the fill button.
'use strict';
const api = globalThis.browser ?? globalThis.chrome;
const action = api.action ?? api.browserAction;
// The extension's own copies of names the C++ side owns: the host's name is
// HostManifests::kHostName (browserintegration_host_manifests_test holds the
// two together); the calls in `calls` below are the interface's method names
// (org.pandrel.Browser.xml), the error words bridge/README.md's.
const HOST = 'org.pandrel.bridge';
// How long a chosen button waits after its menu closed (see onConnect below).
const MENU_SETTLE_MS = 250;

let port = null;
let buttons = [];
// Window ids, most recently focused first; the bridge matches windows to the
// screen's stacking order with it.
let focusOrder = [];
// Pieces of a message from the bridge that came in parts (messages from the
// host are limited in size).
const pieces = new Map();

class CallError extends Error {
  constructor(name, text) { super(text); this.name = name; }
}
const noWindow = (w) => new CallError('NoWindow', 'No browser window ' + w);

function send(message) {
  if (port) port.postMessage(message);
}

async function windowOf(id) {
  try {
    const w = await api.windows.get(Number(id), { populate: true });
    if (w.type !== 'normal') throw noWindow(id);
    return w;
  } catch (x) {
    throw x instanceof CallError ? x : noWindow(id);
  }
}
async function activeTab(id) {
  const w = await windowOf(id);
  const tab = (w.tabs || []).find((t) => t.active);
  if (!tab) throw noWindow(id);
  return tab;
}
async function normalWindows() {
  const list = await api.windows.getAll({ windowTypes: ['normal'], populate: true });
  return list.sort((a, b) => a.id - b.id);
}

const errorWords = { gone: 'Gone', range: 'OutOfRange', noprop: 'NoProperty', none: 'NoElement',
                     unseen: 'Unseen' };

// One frame's answer to a page call, {v} or {e, m}; null when nothing there
// answers (a browser page, a page still loading, a frame the browser gave no
// content script).
async function askFrame(tab, frameId, name, doc, args) {
  try {
    const answer = await api.tabs.sendMessage(tab, { pandrel: 'page', call: name, doc, args },
      { frameId });
    return answer && typeof answer === 'object' ? answer : null;
  } catch (x) {
    return null;
  }
}

function answerValue(answer) {
  if (!answer) throw new CallError('Gone', 'The page does not answer');
  if (answer.e) throw new CallError(errorWords[answer.e] ?? 'Script', answer.m ?? answer.e);
  return answer.v;
}

// A call answered by the content script of the window's top-level document,
// the document the interface's elements and positions belong to.
async function onPage(name, window, doc, args) {
  const tab = await activeTab(window);
  return answerValue(await askFrame(tab.id, 0, name, doc, args));
}

// The tab's frames below its top-level document, each with a content script
// (and a token) of its own.
async function subframes(tab) {
  let list = null;
  try {
    list = await api.webNavigation.getAllFrames({ tabId: tab });
  } catch (x) {
    list = null;
  }
  // A prerendered or cached page's frames are not the page the user sees.
  return (list || []).filter((f) => f.frameId !== 0 && !f.errorOccurred &&
    (f.documentLifecycle === undefined || f.documentLifecycle === 'active')).map((f) => f.frameId);
}

// Asks the top-level document, checking doc, and every other frame, whose
// own token stands for it: [[frameId, value]], the top-level document
// first. The top-level document's failure is the call's; a frame that does
// not answer or fails is left out, as a page's frames come and go.
async function onFrames(window, doc, name, topArgs, frameArgs) {
  const tab = await activeTab(window);
  const frames = await subframes(tab.id);
  const [top, ...rest] = await Promise.all([askFrame(tab.id, 0, name, doc, topArgs),
    ...frames.map((f) => askFrame(tab.id, f, name, '', frameArgs))]);
  const out = [[0, answerValue(top)]];
  rest.forEach((a, k) => { if (a && !a.e) out.push([frames[k], a.v]); });
  return out;
}

// A box of the interface is "frameId:box", box page.js's name in that frame.
const boxOfFrame = (frameId, box) => `${frameId}:${box}`;
function frameOfBox(name) {
  const m = /^(\d+):(.+)$/s.exec(String(name));
  return m ? [Number(m[1]), m[2]] : null;
}

// Each frame walks its own document: the top-level document walking the
// frames it can read as well would name their boxes twice.
async function recognize(w, doc, request) {
  let req = null;
  try {
    req = JSON.parse(request);
  } catch (x) {
    req = null;
  }
  // As the bundled browser takes it: a request that is no object is an empty one.
  if (!req || typeof req !== 'object' || Array.isArray(req)) req = {};
  // The classic positions are of the top-level document's All.
  const inFrame = { ...req, frames: false };
  delete inFrame.classic;
  const answers = await onFrames(w, doc, 'Recognize', [{ ...req, frames: false }], [inFrame]);
  const out = [];
  for (const [frame, pairs] of answers) {
    for (const pair of Array.isArray(pairs) ? pairs : [])
      if (Array.isArray(pair)) out.push([boxOfFrame(frame, pair[0]), pair[1]]);
  }
  return JSON.stringify(out);
}

async function setBoxValues(w, doc, boxes, values) {
  if (!Array.isArray(boxes) || !Array.isArray(values) || boxes.length !== values.length)
    throw new CallError('Script', 'As many values as boxes are needed');
  const tab = await activeTab(w);
  // The top-level document is always asked, so a caller whose document is
  // gone learns it as from every other call.
  const byFrame = new Map([[0, [[], []]]]);
  let ok = true;
  boxes.forEach((name, k) => {
    const at = frameOfBox(name);
    if (!at) { ok = false; return; }
    if (!byFrame.has(at[0])) byFrame.set(at[0], [[], []]);
    byFrame.get(at[0])[0].push(at[1]);
    byFrame.get(at[0])[1].push(values[k]);
  });
  // First, so that nothing is written in the frames of a document that is gone.
  if (answerValue(await askFrame(tab.id, 0, 'SetBoxValues', doc, byFrame.get(0))) !== true) ok = false;
  byFrame.delete(0);
  // The token in each box name stands for its frame's document.
  const frames = [...byFrame.keys()];
  const answers = await Promise.all(frames.map((f) => askFrame(tab.id, f, 'SetBoxValues', '',
    byFrame.get(f))));
  if (answers.some((a) => !a || a.e || a.v !== true)) ok = false;
  return ok;
}

// The focused box of the frame that saw a focus last; with false page.js
// stops at a frame element, whose own document answers for it.
async function focusedBox(w, doc) {
  const answers = await onFrames(w, doc, 'FocusedBox', [false], [false]);
  let best = null;
  for (const [frame, f] of answers) {
    if (!f || typeof f.box !== 'string' || f.tag === 'IFRAME' || f.tag === 'FRAME') continue;
    // The top-level document comes first and keeps a tie.
    if (!best || Number(f.at) > Number(best.f.at)) best = { frame, f };
  }
  return best ? JSON.stringify({ ...best.f, box: boxOfFrame(best.frame, best.f.box) }) : '';
}

function addressOf(text) {
  // A local path becomes a file address; anything else is the user's address.
  return text.startsWith('/') ? 'file://' + encodeURI(text) : text;
}

const calls = {
  WindowCount: async () => [(await normalWindows()).length],
  WindowAt: async (index) => {
    const list = await normalWindows();
    if (index < 0 || index >= list.length) throw new CallError('OutOfRange', 'No window at ' + index);
    return [list[index].id];
  },
  // What the bridge needs to find each window on the screen.
  WindowList: async () => {
    const list = await normalWindows();
    return [list.map((w) => {
      const tab = (w.tabs || []).find((t) => t.active);
      const rank = focusOrder.indexOf(w.id);
      return { id: w.id, title: tab ? tab.title ?? '' : '', focused: !!w.focused,
               rank: rank < 0 ? focusOrder.length + w.id : rank };
    })];
  },
  OpenWindow: async (address) => {
    const w = await api.windows.create({ url: addressOf(address), focused: true });
    return [w.id];
  },
  ReleaseWindow: async () => [],
  Title: async (w) => [(await activeTab(w)).title ?? ''],
  // A window that is loading shows the address it goes to, as a browser's address bar does.
  Address: async (w) => { const t = await activeTab(w); return [t.pendingUrl || t.url || '']; },
  SetToolBar: async (w) => { await windowOf(w); return [true]; },
  SetMenuBar: async (w) => { await windowOf(w); return [true]; },
  SetVisible: async (w, on) => {
    const win = await windowOf(w);
    if (on) await api.windows.update(win.id, { focused: true, ...(win.state === 'minimized' ? { state: 'normal' } : {}) });
    return [true];
  },
  IsVisible: async (w) => [(await windowOf(w)).state !== 'minimized'],
  Navigate: async (w, address) => {
    const tab = await activeTab(w);
    await api.tabs.update(tab.id, { url: addressOf(address) });
    return [true];
  },
  Document: async (w) => [await onPage('Document', w, '', [])],
  DocumentType: async (w, doc) => [await onPage('DocumentType', w, doc, [])],
  AllLength: async (w, doc) => [await onPage('AllLength', w, doc, [])],
  AllItem: async (w, doc, i) => [await onPage('AllItem', w, doc, [i])],
  ActiveElement: async (w, doc) => [await onPage('ActiveElement', w, doc, [])],
  AllInfo: async (w, doc) => JSON.parse(await onPage('AllInfo', w, doc, [])),
  InnerTexts: async (w, doc, indexes) => {
    const texts = await onPage('InnerTexts', w, doc, [indexes]);
    return [texts.map((t) => t ?? ''), texts.map((t) => typeof t === 'string')];
  },
  SetValues: async (w, doc, indexes, values) => [await onPage('SetValues', w, doc, [indexes, values])],
  ElementProperty: async (w, doc, e, name) => [await onPage('ElementProperty', w, doc, [e, name])],
  ElementShown: async (w, doc, e) => [await onPage('ElementShown', w, doc, [e])],
  SetElementValue: async (w, doc, e, value) => [await onPage('SetElementValue', w, doc, [e, value])],
  Recognize: async (w, doc, request) => [await recognize(w, doc, request)],
  SetBoxValues: async (w, doc, boxes, values) => [await setBoxValues(w, doc, boxes, values)],
  FocusedBox: async (w, doc) => [await focusedBox(w, doc)],
  // Each frame keeps what was written into its own boxes.
  ClearFilled: async (w, doc) => [(await onFrames(w, doc, 'ClearFilled', [], []))
    .reduce((n, [, v]) => n + (Number.isInteger(v) ? v : 0), 0)],
};

async function answer(message) {
  const f = Object.prototype.hasOwnProperty.call(calls, message.call) ? calls[message.call] : null;
  try {
    if (!f) throw new CallError('NotSupported', message.call + ' is not offered by this browser');
    send({ id: message.id, result: await f(...(message.args || [])) });
  } catch (x) {
    send({ id: message.id, error: x instanceof CallError ? x.name : 'Script', text: String(x.message ?? x) });
  }
}

// The registered entries, shown as this extension's own. Contexts follow the
// registered bits; the browsers have no table context.
const contextNames = [[0x1, ['page', 'frame']], [0x2, ['image']], [0x4, ['editable']],
  [0x10, ['selection']], [0x20, ['link']]];
let shown = Promise.resolve();
function showEntries(menu) {
  // One rebuild at a time: removeAll of the next must not cut into this one.
  shown = shown.then(() => rebuildEntries(menu)).catch((x) => console.warn('Pandrel:', x));
}
async function rebuildEntries(menu) {
  await api.contextMenus.removeAll();
  for (const entry of menu.entries || []) {
    const bits = entry.contexts ?? 0x3f;
    const contexts = contextNames.filter(([bit]) => bits & bit).flatMap(([, names]) => names);
    if (!contexts.length) continue;
    api.contextMenus.create({ id: 'entry:' + entry.text, title: entry.text, contexts });
  }
  buttons = menu.buttons || [];
  await action.setTitle({ title: buttons.map((b) => b.text).join(' / ') || 'Pandrel' });
}

function onBridgeMessage(message) {
  if (message.chunk !== undefined) {
    const text = (pieces.get(message.id) ?? '') + message.chunk;
    if (message.more) { pieces.set(message.id, text); return; }
    pieces.delete(message.id);
    message = JSON.parse(text);
  }
  if (message.menus) showEntries(message.menus);
  else if (message.call) answer(message);
}

function connect() {
  port = api.runtime.connectNative(HOST);
  port.onMessage.addListener(onBridgeMessage);
  port.onDisconnect.addListener(() => {
    const error = api.runtime.lastError ?? port?.error;
    if (error) console.warn('Pandrel: the bridge is gone:', error.message ?? error);
    port = null;
  });
  send({ ask: 'menus' });
}

// Ask the bridge for what is registered now; it may have changed.
function refresh() {
  if (!port) connect();
  else send({ ask: 'menus' });
}

function run(request) {
  if (!port) connect();
  send(request);
}

api.contextMenus.onClicked.addListener((info) => {
  const id = String(info.menuItemId);
  if (id.startsWith('entry:')) run({ run: 'entry', text: id.slice(6) });
});

api.commands.onCommand.addListener((command) => {
  if (command === 'fill') run({ run: 'fill' });
});

// The button menu (popup.html) asks for the buttons and chooses one; only
// this extension's own page may.
api.runtime.onMessage.addListener((msg, sender, reply) => {
  const popup = api.runtime.getURL('popup.html');
  if (sender.id !== api.runtime.id || sender.tab || (sender.url && !sender.url.startsWith(popup)))
    return false;
  if (msg && msg.want === 'buttons') reply({ buttons: buttons.map((b) => ({ id: b.id, text: b.text, icon: b.icon })) });
  return false;
});

api.runtime.onConnect.addListener((menu) => {
  const popup = api.runtime.getURL('popup.html');
  const sender = menu.sender ?? {};
  if (menu.name !== 'button-menu' || sender.id !== api.runtime.id || sender.tab ||
      (sender.url && !sender.url.startsWith(popup))) {
    menu.disconnect();
    return;
  }
  let chosen = null;
  menu.onMessage.addListener((msg) => { if (msg && typeof msg.button === 'string') chosen = msg.button; });
  // The menu is gone: now the choice may pop the resident program's menu.
  // Firefox hands the focus back to the browser window a moment after its
  // menu closed, which would close a menu that opened in that moment.
  menu.onDisconnect.addListener(() => {
    if (chosen !== null) setTimeout(() => run({ run: 'button', id: chosen }), MENU_SETTLE_MS);
  });
});

api.windows.onFocusChanged.addListener((id) => {
  if (id === api.windows.WINDOW_ID_NONE) return;
  focusOrder = [id, ...focusOrder.filter((w) => w !== id)];
  refresh();
});
api.windows.onRemoved.addListener((id) => { focusOrder = focusOrder.filter((w) => w !== id); });

api.windows.getLastFocused().then((w) => { if (w && w.id !== undefined) focusOrder = [w.id]; }).catch(() => {});
connect();
