// Pandrel's side in the browser: a native port to pandrel-bridge, which
// serves this browser's windows to Pandrel; Pandrel's own menus (profiles,
// fields, sites, as the resident program has them) in the button menu and as
// submenus of the registered context-menu entries that pop them, each choice
// sent for the tab it was made in; the other registered entries and toolbar
// buttons as this extension's own.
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
// How long the button menu waits for the resident program's menus: a first
// start of the resident program may show a box first (the bridge waits 60 s).
const RESIDENT_WAIT_MS = 65000;
// Numbers from TARGET_BASE on stand for a tab (and the frame a choice was
// made in) where the interface takes a window: the resident program's fill
// after a choice acts on exactly that tab, whatever is in front by then.
// Window ids stay far below it.
const TARGET_BASE = 0x80000000;
const TARGET_LIMIT = 64;

let port = null;
let buttons = [];
// Window ids, most recently focused first; the bridge matches windows to the
// screen's stacking order with it.
let focusOrder = [];
// Pieces of a message from the bridge that came in parts (messages from the
// host are limited in size).
const pieces = new Map();
// The tabs choices were made in, by the number the bridge passes on for each.
const targets = new Map();
let nextTarget = TARGET_BASE;
// Requests for the resident program's menus, by their number.
const asked = new Map();
let nextRef = 1;
// The registered entries and the resident program's menus the context menu
// was last built from.
let entries = [];
let residentMenus = null;

class CallError extends Error {
  constructor(name, text) { super(text); this.name = name; }
}
const noWindow = (w) => new CallError('NoWindow', 'No browser window ' + w);

function send(message) {
  if (port) port.postMessage(message);
}

// A number for the tab a choice was made in; frameId is the frame the
// context menu opened in, or undefined for the whole tab.
function targetFor(tabId, frameId) {
  const n = nextTarget;
  nextTarget = nextTarget >= 0xffffffff ? TARGET_BASE : nextTarget + 1;
  targets.set(n, { tabId, frameId });
  if (targets.size > TARGET_LIMIT) targets.delete(targets.keys().next().value);
  return n;
}
const targetOf = (id) => targets.get(Number(id));

async function namedTab(id) {
  try {
    return await api.tabs.get(targetOf(id).tabId);
  } catch (x) {
    throw noWindow(id);
  }
}

async function windowOf(id) {
  const named = targetOf(id);
  try {
    const w = await api.windows.get(named ? (await namedTab(id)).windowId : Number(id),
      { populate: true });
    if (w.type !== 'normal') throw noWindow(id);
    return w;
  } catch (x) {
    throw x instanceof CallError ? x : noWindow(id);
  }
}
async function activeTab(id) {
  if (targetOf(id)) return namedTab(id);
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
// As the bundled browser takes it: a request that is no object is an empty one.
function requestObject(request) {
  let req = null;
  try {
    req = JSON.parse(request);
  } catch (x) {
    req = null;
  }
  return req && typeof req === 'object' && !Array.isArray(req) ? req : {};
}

async function recognize(w, doc, request) {
  const req = requestObject(request);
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

// The focused box of the frame a choice named (the one its context menu
// opened in), else of the frame that saw a focus last; with false page.js
// stops at a frame element, whose own document answers for it.
async function focusedBox(w, doc) {
  const answers = await onFrames(w, doc, 'FocusedBox', [false], [false]);
  const named = targetOf(w)?.frameId;
  let best = null;
  for (const [frame, f] of answers) {
    if (!f || typeof f.box !== 'string' || f.tag === 'IFRAME' || f.tag === 'FRAME') continue;
    if (named !== undefined && frame === named) { best = { frame, f }; break; }
    // The top-level document comes first and keeps a tie.
    if (!best || Number(f.at) > Number(best.f.at)) best = { frame, f };
  }
  return best ? JSON.stringify({ ...best.f, box: boxOfFrame(best.frame, best.f.box) }) : '';
}

function addressOf(text) {
  // A local path becomes a file address; anything else is the user's address.
  return text.startsWith('/') ? 'file://' + encodeURI(text) : text;
}

// What the bridge needs to find each window on the screen.
async function windowList() {
  const list = await normalWindows();
  return list.map((w) => {
    const tab = (w.tabs || []).find((t) => t.active);
    const rank = focusOrder.indexOf(w.id);
    return { id: w.id, title: tab ? tab.title ?? '' : '', focused: !!w.focused,
             rank: rank < 0 ? focusOrder.length + w.id : rank };
  });
}

const calls = {
  // The list goes along: the bridge answers the walk over the windows that
  // the count starts (WindowAt, Hwnd) from it.
  WindowCount: async () => { const list = await windowList(); return [list.length, list]; },
  WindowAt: async (index) => {
    const list = await normalWindows();
    if (index < 0 || index >= list.length) throw new CallError('OutOfRange', 'No window at ' + index);
    return [list[index].id];
  },
  WindowList: async () => [await windowList()],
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
    // A named tab is brought to the front of its window too.
    if (on && targetOf(w)) await api.tabs.update(targetOf(w).tabId, { active: true });
    return [true];
  },
  IsVisible: async (w) => [(await windowOf(w)).state !== 'minimized'],
  Navigate: async (w, address) => {
    const tab = await activeTab(w);
    await api.tabs.update(tab.id, { url: addressOf(address) });
    return [true];
  },
  // The type goes along, for the bridge to answer DocumentType of it.
  Document: async (w) => {
    const [doc, type] = await onPage('DocumentAndType', w, '', []);
    return [doc, type];
  },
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
  // The rules run in the top-level document, whose All the positions are
  // of; it takes out what was written there, and each frame its own.
  FillClassic: async (w, doc, request) => {
    const tab = await activeTab(w);
    const frames = await subframes(tab.id);
    const [top] = await Promise.all([askFrame(tab.id, 0, 'FillClassic', doc, [requestObject(request)]),
      ...frames.map((f) => askFrame(tab.id, f, 'ClearFilled', '', []))]);
    return [JSON.stringify(answerValue(top))];
  },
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
  entries = menu.entries || [];
  buttons = menu.buttons || [];
  rebuild();
  // The resident program's menus as they are now, if it runs: an entry that
  // pops one of them shows it as its submenu.
  askResident(false).then((menus) => { residentMenus = menus; rebuild(); });
}
function rebuild() {
  // One rebuild at a time: removeAll of the next must not cut into this one.
  shown = shown.then(() => rebuildEntries()).catch((x) => console.warn('Pandrel:', x));
}
// The resident program's menu as children of a context-menu entry; hidden
// entries stay out, as the resident program does not show them.
function addChoices(parentId, menu, contexts) {
  (menu.entries || []).forEach((e, k) => {
    if (e.visible === false) return;
    const id = `${parentId}/${k}`;
    if (e.separator) {
      api.contextMenus.create({ id, parentId, type: 'separator', contexts });
    } else if (e.command) {
      api.contextMenus.create({ id: `choice:${e.command}:${e.index}:${id}`, parentId, title: e.text,
        contexts, ...(e.checked !== undefined ? { type: 'checkbox', checked: !!e.checked } : {}) });
    }
  });
}
async function rebuildEntries() {
  await api.contextMenus.removeAll();
  const ownMenus = { profile: residentMenus?.profile, field: residentMenus?.field };
  for (const entry of entries) {
    const bits = entry.contexts ?? 0x3f;
    const contexts = contextNames.filter(([bit]) => bits & bit).flatMap(([, names]) => names);
    if (!contexts.length) continue;
    const id = 'entry:' + entry.text;
    const own = ownMenus[entry.menu];
    // The entry that pops the profile or the field menu is that menu; while
    // the resident program does not run it is the entry that starts it.
    api.contextMenus.create({ id, title: entry.text, contexts });
    if (own) addChoices(id, own, contexts);
  }
  await action.setTitle({ title: 'Pandrel' });
}

// The resident program's menus through the bridge, or null when they cannot
// be had; start: the bridge starts the resident program when it is not running.
function askResident(start) {
  return new Promise((resolve) => {
    if (!port) connect();
    const ref = nextRef++;
    const timer = setTimeout(() => { if (asked.delete(ref)) resolve(null); }, RESIDENT_WAIT_MS);
    asked.set(ref, (menus) => { clearTimeout(timer); resolve(menus); });
    send({ ask: 'resident', ref, start });
  });
}

function choose(choice, tabId, frameId) {
  run({ run: 'choice', command: choice.command, index: choice.index,
        window: targetFor(tabId, frameId) });
}

function onBridgeMessage(message) {
  if (message.chunk !== undefined) {
    const text = (pieces.get(message.id) ?? '') + message.chunk;
    if (message.more) { pieces.set(message.id, text); return; }
    pieces.delete(message.id);
    message = JSON.parse(text);
  }
  if (message.ref !== undefined) {
    const resolve = asked.get(message.ref);
    asked.delete(message.ref);
    if (resolve) resolve(message.resident ?? null);
  } else if (message.menus) showEntries(message.menus);
  else if (message.call) answer(message);
}

function connect() {
  port = api.runtime.connectNative(HOST);
  port.onMessage.addListener(onBridgeMessage);
  port.onDisconnect.addListener(() => {
    const error = api.runtime.lastError ?? port?.error;
    if (error) console.warn('Pandrel: the bridge is gone:', error.message ?? error);
    port = null;
    for (const resolve of asked.values()) resolve(null);
    asked.clear();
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

api.contextMenus.onClicked.addListener((info, tab) => {
  const id = String(info.menuItemId);
  const choice = /^choice:([^:]+):(-?\d+):/.exec(id);
  if (choice && tab && tab.id !== undefined) {
    choose({ command: choice[1], index: Number(choice[2]) }, tab.id, info.frameId ?? 0);
    // A tick moved: the next menu shows it.
    refresh();
  } else if (id.startsWith('entry:')) run({ run: 'entry', text: id.slice(6) });
});
// Firefox says when its context menu opens: the submenus get the resident
// program's texts of that moment. Chromium has no such event; they are
// refreshed whenever a window takes the focus and after each choice.
api.contextMenus.onShown?.addListener(() => {
  askResident(false).then((menus) => {
    if (JSON.stringify(menus) === JSON.stringify(residentMenus)) return;
    residentMenus = menus;
    shown = shown.then(() => rebuildEntries()).then(() => api.contextMenus.refresh())
      .catch((x) => console.warn('Pandrel:', x));
  });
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
  if (!msg || msg.want !== 'menus') return false;
  // The resident program's menus as they are at this opening, and the
  // registered buttons.
  askResident(true).then((resident) => {
    if (resident) residentMenus = resident;
    reply({ resident, buttons: buttons.map((b) => ({ id: b.id, text: b.text, icon: b.icon, menu: b.menu })) });
  });
  return true;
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
  menu.onMessage.addListener((msg) => {
    if (msg && typeof msg.button === 'string') chosen = msg.button;
    // A command of the resident program's menus runs at once: it acts on
    // the tab by its number and pops no menu.
    const c = msg && msg.choice;
    if (c && typeof c.command === 'string' && Number.isInteger(c.index) && Number.isInteger(c.tab)) {
      choose(c, c.tab, undefined);
      refresh();
    }
  });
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
api.tabs.onActivated.addListener(() => refresh());

api.windows.getLastFocused().then((w) => { if (w && w.id !== undefined) focusOrder = [w.id]; }).catch(() => {});
connect();
