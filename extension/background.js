// Pandrel's side in the browser: a native port to pandrel-bridge, which
// serves this browser's windows to Pandrel; the registered context-menu
// entries and toolbar buttons as this extension's own menu entries and
// button menu; the shortcut for the fill button.
'use strict';
const api = globalThis.browser ?? globalThis.chrome;
const action = api.action ?? api.browserAction;
// The extension's own copies of names the C++ side owns: the host's name is
// HostManifests::kHostName (bridge_unit_test holds the two together); the
// calls in `calls` below are the interface's method names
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

const errorWords = { gone: 'Gone', range: 'OutOfRange', noprop: 'NoProperty', none: 'NoElement' };

// A call answered by the content script of the window's top-level document.
async function onPage(name, window, doc, args) {
  const tab = await activeTab(window);
  let answer;
  try {
    answer = await api.tabs.sendMessage(tab.id, { pandrel: 'page', call: name, doc, args },
      { frameId: 0 });
  } catch (x) {
    // No content script there (a browser page, a page still loading).
    throw new CallError('Gone', 'The page does not answer');
  }
  if (!answer) throw new CallError('Gone', 'The page does not answer');
  if (answer.e) throw new CallError(errorWords[answer.e] ?? 'Script', answer.m ?? answer.e);
  return answer.v;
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
