// The toolbar button's menu: one item per registered toolbar button.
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
});
