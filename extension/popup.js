// The toolbar button's menu: one item per registered toolbar button, usable
// from the keyboard as a menu is (arrows, Enter, Escape).
'use strict';
const api = globalThis.browser ?? globalThis.chrome;

api.runtime.sendMessage({ want: 'buttons' }).then((answer) => {
  const box = document.getElementById('buttons');
  for (const b of (answer && answer.buttons) || []) {
    const item = document.createElement('button');
    if (b.icon) {
      const img = document.createElement('img');
      img.src = b.icon;
      img.alt = '';
      item.append(img);
    }
    item.append(b.text);
    item.addEventListener('click', () => {
      api.runtime.sendMessage({ button: b.id });
      window.close();
    });
    box.append(item);
  }
  if (box.firstElementChild) box.firstElementChild.focus();
});

document.addEventListener('keydown', (event) => {
  const items = [...document.querySelectorAll('button')];
  const at = items.indexOf(document.activeElement);
  if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    const step = event.key === 'ArrowDown' ? 1 : items.length - 1;
    items[(at + step) % items.length]?.focus();
    event.preventDefault();
  } else if (event.key === 'Enter' && at < 0 && items.length) {
    // The menu may open without the focus on an item (Firefox): Enter
    // chooses the first, as in a menu opened from the keyboard.
    items[0].click();
    event.preventDefault();
  } else if (event.key === 'Escape') {
    window.close();
  }
});
