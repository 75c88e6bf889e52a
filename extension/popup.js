// The toolbar button's menu: Pandrel's profile menu as the resident program
// has it ("编辑_添加", a separator, the profiles, the current one ticked),
// then its site menu and field menu one step away, and the registered
// toolbar buttons other than the fill button (which this menu stands for).
// Every text comes from the resident program through the bridge as the menu
// opens. It works from the keyboard as the resident program's menus do: it
// opens with no entry chosen, the arrow keys move, Return chooses or opens a
// submenu, Left and Escape go back, Escape closes.
'use strict';
const api = globalThis.browser ?? globalThis.chrome;
// The choice goes over a port that closes with this menu: a registered
// button runs once the menu is gone (background.js), so the menu closing
// cannot take the focus from the resident program's menu it pops.
const port = api.runtime.connect({ name: 'button-menu' });
const box = document.getElementById('menu');

// A level of the menu: items {text, checked?, choose?|submenu?|button?} or
// {separator: true}; title for a submenu.
let stack = [];
let selected = -1;
let tab = null;
// Keys pressed before the menus came are handled once they are shown, so a
// shortcut typed ahead works as in the resident program's menus.
let typedAhead = [];
let ready = false;

const level = () => stack[stack.length - 1];
const selectable = (item) => item && !item.separator;

// The resident program's menu as entries of this one; hidden entries and
// those without a command stay out, as the resident program does not show them.
function itemsOf(menu) {
  const out = [];
  for (const e of (menu && menu.entries) || []) {
    if (e.visible === false) continue;
    if (e.separator) out.push({ separator: true });
    else if (e.command) out.push({ text: e.text, checked: e.checked, choose: { command: e.command, index: e.index } });
  }
  return out;
}

function build(answer) {
  const items = [];
  const resident = answer && answer.resident;
  if (resident) {
    items.push(...itemsOf(resident.profile));
    const subs = [resident.site, resident.field].filter((m) => m && m.entries);
    if (subs.length) items.push({ separator: true });
    for (const m of subs) items.push({ text: m.title, submenu: { title: m.title, items: itemsOf(m) } });
  }
  // Without the resident program's menus the registered buttons are all
  // there is; with them, the fill button is this menu itself.
  const buttons = ((answer && answer.buttons) || []).filter((b) => !resident || b.menu !== 'profile');
  if (buttons.length && items.length) items.push({ separator: true });
  for (const b of buttons) items.push({ text: b.text, icon: b.icon, button: b.id });
  return { items };
}

function render() {
  box.textContent = '';
  const menu = level();
  if (stack.length > 1) {
    const title = document.createElement('div');
    title.className = 'title';
    title.textContent = '\u25c2 ' + menu.title;
    title.addEventListener('click', back);
    box.append(title);
  }
  menu.items.forEach((item, k) => {
    const row = document.createElement('div');
    if (item.separator) {
      row.className = 'separator';
      box.append(row);
      return;
    }
    row.className = 'item' + (k === selected ? ' sel' : '');
    row.setAttribute('role', item.checked !== undefined ? 'menuitemcheckbox' : 'menuitem');
    if (item.checked !== undefined) row.setAttribute('aria-checked', String(!!item.checked));
    const tick = document.createElement('span');
    tick.className = 'tick';
    tick.textContent = item.checked ? '\u2713' : '';
    row.append(tick);
    if (item.icon) {
      const img = document.createElement('img');
      img.src = item.icon;
      img.alt = '';
      row.append(img);
    }
    const text = document.createElement('span');
    text.className = 'text';
    text.textContent = item.text;
    row.append(text);
    if (item.submenu) {
      const arrow = document.createElement('span');
      arrow.className = 'arrow';
      arrow.textContent = '\u25b8';
      row.append(arrow);
    }
    row.addEventListener('mouseenter', () => { selected = k; render(); });
    row.addEventListener('click', () => { selected = k; activate(); });
    box.append(row);
  });
}

function move(step) {
  const items = level().items;
  if (!items.some(selectable)) return;
  let k = selected;
  if (k < 0) k = step > 0 ? -1 : items.length;
  do k = (k + step + items.length) % items.length; while (!selectable(items[k]));
  selected = k;
  render();
}

function openItem(item) {
  stack.push(item.submenu);
  selected = -1;
  // A submenu opened from the keyboard starts on its first entry.
  move(1);
}

function back() {
  if (stack.length <= 1) return;
  const parent = stack[stack.length - 2];
  const from = stack.pop();
  selected = parent.items.findIndex((i) => i.submenu === from);
  render();
}

function activate() {
  const item = level().items[selected];
  if (!selectable(item)) return;
  if (item.submenu) {
    openItem(item);
    return;
  }
  if (item.choose) port.postMessage({ choice: { ...item.choose, tab } });
  else if (item.button !== undefined) port.postMessage({ button: item.button });
  window.close();
}

function key(event) {
  switch (event.key) {
    case 'ArrowDown': move(1); break;
    case 'ArrowUp': move(-1); break;
    case 'Home': selected = -1; move(1); break;
    case 'End': selected = -1; move(-1); break;
    case 'ArrowRight': if (selectable(level().items[selected]) && level().items[selected].submenu) activate(); break;
    case 'ArrowLeft': back(); break;
    case 'Enter': case ' ': activate(); break;
    case 'Escape': if (stack.length > 1) back(); else window.close(); break;
    default: return false;
  }
  return true;
}

document.addEventListener('keydown', (event) => {
  if (!ready) {
    if (event.key === 'Escape') window.close();
    else typedAhead.push(event.key);
    event.preventDefault();
    return;
  }
  if (key(event)) event.preventDefault();
});

async function load() {
  try {
    const [active] = await api.tabs.query({ active: true, currentWindow: true });
    tab = active ? active.id : null;
  } catch (x) {
    tab = null;
  }
  let answer = null;
  try {
    answer = await api.runtime.sendMessage({ want: 'menus' });
  } catch (x) {
    answer = null;
  }
  stack = [build(answer)];
  selected = -1;
  ready = true;
  render();
  box.focus();
  for (const k of typedAhead.splice(0)) key({ key: k });
}

box.focus();
load();
