// The toolbar button's menu: one item per registered toolbar button, usable
// from the keyboard as a menu is (arrows, Enter, Escape; a digit chooses that item).
'use strict';
const api = globalThis.browser ?? globalThis.chrome;
// The choice goes over a port that closes with this menu: the background
// runs it once the menu is gone, so the menu closing cannot take the focus
// from the resident program's menu that the choice pops up.
const port = api.runtime.connect({ name: 'button-menu' });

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
      port.postMessage({ button: b.id });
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
  } else if (/^[1-9]$/.test(event.key) && Number(event.key) <= items.length) {
    // A digit chooses that item, so a menu opened from the keyboard needs
    // no arrows.
    items[Number(event.key) - 1].click();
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
