#!/usr/bin/env python3
"""Serves, on 127.0.0.1, a page that reports what happens to it: its load,
its focus and each key it gets, as GET /report?... requests. Prints
"port N" once it listens, then one line per report: the report's fields as
name=value, space-separated, in the order the page sent them.
Usage: keylog-server.py"""
import http.server
import sys
import urllib.parse

PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>keys</title></head>
<body><p>Keys this page got:</p><pre id="log"></pre>
<script>
let seen = 0;
// One report at a time, so the server hears them in the order they happened.
let sent = Promise.resolve();
function report(fields) {
  const url = '/report?' + new URLSearchParams(fields);
  sent = sent.then(() => fetch(url, {cache: 'no-store'})).catch(() => {});
}
addEventListener('keydown', (e) => {
  const mods = ['ctrl', 'alt', 'shift', 'meta'].filter((m) => e[m + 'Key']).join('+');
  document.getElementById('log').textContent += mods + ' ' + e.key + '\\n';
  document.title = 'keys ' + (++seen);
  report({event: 'keydown', key: e.key, code: e.code, mods: mods || '-'});
});
addEventListener('focus', () => report({event: 'focus'}));
addEventListener('load', () => {
  report({event: 'load', focused: document.hasFocus()});
  if (document.hasFocus()) report({event: 'focus'});
});
</script></body></html>
"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/report":
            fields = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
            print(" ".join(f"{k}={v.replace(' ', '_')}" for k, v in fields), flush=True)
            body, kind = b"", "text/plain"
        elif url.path == "/":
            body, kind = PAGE, "text/html; charset=utf-8"
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(f"port {server.server_address[1]}", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    sys.exit(0)
