// The extension's scripts with the browser's API played by the test: which
// frames each call of the interface reaches, with what, and how the frames'
// answers become the one answer the bridge gets.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const dir = process.env.PANDREL_EXTENSION_DIR || path.join(__dirname, '../../extension');
const TAB = 50;
const WINDOW = 7;

// Values made inside a script's own context compare as plain JSON.
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

// background.js in a context of its own. frames: {frameId: f(call, doc, args)
// giving the content script's answer, or undefined for a frame without one}
// of the window's active tab; others: the same of other tabs, by tab id.
function background(frames, others = {}) {
  const asked = [];
  const posted = [];
  const menus = [];
  const updated = [];
  let fromBridge = null;
  const heard = {};
  const listener = (name) => ({ addListener(f) { if (name) heard[name] = f; } });
  const framesOf = (tab) => (tab === TAB ? frames : others[tab]);
  const api = {
    runtime: {
      id: 'pandrel',
      getURL: (p) => 'ext://pandrel/' + p,
      connectNative: () => ({
        onMessage: { addListener: (f) => { fromBridge = f; } },
        onDisconnect: listener(),
        postMessage: (m) => posted.push(plain(m)),
      }),
      onMessage: listener('message'),
      onConnect: listener('connect'),
    },
    windows: {
      WINDOW_ID_NONE: -1,
      get: async (id) => {
        if (id !== WINDOW) throw new Error('no window');
        return { id, type: 'normal', tabs: [{ id: TAB, active: true }] };
      },
      getAll: async () => [{ id: WINDOW, type: 'normal', focused: true,
        tabs: [{ id: TAB, active: true, title: 'Alpha' }] }],
      getLastFocused: async () => ({ id: WINDOW }),
      update: async (id) => ({ id }),
      onFocusChanged: listener(),
      onRemoved: listener(),
    },
    tabs: {
      sendMessage: async (tab, msg, options) => {
        const frameId = options ? options.frameId : undefined;
        asked.push({ tab, frameId, call: msg.call, doc: msg.doc, args: plain(msg.args) });
        const page = framesOf(tab)?.[frameId];
        if (!page) throw new Error('Could not establish connection. Receiving end does not exist.');
        return page(msg.call, msg.doc, msg.args);
      },
      get: async (id) => {
        if (!framesOf(id)) throw new Error('no tab');
        return { id, windowId: WINDOW, active: id === TAB };
      },
      update: async (id, change) => { updated.push([id, plain(change)]); return { id }; },
      onActivated: listener(),
    },
    webNavigation: {
      getAllFrames: async ({ tabId }) => (framesOf(tabId) ? Object.keys(framesOf(tabId)).map((f) =>
        ({ frameId: Number(f), parentFrameId: Number(f) ? 0 : -1 })) : null),
    },
    contextMenus: {
      removeAll: async () => { menus.length = 0; },
      create(item) { menus.push(plain(item)); },
      onClicked: listener('clicked'),
    },
    commands: { onCommand: listener() },
    action: { setTitle: async () => {} },
  };
  const context = vm.createContext({ chrome: api, console, setTimeout, clearTimeout });
  vm.runInContext(fs.readFileSync(path.join(dir, 'background.js'), 'utf8'), context);
  let next = 1;
  // One call from the bridge and the extension's answer to it.
  async function call(name, ...args) {
    const id = next++;
    fromBridge({ id, call: name, args });
    for (let i = 0; i < 1000; ++i) {
      const answer = posted.find((m) => m.id === id);
      if (answer) return answer;
      await new Promise((r) => setImmediate(r));
    }
    throw new Error(name + ' was never answered');
  }
  // Lets the background script's promises run.
  const settle = async () => { for (let i = 0; i < 50; ++i) await new Promise((r) => setImmediate(r)); };
  return { call, asked, posted, menus, updated, heard, settle, fromBridge: (m) => fromBridge(m) };
}

// A content script that answers each call with the value the table gives it.
const answering = (values) => (call) => (call in values ? values[call] : { e: 'script' });

test('the calls of the classic interface reach the top-level document only', async () => {
  const info = [['HTML', 'INPUT'], ['', 'q'], ['', 'text'], [true, true]];
  const b = background({
    0: answering({ AllInfo: { v: JSON.stringify(info) }, SetElementValue: { e: 'unseen' } }),
    3: answering({ AllInfo: { v: '[]' } }),
  });
  assert.deepStrictEqual(await b.call('AllInfo', WINDOW, 'd'), { id: 1, result: info });
  const unseen = await b.call('SetElementValue', WINDOW, 'd', 4, 'x');
  assert.strictEqual(unseen.error, 'Unseen');
  assert.deepStrictEqual(b.asked.map((a) => [a.frameId, a.call, a.doc]),
    [[0, 'AllInfo', 'd'], [0, 'SetElementValue', 'd']]);
});

test('a walk over the windows learns the list and the document type on the way', async () => {
  // The bridge answers WindowAt and Hwnd from the count's list, DocumentType
  // from the document's answer; the interface's outputs come first.
  const b = background({ 0: answering({ DocumentAndType: { v: ['t', 'HTMLDocument'] } }) });
  const [count, list] = (await b.call('WindowCount')).result;
  assert.strictEqual(count, 1);
  assert.deepStrictEqual(list.map((w) => [w.id, w.title]), [[WINDOW, 'Alpha']]);
  assert.deepStrictEqual((await b.call('WindowList')).result, [list]);
  assert.deepStrictEqual((await b.call('Document', WINDOW)).result, ['t', 'HTMLDocument']);
});

test('Recognize asks every frame and names each box with its frame', async () => {
  const request = { classic: [[3, 11]], fields: [11, 12], learned: [], frames: true };
  const b = background({
    0: answering({ Recognize: { v: [['t0:1', '11']] } }),
    3: answering({ Recognize: { v: [['t3:1', '12'], ['t3:2', 'given']] } }),
    5: undefined, // no content script: an ad's frame, about:blank that got none
    8: answering({ Recognize: { e: 'script', m: 'broken' } }),
  });
  const answer = await b.call('Recognize', WINDOW, 'd', JSON.stringify(request));
  assert.deepStrictEqual(answer.result, [JSON.stringify(
    [['0:t0:1', '11'], ['3:t3:1', '12'], ['3:t3:2', 'given']])]);
  const top = b.asked.find((a) => a.frameId === 0);
  const inner = b.asked.find((a) => a.frameId === 3);
  // Each frame walks only itself; the classic positions are the top's.
  assert.deepStrictEqual([top.doc, top.args], ['d', [{ ...request, frames: false }]]);
  assert.deepStrictEqual([inner.doc, inner.args],
    ['', [{ fields: [11, 12], learned: [], frames: false }]]);
});

test('Recognize fails as the top-level document does, and only so', async () => {
  const cases = [
    ['a document that is gone', { e: 'gone' }, 'Gone'],
    ['no content script', undefined, 'Gone'],
    ['a failing script', { e: 'script', m: 'x' }, 'Script'],
  ];
  for (const [what, top, error] of cases) {
    const b = background({ 0: top && (() => top), 3: answering({ Recognize: { v: [] } }) });
    const answer = await b.call('Recognize', WINDOW, 'd', '{}');
    assert.strictEqual(answer.error, error, what);
  }
});

test('SetBoxValues writes each box in its own frame', async () => {
  const cases = [
    ['every frame writes', { 0: true, 3: true }, ['0:a:1', '3:b:2', '0:a:3'], { result: [true] }],
    ['a frame writes not all', { 0: true, 3: false }, ['0:a:1', '3:b:2', '0:a:3'], { result: [false] }],
    ['a frame that is gone', { 0: true }, ['0:a:1', '3:b:2', '0:a:3'], { result: [false] }],
    ['a box of no frame', { 0: true }, ['0:a:1', 'b:2', '0:a:3'], { result: [false] }],
    ['the top document is gone', { 0: 'gone', 3: true }, ['0:a:1', '3:b:2', '0:a:3'],
      { error: 'Gone' }],
  ];
  for (const [what, writes, boxes, want] of cases) {
    const frames = {};
    for (const [f, w] of Object.entries(writes))
      frames[f] = () => (w === 'gone' ? { e: 'gone' } : { v: w });
    const b = background(frames);
    const answer = await b.call('SetBoxValues', WINDOW, 'd', boxes, ['x', 'y', 'z']);
    assert.deepStrictEqual(want.error ? answer.error : answer.result,
      want.error ?? want.result, what);
    const sent = Object.fromEntries(b.asked.map((a) => [a.frameId, [a.doc, a.args]]));
    if (want.error) {
      assert.deepStrictEqual(Object.keys(sent), ['0'], what + ': nothing written below it');
      continue;
    }
    assert.deepStrictEqual(sent[0], ['d', [['a:1', 'a:3'], ['x', 'z']]], what);
    if (boxes[1].startsWith('3:')) assert.deepStrictEqual(sent[3], ['', [['b:2'], ['y']]], what);
  }
  const uneven = await background({ 0: () => ({ v: true }) })
    .call('SetBoxValues', WINDOW, 'd', ['0:a:1'], []);
  assert.strictEqual(uneven.error, 'Script');
});

test('FocusedBox is the box of the frame that saw a focus last', async () => {
  const input = (box, at) => ({ v: { box, tag: 'INPUT', type: 'text', name: 'n', id: '', at } });
  const frame = (at) => ({ v: { box: 'tf:9', tag: 'IFRAME', type: '', name: '', id: '', at } });
  const cases = [
    ['in the top document', { 0: input('t:1', 5), 3: { v: null } }, '0:t:1'],
    ['in a frame', { 0: frame(9), 3: input('u:2', 4) }, '3:u:2'],
    ['in the later of two', { 0: input('t:1', 5), 3: input('u:2', 6) }, '3:u:2'],
    ['a tie', { 0: input('t:1', 5), 3: input('u:2', 5) }, '0:t:1'],
    ['a frame that fails', { 0: input('t:1', 5), 3: { e: 'script' } }, '0:t:1'],
    ['nowhere', { 0: { v: null }, 3: { v: null } }, ''],
  ];
  for (const [what, answers, box] of cases) {
    const frames = {};
    for (const [f, a] of Object.entries(answers)) frames[f] = () => a;
    const b = background(frames);
    const [text] = (await b.call('FocusedBox', WINDOW, 'd')).result;
    assert.strictEqual(text ? JSON.parse(text).box : '', box, what);
    // Each document answers for itself, never for the frames inside it.
    assert.ok(b.asked.every((a) => a.args[0] === false && a.doc === (a.frameId ? '' : 'd')), what);
  }
});

test('ClearFilled empties what was written in every frame', async () => {
  const b = background({
    0: answering({ ClearFilled: { v: 2 } }),
    3: answering({ ClearFilled: { v: 1 } }),
    5: undefined,
    8: answering({ ClearFilled: { e: 'script' } }),
  });
  assert.deepStrictEqual((await b.call('ClearFilled', WINDOW, 'd')).result, [3]);
  assert.deepStrictEqual(b.asked.map((a) => [a.frameId, a.doc]).sort(),
    [[0, 'd'], [3, ''], [5, ''], [8, '']]);
  const gone = background({ 0: () => ({ e: 'gone' }), 3: answering({ ClearFilled: { v: 1 } }) });
  assert.strictEqual((await gone.call('ClearFilled', WINDOW, 'd')).error, 'Gone');
});

// content.js with page.js played by the test.
function content(page) {
  let onMessage = null;
  const api = { runtime: { id: 'pandrel', onMessage: { addListener: (f) => { onMessage = f; } } } };
  const calls = [];
  const PandrelPage = {
    call: (name, args, doc) => { calls.push([name, plain(args), doc]); return page(name); },
  };
  const context = vm.createContext({ chrome: api, PandrelPage });
  vm.runInContext(fs.readFileSync(path.join(dir, 'content.js'), 'utf8'), context);
  const send = (msg, sender) => {
    let reply;
    onMessage(msg, sender, (r) => { reply = plain(r); });
    return reply;
  };
  return { send, calls };
}

test('the content script answers its own background script only', () => {
  const c = content(() => ({ v: 3 }));
  const msg = { pandrel: 'page', call: 'AllLength', doc: 'd', args: [] };
  const senders = [
    ['the background script', { id: 'pandrel' }, { v: 3 }],
    ['a page of a tab', { id: 'pandrel', tab: { id: 1 } }, undefined],
    ['another extension', { id: 'other' }, undefined],
  ];
  for (const [what, sender, want] of senders) assert.deepStrictEqual(c.send(msg, sender), want, what);
  assert.deepStrictEqual(c.calls, [['AllLength', [], 'd']]);
});

test('the content script hands AllInfo over as one string', () => {
  const info = [['HTML'], [''], [''], [true]];
  const c = content((name) => (name === 'AllInfo' ? { v: info } : { e: 'gone' }));
  const send = (call) => c.send({ pandrel: 'page', call, doc: 'd', args: [] }, { id: 'pandrel' });
  assert.deepStrictEqual(send('AllInfo'), { v: JSON.stringify(info) });
  assert.deepStrictEqual(send('Document'), { e: 'gone' });
});

// The resident program's menus as the bridge hands them on.
const residentMenus = {
  profile: { title: '选择填表资料', entries: [
    { text: '编辑_添加', command: 'mnu_WebEdit1', index: 0, visible: true },
    { separator: true, visible: true },
    { text: '甲', command: 'mnu_Web', index: 1, checked: true, visible: true },
    { text: '', command: 'mnu_Web', index: 2, checked: false, visible: false }] },
  field: { title: '填表功能扩展', entries: [
    { text: '11.电子邮件', command: 'mnu_Key', index: 11, checked: false, visible: true },
    { text: '16.微信号', command: 'mnu_Key', index: 16, checked: false, visible: true }] },
  site: { title: '选择登录网站', entries: [] },
};

// Answers the background script's requests for the resident program's menus.
async function answerResident(b, resident) {
  await b.settle();
  for (const m of b.posted.filter((p) => p.ask === 'resident' && !p.answered)) {
    m.answered = true;
    b.fromBridge({ ref: m.ref, resident });
  }
  await b.settle();
}

test('the entries that pop a menu of the resident program hold that menu', async () => {
  const b = background({ 0: () => ({ v: null }) });
  b.fromBridge({ menus: { entries: [
    { text: '[Pandrel]填表', menu: 'profile' },
    { text: '[Pandrel]功能扩展', contexts: 4, menu: 'field' },
    { text: '其他', contexts: 1 }], buttons: [] } });
  // Only a running resident program is asked: refreshing menus starts none.
  await b.settle();
  assert.ok(b.posted.some((p) => p.ask === 'resident' && p.start === false));
  await answerResident(b, residentMenus);
  const titles = (parent) => b.menus.filter((m) => m.parentId === parent)
    .map((m) => (m.type === 'separator' ? '-' : (m.checked ? '✓' : '') + m.title));
  assert.deepStrictEqual(titles('entry:[Pandrel]填表'), ['编辑_添加', '-', '✓甲']);
  assert.deepStrictEqual(titles('entry:[Pandrel]功能扩展'), ['11.电子邮件', '16.微信号']);
  assert.deepStrictEqual(titles('entry:其他'), []);
  assert.deepStrictEqual(b.menus.find((m) => m.id === 'entry:[Pandrel]功能扩展').contexts, ['editable']);
});

test('a choice names the tab and frame it was made in, and the calls for it reach them', async () => {
  const OTHER = 61;
  const input = (box, at) => ({ v: { box, tag: 'INPUT', type: 'text', name: 'n', id: '', at } });
  const b = background({ 0: () => input('t:1', 9) },
    { [OTHER]: { 0: () => input('o:1', 9), 4: () => input('f:2', 1) } });
  b.fromBridge({ menus: { entries: [{ text: '[Pandrel]功能扩展', menu: 'field' }], buttons: [] } });
  await answerResident(b, residentMenus);
  const item = b.menus.find((m) => m.title === '11.电子邮件');
  b.heard.clicked({ menuItemId: item.id, frameId: 4 }, { id: OTHER, windowId: WINDOW });
  await b.settle();
  const choice = b.posted.find((p) => p.run === 'choice');
  assert.deepStrictEqual([choice.command, choice.index], ['mnu_Key', 11]);
  assert.ok(choice.window >= 0x80000000, 'a number no window has');
  // The frame the menu opened in answers, though another saw a focus later.
  const [text] = (await b.call('FocusedBox', choice.window, 'd')).result;
  assert.strictEqual(JSON.parse(text).box, '4:f:2');
  assert.ok(b.asked.every((a) => a.tab === OTHER));
  // A site opens in that tab, which comes to the front.
  await b.call('Navigate', choice.window, 'http://example.com/');
  await b.call('SetVisible', choice.window, true);
  assert.deepStrictEqual(b.updated, [[OTHER, { url: 'http://example.com/' }], [OTHER, { active: true }]]);
  // A number nobody made is no window.
  assert.strictEqual((await b.call('Document', 0x80000fff)).error, 'NoWindow');
});

test('the button menu gets the resident program\'s menus, which start it', async () => {
  const b = background({ 0: () => ({ v: null }) });
  b.fromBridge({ menus: { entries: [], buttons: [{ id: '{1}', text: '填表', menu: 'profile' },
    { id: '{2}', text: '选项', menu: 'options' }] } });
  let reply = null;
  const kept = b.heard.message({ want: 'menus' }, { id: 'pandrel', url: 'ext://pandrel/popup.html' },
    (r) => { reply = plain(r); });
  assert.strictEqual(kept, true, 'the answer comes later');
  await b.settle();
  assert.ok(b.posted.some((p) => p.ask === 'resident' && p.start === true));
  await answerResident(b, residentMenus);
  assert.deepStrictEqual(reply.resident, residentMenus);
  assert.deepStrictEqual(reply.buttons.map((x) => x.menu), ['profile', 'options']);
  // A page may not ask.
  assert.strictEqual(b.heard.message({ want: 'menus' }, { id: 'pandrel', tab: { id: 1 } }, () => {}), false);
});

