// The extension's JavaScript as ESLint's recommended rules check it. The
// scripts run as classic scripts in the browser (the background script as
// Chromium's service worker or Firefox's background page, the rest in pages
// and the popup); page.js, the page script the extension shares with the
// bundled browser, is built from pagescript/ and checked there by its tests.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    files: ['extension/**/*.js'],
    ...js.configs.recommended,
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'script',
      globals: { ...globals.browser, ...globals.serviceworker, ...globals.webextensions },
    },
    rules: {
      ...js.configs.recommended.rules,
      // A catch that turns any failure into an answer names the error it
      // does not read.
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
    },
  },
  {
    ignores: ['**/node_modules/**', 'build*/**'],
  },
];
